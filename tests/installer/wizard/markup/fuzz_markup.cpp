// Fuzz target: any text through the markup parser, counted both ways (CR LF as one position
// and as two), with the parser's promises checked: the plain text is no longer than the
// text, every span lies inside it, every link target starts a link span, and the packed
// list hands over to the link table and is found there again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wizard/markup_parse.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    size_t length = std::strlen(text.data());
    HWND__* control = reinterpret_cast<HWND__*>(uintptr_t(0x1000));
    for (bool pairsAsOne : {false, true}) {
        MarkupText parsed;
        if (!ParseMarkup(text.data(), pairsAsOne, &parsed))
            continue;
        int32_t plain = int32_t(std::strlen(parsed.plain));
        Check(size_t(plain) <= length);
        Check(parsed.spanCount <= length / 4 + MarkupTagCount);
        for (uint32_t i = 0; i < parsed.spanCount; ++i) {
            const MarkupSpan& s = parsed.spans[i];
            Check(s.tag >= 0 && s.tag < MarkupTagCount);
            Check(0 <= s.start && s.start <= s.end && s.end <= plain);
        }
        for (const unsigned char* p = parsed.links; p;) {
            int32_t at;
            std::memcpy(&at, p, 4);
            if (at == -1)
                break;
            const char* target = reinterpret_cast<const char*>(p + 4);
            Check(*target && at >= 0 && at <= plain);
            bool spanned = false;
            for (uint32_t i = 0; i < parsed.spanCount; ++i)
                spanned |= parsed.spans[i].tag == TagLink && parsed.spans[i].start == at;
            Check(spanned);
            Check(std::strlen(LinkExtension(target)) == 4);
            p += 5 + std::strlen(target);
        }
        const char* first = nullptr;
        int32_t firstAt = 0;
        if (parsed.links) {
            std::memcpy(&firstAt, parsed.links, 4);
            first = FindLinkInList(parsed.links, firstAt);
            Check(first != nullptr);
        }
        RecordLinkTargets(control, parsed.links);
        parsed.links = nullptr;
        if (first)
            Check(FindLinkTarget(control, firstAt) == first);
        FreeMarkup(&parsed);
    }
    DiscardLinkTargets();
    return 0;
}
