// Shortcuts through the shell's link object (IShellLinkA saved with IPersistFile), their
// folders, and the RemoveShortcutsBlock that lists them for the uninstaller.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "core/log.h"
#include "core/archive.h"
#include "core/globals.h"
#include "archive/entry_rules.h"
#include "archive/filelist.h"
#include "core/macros.h"
#include "engine/shortcuts.h"
#include "engine/uninstall.h"

namespace {

// The interfaces of the shell link, by their registered identifiers (declared here so the
// stub needs no uuid library).
const CLSID ShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID ShellLinkAInterface = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID PersistFileInterface = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Creates every missing folder of `path` (one level after the other).
void MakeFolders(const char* path)
{
    char partial[PathBufferSize];
    uint32_t length = TextLength(path);
    for (uint32_t i = 3; i <= length; i = i == length ? i + 1 : NextCharAt(path, i, length)) {
        if (path[i] != '\\' && path[i] != 0)
            continue;
        if (!CopyTextPart(partial, sizeof partial, path, i))
            return;
        if (!FolderExists(partial))
            CreateDirectoryA(partial, nullptr);
    }
}

// The link path buffer after Save: the saved file's extension when the shell changed it,
// or ".pif" when only a file of that ending exists.
void AdjustSavedName(IPersistFile* file, char* linkPath)
{
    LPOLESTR saved = nullptr;
    if (file->GetCurFile(&saved) == S_OK && saved && saved[0]) {
        char savedName[PathBufferSize];
        int n = WideCharToMultiByte(CP_ACP, 0, saved, -1, savedName, sizeof savedName, nullptr,
                                    nullptr);
        IMalloc* allocator = nullptr;
        if (CoGetMalloc(1, &allocator) == S_OK) {
            allocator->Free(saved);
            allocator->Release();
        }
        if (n <= 0)
            return;
        char* requested = FindExtension(linkPath);
        char* savedExtension = FindExtension(savedName);
        if (requested && savedExtension && TextLength(requested) >= TextLength(savedExtension))
            CopyText(requested, PathBufferSize - static_cast<uint32_t>(requested - linkPath),
                     savedExtension);
        return;
    }
    if (PathExists(linkPath))
        return;
    uint32_t length = TextLength(linkPath);
    if (length < 4 || !EqualNoCase(linkPath + length - 4, ".lnk"))
        return;
    CopyText(linkPath + length - 4, 5, ".pif");
    if (!PathExists(linkPath))
        CopyText(linkPath + length - 4, 5, ".lnk");
}

// The argument text of a shortcut after macro expansion, in a new allocation (or null).
char* ExpandArguments(const char* arguments)
{
    char* expanded = nullptr;
    uint32_t length = ExpandMacros(nullptr, arguments, MacroWorkSize);
    if (AllocateRetry(length + 1, &expanded))
        ExpandMacros(expanded, arguments, length + 1);
    return expanded;
}

// The icon file of a shortcut: `icon` in the installation folder, or beside the installer
// for a BesideInstaller record; "" when `icon` is empty.
void IconPath(char* out, const char* icon, uint32_t flags)
{
    out[0] = 0;
    if (!icon[0])
        return;
    if (flags & BesideInstaller) {
        CopyText(out, PathBufferSize, ProgramPath);
        char* last = LastBackslash(out);
        if (last)
            last[0] = 0;
    } else {
        CopyText(out, PathBufferSize, InstallDir);
    }
    AppendBackslash(out);
    AppendText(out, PathBufferSize, icon);
}

// Calls CreateShortcutInFolder for each ";"-separated item of `folders` (an empty list is
// one empty item; a ";" at the very end ends the list). Returns the successes.
uint32_t CreateInEachFolder(const char* folders, const char* linkName, const char* arguments,
                            const char* icon, int iconIndex, int show, FileHandle file)
{
    uint32_t made = 0;
    const char* item = folders;
    for (;;) {
        const char* end = item;
        while (*end && *end != ';')
            ++end;
        char folder[PathBufferSize];
        CopyTextPart(folder, sizeof folder, item, static_cast<uint32_t>(end - item));
        if (CreateShortcutInFolder(TargetPath, folder, linkName, arguments, icon, iconIndex, show,
                                   file))
            ++made;
        if (!*end || !end[1])
            break;
        item = end + 1;
    }
    return made;
}

void WriteBlockHeader(FileHandle file, uint16_t kind, uint32_t length, uint32_t count)
{
    unsigned char header[BlockHeaderSize + 4];
    PutU16(header, kind);
    PutU16(header + 2, 0);
    PutU32(header + 4, length);
    PutU32(header + 8, count);
    WriteData(file, header, sizeof header);
}

}  // namespace

int32_t CreateShellLink(const char* target, char* linkPath, const char* arguments,
                        const char* iconFile, int iconIndex, int showCommand)
{
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(ShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                      ShellLinkAInterface, reinterpret_cast<void**>(&link));
    if (FAILED(result))
        return result;

    // A link whose target was refused would point nowhere: no shortcut rather than that.
    result = link->SetPath(target);
    if (FAILED(result)) {
        link->Release();
        return result;
    }
    char folder[TargetPathSize];
    CopyText(folder, sizeof folder, target);
    char* last = LastBackslash(folder);
    if (last)
        last[0] = 0;
    link->SetWorkingDirectory(folder);
    if (arguments && arguments[0])
        link->SetArguments(arguments);
    bool hasIcon = iconFile && iconFile[0];
    if (iconIndex != 0 || hasIcon)
        link->SetIconLocation(hasIcon ? iconFile : target, iconIndex);
    link->SetShowCmd(showCommand);

    IPersistFile* file = nullptr;
    result = link->QueryInterface(PersistFileInterface, reinterpret_cast<void**>(&file));
    if (FAILED(result)) {
        link->Release();
        return result;
    }
    WCHAR wide[PathBufferSize];
    if (!MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wide, PathBufferSize))
        wide[0] = 0;
    result = file->Save(wide, TRUE);
    AdjustSavedName(file, linkPath);
    file->Release();
    link->Release();
    return result;
}

