// Fuzz target: the input as a bzip2 stream, decoded by the installer's own decoder and by
// libbz2 as the installer drove it before (bzip2_judge.h), into memory (a destination of a
// size taken from the input's length) and into a sink. The two must agree on the result and
// the decoding status, and on the output when they succeed; any difference aborts.
#include <cstdio>
#include <cstdlib>

#include "bzip2_judge.h"

namespace {

void Same(bool same, const char* what, const Outcome& judge, const Outcome& ours)
{
    if (same)
        return;
    std::fprintf(stderr, "%s differs: libbz2 %d 0x%x (%zu bytes), ours %d 0x%x (%zu bytes)\n", what,
                 judge.result, judge.status, judge.output.size(), ours.result, ours.status,
                 ours.output.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes unit(data, data + size);
    unit.insert(unit.begin(), MethodBzip2);
    uint32_t length = uint32_t(unit.size());
    for (Mode mode : {Mode{false, uint32_t(size % 4096) * 16}, Mode{true, 0}}) {
        Outcome judge = Libbz2Decode(unit, length, mode);
        Outcome ours = OurDecode(unit, length, mode);
        Same(!ours.overrun, "the destination", judge, ours);
        Same(ours.result == judge.result && ours.status == judge.status, "the result", judge, ours);
        if (judge.result != DecodeOk)
            continue;
        if (!mode.sink)
            ours.output.resize(judge.output.size());
        Same(ours.output == judge.output, "the output", judge, ours);
        Same(ours.reads == judge.reads, "the reads", judge, ours);
    }
    return 0;
}
