// The folder and name strings of an uninstall-data file entry.
#include "engine/uninstall.h"

bool SplitEntryPath(const char* target, const char* installDir, char* folder, uint32_t folderSize,
                    char* name, uint32_t nameSize)
{
    folder[0] = 0;
    name[0] = 0;
    uint32_t dirLength = TextLength(installDir);
    bool inside = dirLength > 0;
    // The second byte of a double-byte character is compared as it is.
    for (uint32_t i = 0, second = 0; inside && i < dirLength; ++i) {
        char a = target[i], b = installDir[i];
        if (a >= 'A' && a <= 'Z' && !second)
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z' && !second)
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)  // also stops at the end of a shorter target
            inside = false;
        second = !second && IsLeadByte(b);
    }
    if (inside) {
        const char* rest = target + dirLength;
        const char* last = LastBackslash(rest);
        if (!last)
            return CopyText(folder, folderSize, ".") && CopyText(name, nameSize, rest);
        return CopyText(folder, folderSize, ".\\") &&
               CopyTextPart(folder + 2, folderSize - 2, rest, static_cast<uint32_t>(last - rest)) &&
               CopyText(name, nameSize, last + 1);
    }
    const char* last = LastBackslash(target);
    if (!last)
        return false;
    // A drive's root keeps its backslash: "E:" alone would be that drive's current folder.
    uint32_t cut = static_cast<uint32_t>(last - target);
    if (cut && target[cut - 1] == ':')
        ++cut;
    return CopyTextPart(folder, folderSize, target, cut) && CopyText(name, nameSize, last + 1);
}

bool IsAbsolutePath(const char* path)
{
    char drive = static_cast<char>(path[0] | 0x20);
    return (drive >= 'a' && drive <= 'z' && path[1] == ':' && path[2] == '\\') ||
           (path[0] == '\\' && path[1] == '\\');
}

bool NormalizeTargetPath(char* path)
{
    char* out = path;
    const char* in = path;
    if (in[0] == '\\' && in[1] == '\\')
        out += 2, in += 2;
    else if (IsAbsolutePath(path))
        out += 3, in += 3;
    else
        return false;
    while (*in) {
        const char* end = in;
        while (*end && *end != '\\')
            end = NextChar(end);  // never the second byte of a double-byte character
        const char* kept = end;
        while (kept > in && (kept[-1] == '.' || kept[-1] == ' '))
            --kept;
        bool dot = end - in == 1 && in[0] == '.';
        if (kept == in && end != in && !dot)
            return false;        // "..", "...", " ": no name the system makes
        if (end == in || dot) {  // "a\\b" and "a\.\b" are "a\b"
            in = *end ? end + 1 : end;
            continue;
        }
        while (in < kept)
            *out++ = *in++;
        in = end;
        if (*in)
            *out++ = *in++;
    }
    *out = 0;
    return true;
}
