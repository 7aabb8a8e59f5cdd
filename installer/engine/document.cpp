// The command line of the document opener's fallback.
#include "engine/document.h"

#include "base/shared.h"

namespace {

const char* Find(const char* text, const char* part)
{
    for (; *text; ++text) {
        uint32_t i = 0;
        while (part[i] && text[i] == part[i])
            ++i;
        if (!part[i])
            return text;
    }
    return nullptr;
}

}  // namespace

bool BuildOpenCommand(char* out, uint32_t size, const char* command, const char* target)
{
    const char* cut = Find(command, "\"%1\"");
    if (!cut)
        cut = Find(command, "%1");
    uint32_t keep = cut ? static_cast<uint32_t>(cut - command) : TextLength(command);
    return CopyTextPart(out, size, command, keep) && AppendText(out, size, " ") &&
           AppendText(out, size, target);
}
