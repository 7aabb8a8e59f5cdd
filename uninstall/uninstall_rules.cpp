// The uninstaller's path and command-line rules (see uninstall_rules.h). Pure logic.
#include "uninstall_rules.h"

#include "base/shared.h"

namespace {

bool SameNoCase(const char* a, const char* b)
{
    return EqualNoCase(a, b);
}

}  // namespace

bool IsRelativeFolder(const char* folder, uint32_t folderLength)
{
    // "." and ".\..." only; "..\x" is not relative, since its second character is ".".
    return folderLength >= 1 && folder[0] == '.' && (folderLength == 1 || folder[1] == '\\');
}

// For example, folder "C:\" and name "a.txt" give "C:\a.txt"; with no name, only the folder is
// written. `out` is "" whenever the result does not fit.
bool EntryPath(const char* folder, uint32_t folderLength, const char* name, uint32_t nameLength,
               const char* base, char* out, uint32_t size)
{
    if (size == 0)
        return false;
    out[0] = 0;
    bool ok;
    if (IsRelativeFolder(folder, folderLength)) {
        // ".\sub" below "C:\" (a drive's root) is "C:\sub": one "\" between them.
        ok = CopyText(out, size, base);
        // Skipping 1 keeps the "\" of ".\sub" when `base` lacks a final one: "C:\App" gives
        // "C:\App\sub". A lone "." is `base` itself.
        uint32_t skip = EndsInBackslash(out, TextLength(out)) ? 2 : 1;
        ok = ok && (folderLength == 1 || CopyTextPart(out + TextLength(out), size - TextLength(out),
                                                      folder + skip, folderLength - skip));
    } else {
        ok = CopyTextPart(out, size, folder, folderLength);
    }
    if (ok && nameLength) {
        uint32_t used = TextLength(out);
        if (!EndsInBackslash(out, used))
            ok = AppendText(out, size, "\\");
        used = TextLength(out);
        ok = ok && CopyTextPart(out + used, size - used, name, nameLength);
    }
    if (!ok)
        out[0] = 0;
    return ok;
}

bool CutLastComponent(char* path)
{
    uint32_t length = TextLength(path);
    // "\\server\share" has one "\" after its start and is not cut; "\\server\share\x" has two and
    // becomes "\\server\share".
    if (length >= 2 && path[0] == '\\' && path[1] == '\\') {
        // "\\server\share" is a root: at least two more "\" are needed to cut.
        uint32_t slashes = 0;
        for (const char* p = path + 2; *p; p = NextChar(p))
            slashes += *p == '\\';
        if (slashes < 2)
            return false;
    }
    char* last = LastBackslash(path);
    // A path with no "\" or one ending in "\" (such as "C:\") is left as it is.
    if (!last || last[1] == 0)
        return false;
    if (last == path + 2 && path[1] == ':')
        last[1] = 0;  // "C:\a" -> "C:\"
    else
        *last = 0;
    return true;
}

uint32_t PathDepth(const char* path)
{
    uint32_t depth = 0;
    // For example, "C:\a\b" has depth 2. The walk steps with NextChar rather than byte by byte.
    for (; *path; path = NextChar(path))
        depth += *path == '\\';
    return depth;
}

bool PathListHas(const PathList* list, const char* path)
{
    // A linear scan, comparing without case.
    for (uint32_t i = 0; i < list->count; ++i)
        if (SameNoCase(list->text + list->offsets[i], path))
            return true;
    return false;
}

bool PathListAdd(PathList* list, const char* path)
{
    // A path already held counts as added and is not stored twice.
    if (PathListHas(list, path))
        return true;
    uint32_t length = TextLength(path) + 1;
    if (list->used + length > list->capacity) {
        // The new capacity always fits the new path. For example, an empty list gaining a
        // 10-character path grows to 0*2+11+1024 = 1035 bytes.
        uint32_t capacity = list->capacity * 2 + length + 1024;
        char* text;
        if (!AllocateRetry(capacity, &text))
            return false;
        for (uint32_t i = 0; i < list->used; ++i)
            text[i] = list->text[i];
        FreeAndClear(&list->text);
        list->text = text;
        list->capacity = capacity;
    }
    if (list->count == list->offsetCapacity) {
        uint32_t capacity = list->offsetCapacity * 2 + 64;
        uint32_t* offsets;
        // Four bytes per offset. A failed allocation returns false and leaves the old buffers in
        // place.
        if (!AllocateRetry(capacity * 4, &offsets))
            return false;
        for (uint32_t i = 0; i < list->count; ++i)
            offsets[i] = list->offsets[i];
        FreeAndClear(&list->offsets);
        list->offsets = offsets;
        list->offsetCapacity = capacity;
    }
    // Paths are found by offset, not by pointer, so moving `text` to a larger buffer leaves the
    // entries valid.
    list->offsets[list->count++] = list->used;
    CopyText(list->text + list->used, length, path);
    list->used += length;
    return true;
}

