// The decoding loop shared by DecodeToMemory and DecodeToFile.
//
// Format notes:
// - zlib is opened with inflateInit_ and the version text "1.1.3": zlib checks only the
//   first character of the version and the size of its stream record (56 bytes in a
//   32-bit program), so any 1.x library accepts it.
// - Coded bytes are fed 8192 at a time; decoding ends at the stream's end (bytes after it
//   are not used) or when the coded bytes are used up, whichever comes first.
// - To an output sink, each decoder call gets an empty 12288-byte buffer. When a call
//   fills it completely, the decoder may hold more output for the input it has already
//   taken, so it is called again, with no new input, until it produces less than a full
//   buffer: the last piece of a file is never left inside the decoder.
// - A decoder that neither takes input nor produces output cannot go on (memory mode
//   with a full destination): that is a codec error, never an endless loop.
// - bzip2 streams go to the decoder of bzip2_decoder.cpp, which pulls its coded bytes
//   through the same read routine, in the same pieces, and keeps these rules.
#include "archive/decode.h"

#include <zlib.h>

#include "archive/archive_format.h"
#include "archive/bzip2_decoder.h"
#include "base/shared.h"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(z_stream) == 56, "the zlib stream record of a 32-bit program");
#endif

namespace {

const char ZlibVersionText[] = "1.1.3";

struct Codec {
    unsigned char method;
    z_stream z;
};

uint32_t Status(uint32_t place, int code)
{
    return (place << 8) | (uint32_t(code) & 0xFF);
}

// Starts the decoder; a DecodeCodecError or DecodeNoMemory result on failure.
int Begin(Codec* c, uint32_t place, uint32_t* status)
{
    c->z = z_stream();
    int code = inflateInit_(&c->z, ZlibVersionText, int(sizeof(z_stream)));
    if (code == Z_OK)
        return DecodeOk;
    *status = Status(place, code);
    return code == Z_MEM_ERROR ? DecodeNoMemory : DecodeCodecError;
}

int End(Codec* c)
{
    return inflateEnd(&c->z);
}

enum StepResult { StepGoOn, StepEnded, StepStuck, StepFailed };

// One decoder call over (in, *inLeft) into (out, *outLeft); updates both counts.
StepResult Step(Codec* c, unsigned char*& in, uint32_t& inLeft, unsigned char*& out,
                uint32_t& outLeft, int* code)
{
    c->z.next_in = in;
    c->z.avail_in = inLeft;
    c->z.next_out = out;
    c->z.avail_out = outLeft;
    *code = inflate(&c->z, Z_NO_FLUSH);
    in = c->z.next_in;
    inLeft = c->z.avail_in;
    out = c->z.next_out;
    outLeft = c->z.avail_out;
    if (*code == Z_STREAM_END)
        return StepEnded;
    if (*code == Z_BUF_ERROR)
        return StepStuck;
    if (*code != Z_OK)
        return StepFailed;
    return StepGoOn;
}

}  // namespace

int DecodeUnit(const DecodeSource* source, uint32_t codedLength, DecodeTarget* target)
{
    target->status = 0;
    if (target->count)
        *target->count = 0;
    if (target->checksum)
        *target->checksum = 0;

    Codec codec;
    if (source->read(source->context, &codec.method, 1) != 0)
        return DecodeCodecError;
    uint32_t remaining = codedLength ? codedLength - 1 : source->sizeIfUnknown;
    if (remaining == 0)
        return DecodeOk;
    if (codec.method != MethodZlib && codec.method != MethodBzip2)
        return DecodeCodecError;

    bool toFile = target->write != nullptr;
    uint32_t place = codec.method == MethodZlib ? (toFile ? PlaceZlibToFile : PlaceZlibToMemory)
                                                : (toFile ? PlaceBzip2ToFile : PlaceBzip2ToMemory);
    if (codec.method == MethodBzip2)
        return DecodeBzip2(source, remaining, target, place);
    int result = Begin(&codec, place, &target->status);
    if (result != DecodeOk)
        return result;

    unsigned char* input = nullptr;
    unsigned char* output = nullptr;
    if (!AllocateRetry(DecodeInputSize, &input) ||
        (toFile && !AllocateRetry(DecodeOutputSize, &output))) {
        End(&codec);
        FreeAndClear(&input);
        return DecodeNoMemory;
    }

    unsigned char* memoryOut = target->memory;
    uint32_t memoryLeft = target->memorySize;
    bool ended = false;
    while (remaining && !ended && result == DecodeOk) {
        uint32_t n = remaining < DecodeInputSize ? remaining : DecodeInputSize;
        if (source->read(source->context, input, n) != 0) {
            result = DecodeReadFailed;
            break;
        }
        remaining -= n;
        unsigned char* in = input;
        uint32_t inLeft = n;
        bool outputFull = false;
        while ((inLeft || outputFull) && result == DecodeOk) {
            unsigned char* out = toFile ? output : memoryOut;
            uint32_t outLeft = toFile ? DecodeOutputSize : memoryLeft;
            uint32_t outBefore = outLeft;
            int code = 0;
            StepResult step = Step(&codec, in, inLeft, out, outLeft, &code);
            uint32_t produced = outBefore - outLeft;
            if (toFile) {
                if (produced) {
                    if (target->count)
                        *target->count += produced;
                    if (target->checksum)
                        *target->checksum = RollingSum(*target->checksum, output, produced);
                    if (target->write(target->writeContext, output, produced) != 0)
                        result = DecodeWriteFailed;
                }
                outputFull = produced == DecodeOutputSize;
            } else {
                memoryOut = out;
                memoryLeft = outLeft;
            }
            if (step == StepEnded) {
                ended = true;
                break;
            }
            if (step == StepStuck && !inLeft)
                break;  // asked for more output, and there was none
            if (step == StepStuck || step == StepFailed) {
                target->status = Status(place + 1, code);
                result = DecodeCodecError;
            }
        }
    }

    int endCode = End(&codec);
    if (endCode != 0 && result == DecodeOk) {
        target->status = Status(place + 2, endCode);
        result = DecodeCodecError;
    }
    FreeAndClear(&input);
    FreeAndClear(&output);
    if (result == DecodeOk)
        target->status = 0;
    return result;
}