bool CreateShortcutInFolder(const char* target, const char* folderSpec, const char* linkName,
                            const char* arguments, const char* iconFile, int iconIndex,
                            int showCommand, FileHandle uninstaller)
{
    FolderDescription desc;
    SplitFolderDescription(folderSpec, &desc);

    char folder[PathBufferSize];
    LPITEMIDLIST items = nullptr;
    // A product installed for the machine puts them where every user finds them (where the
    // system has no such folder, as the 95 family, in the user's).
    const unsigned char* identity = Archive.identity;
    if (identity && (GetU16(identity + IdentityOffset::flags) & IdentityAllUsers) &&
        (FAILED(SHGetSpecialFolderLocation(nullptr, CommonFolder(desc.baseFolder), &items)) ||
         !items))
        items = nullptr;
    if (!items && (FAILED(SHGetSpecialFolderLocation(nullptr, desc.baseFolder, &items)) || !items))
        return false;
    BOOL found = SHGetPathFromIDListA(items, folder);
    CoTaskMemFree(items);
    if (!found)
        return false;
    if (desc.subfolder[0]) {
        AppendBackslash(folder);
        if (!AppendText(folder, sizeof folder, desc.subfolder))
            return false;
    }
    StripBackslash(folder);
    // The folder as the system makes it, and an entry the uninstaller takes: a shortcut it
    // could not list is not made (and fails the uninstall data), never listed damaged.
    if (!TrimComponentEnds(folder) || !IsAbsoluteFolder(folder, TextLength(folder)) ||
        !IsPlainName(linkName, TextLength(linkName))) {
        LogLine("Shortcut refused (not a folder and name the uninstaller can remove): %s",
                folderSpec);
        if (uninstaller != NO_FILE)
            DataWriter.failed = true;
        return false;
    }

    if (!FolderExists(folder)) {
        MakeFolders(folder);
        if (!FolderExists(folder))
            return false;
    }

    char linkPath[PathBufferSize];
    CopyText(linkPath, sizeof linkPath, folder);
    AppendBackslash(linkPath);
    if (!AppendText(linkPath, sizeof linkPath, linkName))
        return false;
    if (FAILED(CreateShellLink(target, linkPath, arguments, iconFile, iconIndex, showCommand))) {
        LogLine("Shortcut not created: %s", linkPath);
        return false;
    }
    LogLine("Shortcut: %s", linkPath);

    if (uninstaller != NO_FILE) {
        unsigned char depth = static_cast<unsigned char>(desc.depth);
        const char* saved = LastBackslash(linkPath);
        WriteData(uninstaller, &depth, 1);
        WriteCountedString(uninstaller, folder);
        WriteCountedString(uninstaller, saved ? saved + 1 : linkPath);
    }
    return true;
}

void CreateShortcuts(FileHandle uninstaller)
{
    bool headerWritten = false;
    uint32_t start = 0;
    uint32_t count = 0;
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record)) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        if (!(view.flags & OsMask))
            continue;
        const char* menuLink = view.strings[StringMenuLinkName];
        const char* desktopLink = view.strings[StringDesktopLinkName];
        if (!menuLink[0] && !desktopLink[0])
            continue;

        TargetPath[0] = 0;
        if (EngineRecords.resolveTarget)
            EngineRecords.resolveTarget(record);
        if (!TargetPath[0])
            continue;  // no target (its folder could not be found): nothing to point at
        if (uninstaller != NO_FILE && !headerWritten) {
            start = CurrentPosition(uninstaller);
            WriteBlockHeader(uninstaller, KindRemoveShortcutsBlock, 0, 0);
            headerWritten = true;
        }
        FileHandle file = headerWritten ? uninstaller : NO_FILE;

        char icon[PathBufferSize];
        if (menuLink[0]) {
            IconPath(icon, view.strings[StringMenuLinkIcon], view.flags);
            char* arguments = ExpandArguments(view.strings[StringMenuLinkArgs]);
            int show = LinkShowCommand((view.fileOptions & MenuLinkShowMask) >> MenuLinkShowShift);
            count +=
                CreateInEachFolder(view.strings[StringMenuFolders], menuLink,
                                   arguments ? arguments : "", icon, view.iconIndex, show, file);
            FreeAndClear(&arguments);
        }
        if (desktopLink[0]) {
            IconPath(icon, view.strings[StringDesktopLinkIcon], view.flags);
            char* arguments = ExpandArguments(view.strings[StringDesktopLinkArgs]);
            int show =
                LinkShowCommand((view.fileOptions & DesktopLinkShowMask) >> DesktopLinkShowShift);
            if (CreateShortcutInFolder(TargetPath, "#Desktop#", desktopLink,
                                       arguments ? arguments : "", icon, 0, show, file))
                ++count;
            FreeAndClear(&arguments);
        }
    }
    if (headerWritten) {
        uint32_t length = CurrentPosition(uninstaller) - start - BlockHeaderSize;
        SeekStart(uninstaller, start);
        WriteBlockHeader(uninstaller, KindRemoveShortcutsBlock, length, count);
        SeekEnd(uninstaller, 0);
    }
}