const char* PathListAt(const PathList* list, uint32_t index)
{
    // `index` must be below `count`; it is not checked.
    return list->text + list->offsets[index];
}

void PathListSortDeepestFirst(PathList* list)
{
    // Insertion sort: stable, and the lists are short.
    for (uint32_t i = 1; i < list->count; ++i) {
        // Only offsets move; `text` stays as it is. For example, "C:\a" (1), "C:\a\b\c" (3) and
        // "C:\x\y" (2) end up ordered 3, 2, 1; the strict "<" keeps equal depths in their order.
        uint32_t moving = list->offsets[i];
        uint32_t depth = PathDepth(list->text + moving);
        uint32_t j = i;
        while (j > 0 && PathDepth(list->text + list->offsets[j - 1]) < depth) {
            list->offsets[j] = list->offsets[j - 1];
            --j;
        }
        list->offsets[j] = moving;
    }
}

void PathListFree(PathList* list)
{
    FreeAndClear(&list->text);
    FreeAndClear(&list->offsets);
    // All sizes go back to zero, so the list can be filled again.
    list->used = list->capacity = list->count = list->offsetCapacity = 0;
}

const char* SkipProgramName(const char* commandLine)
{
    const char* p = commandLine;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

namespace {

// `token` (after its mark) is one of `names`, a list of words each ended by a NUL, the
// list by an empty word.
bool IsOneOf(const char* token, const char* names)
{
    for (; *names; names += TextLength(names) + 1)
        if (EqualNoCase(token, names))
            return true;
    return false;
}

}  // namespace

// Every field is reset first, so nothing from an earlier parse remains.
void ParseUninstallCommand(const char* arguments, UninstallCommand* command)
{
    command->unattended = false;
    command->finishCopy = false;
    command->logGiven = false;
    command->waitProcess = 0;
    command->original[0] = 0;
    command->logPath[0] = 0;
    command->notUnderstood[0] = 0;
    const char* p = arguments;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        // One token, up to a blank outside quotes; the quotes themselves are dropped.
        char token[520];
        uint32_t n = 0;
        bool quoted = false;
        // Quotes toggle blank handling and are dropped: /L="C:\a b\x.log" becomes /L=C:\a b\x.log.
        // A token longer than the buffer is cut short, and one made only of quotes is empty and
        // skipped.
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '"')
                quoted = !quoted;
            else if (n + 1 < sizeof token)
                token[n++] = *p;
        }
        token[n] = 0;
        if (!n)
            continue;
        const bool mark = token[0] == '/' || token[0] == '-';
        // OR-ing 0x20 lowercases an ASCII letter, so "/L" and "/l" match alike.
        const char letter = static_cast<char>(token[1] | 0x20);
        if (mark && IsOneOf(token + 1, "S\0Q\0QUIET\0SILENT\0VERYSILENT\0")) {
            command->unattended = true;
        } else if (mark && letter == 'l' && token[2] == '=') {
            CopyText(command->logPath, sizeof command->logPath, token + 3);
            command->logGiven = true;
        } else if (token[0] == '/' && letter == 'd' && token[2] >= '0' && token[2] <= '9') {
            uint32_t pid = 0;
            for (const char* d = token + 2; *d >= '0' && *d <= '9'; ++d)
                pid = pid * 10 + static_cast<uint32_t>(*d - '0');
            command->finishCopy = true;
            command->waitProcess = pid;
        } else if (!mark && command->finishCopy && !command->original[0]) {
            CopyText(command->original, sizeof command->original, token);
        } else if (!command->notUnderstood[0]) {
            CopyText(command->notUnderstood, sizeof command->notUnderstood, token);
        }
    }
}
