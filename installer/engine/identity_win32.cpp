// The product's identity in its Uninstall key: version, publisher, web address, icon and
// size, as the list of installed programs shows them. The uninstaller removes the key as a
// whole, these values with it.
#include <windows.h>

#include "core/archive.h"
#include "archive/filelist.h"
#include "core/globals.h"
#include "engine/uninstall.h"

namespace {

// The values, one after the other: the record's four texts in their order, then the size
// and the two flags (IdentityNoModify, IdentityNoRepair).
const char ValueNames[] = "DisplayVersion\0Publisher\0URLInfoAbout\0DisplayIcon\0"
                          "EstimatedSize\0NoModify\0NoRepair";
constexpr int TextValues = IdentityIcon + 1;
constexpr int AllValues = TextValues + 3;
static_assert(IdentityNoModify == 1 && IdentityNoRepair == 2, "the flags follow the names");

}  // namespace

void WriteIdentityValues(void* handle)
{
    const unsigned char* identity = Archive.identity;
    if (!identity)
        return;
    // The files of this language's list and the uninstaller, in KiB started (never 0).
    DWORD kib = Archive.uninstallerSize / 1024 + 1;
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record))
        kib += (GetU32(record + FileRecordOffset::size) + 1023) / 1024;
    uint16_t flags = GetU16(identity + IdentityOffset::flags);
    DWORD numbers[3] = {kib, DWORD(flags & IdentityNoModify), DWORD(flags / IdentityNoRepair & 1)};

    const char* text = reinterpret_cast<const char*>(identity + IdentityOffset::texts);
    const char* name = ValueNames;
    char path[PathBufferSize];
    for (int i = 0; i < AllValues; ++i, name += TextLength(name) + 1) {
        DWORD type = REG_SZ;
        const void* data;
        DWORD size;
        if (i < TextValues) {
            const char* value = text;
            text += TextLength(text) + 1;
            if (i == IdentityIcon && value[0]) {
                // The icon's target, in the installation folder.
                CopyText(path, sizeof path, InstallDir);
                if (!AppendText(path, sizeof path, value))
                    continue;
                value = path;
            }
            data = value;
            size = TextLength(value) + 1;
            if (size == 1)
                continue;
        } else {
            if (!numbers[i - TextValues])
                continue;
            type = REG_DWORD;
            data = &numbers[i - TextValues];
            size = sizeof(DWORD);
        }
        RegSetValueExA(static_cast<HKEY>(handle), name, 0, type, static_cast<const BYTE*>(data),
                       size);
    }
}
