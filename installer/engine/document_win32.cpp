// Opening a document with its registered program: the shell's "open" verb, and when the
// shell refuses, the open command of the file type run by hand.
#include <windows.h>
#include <shellapi.h>

#include "core/globals.h"
#include "base/shared.h"
#include "engine/document.h"

namespace {

// The default value of `key` under HKEY_CLASSES_ROOT into `out` (`size` bytes).
bool ClassValue(const char* key, char* out, LONG size)
{
    LONG bytes = size;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key, out, &bytes) != ERROR_SUCCESS)
        return false;
    out[size - 1] = 0;
    return true;
}

}  // namespace

void OpenDocument(const char* target, const char* extension)
{
    HINSTANCE result = ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) > 32)
        return;

    char type[PathBufferSize + 20];
    if (!ClassValue(extension, type, PathBufferSize))
        return;
    if (!AppendText(type, sizeof type, "\\shell\\open\\command"))
        return;
    char command[DocumentCommandSize];
    if (!ClassValue(type, command, sizeof command))
        return;
    char line[DocumentCommandSize];
    if (BuildOpenCommand(line, sizeof line, command, target))
        WinExec(line, SW_SHOWNORMAL);
}
