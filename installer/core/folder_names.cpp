// The folder descriptions of shortcuts and the names the system gives the folders it makes
// (see folder_names.h).
#include "core/folder_names.h"

#include "base/shared.h"

namespace {

// True when `text` begins with `prefix`, ignoring the case of ASCII letters.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        char a = *text, b = *prefix;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// The rest of a description after its macro, past one "\" when there is one.
const char* RestAfter(const char* desc, uint32_t macroLength)
{
    const char* rest = desc + macroLength;
    return *rest == '\\' ? rest + 1 : rest;
}

}  // namespace

void SplitFolderDescription(const char* desc, FolderDescription* out)
{
    if (StartsWithNoCase(desc, "#Start Menu#")) {
        out->baseFolder = FolderStartMenu;
        out->subfolder = RestAfter(desc, 12);
    } else if (EqualNoCase(desc, "#Startup#")) {
        out->baseFolder = FolderStartup;
        out->subfolder = "";
    } else if (StartsWithNoCase(desc, "#Desktop#")) {
        out->baseFolder = FolderDesktopDirectory;
        out->subfolder = RestAfter(desc, 9);
    } else {
        out->baseFolder = FolderPrograms;
        out->subfolder = desc;
    }
    out->depth = 0;
    for (const char* p = out->subfolder; *p; p = NextChar(p))
        if (*p == '\\')
            ++out->depth;
}

bool TrimComponentEnds(char* path)
{
    char* out = path;
    const char* in = path;
    while (*in) {
        const char* end = in;
        while (*end && *end != '\\')
            end = NextChar(end);
        const char* kept = end;
        while (kept > in && (kept[-1] == '.' || kept[-1] == ' '))
            --kept;
        if (kept == in && end != in)
            return false;
        while (in < kept)
            *out++ = *in++;
        in = end;
        if (*in)
            *out++ = *in++;
    }
    *out = 0;
    return true;
}
