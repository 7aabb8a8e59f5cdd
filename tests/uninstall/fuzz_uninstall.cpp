// Fuzz target: bytes taken as an uninstaller file (a PE image and the data behind it) or,
// when they are no PE image, as the data alone; then, when the data is accepted, every
// entry, path and text is read the way the removal reads it. Also the command line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/uninstall_data.h"
#include "uninstall_rules.h"

namespace {

volatile uint32_t Sink;

void ReadAll(const UninstallData* data)
{
    char path[520];
    for (uint32_t i = 0; i < data->fileCount; ++i) {
        FileEntry e;
        GetFileEntry(data, i, &e);
        if (EntryPath(e.folder, e.folderLength, e.name, e.nameLength, "C:\\Prog\\App", path,
                      sizeof path)) {
            Sink += PathDepth(path);
            while (CutLastComponent(path))
                ++Sink;
        }
    }
    for (uint32_t i = 0; i < data->shortcutCount; ++i) {
        ShortcutEntry e;
        GetShortcutEntry(data, i, &e);
        Sink += e.depth;
        if (EntryPath(e.folder, e.folderLength, e.name, e.nameLength, "C:\\", path, sizeof path))
            Sink += path[0];
    }
    for (uint32_t i = 0; i < data->keyCount; ++i) {
        RegistryKeyEntry e;
        GetRegistryKeyEntry(data, i, &e);
        Sink += e.root + e.keyLength;
    }
    char text[64];
    for (uint32_t i = 0; i < 20; ++i) {
        GetUninstallText(data, i, text, sizeof text);
        Sink += text[0];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > 0xFFFFFF)
        return 0;
    // A copy of exactly `size` bytes, so that any read past them is caught.
    std::vector<unsigned char> input(bytes, bytes + size);
    const unsigned char* data = input.data();
    uint32_t length = uint32_t(size);
    uint32_t end = 0;
    if (FindImageEnd(data, length, &end)) {
        data += end;
        length -= end;
    }
    UninstallData read;
    if (ReadUninstallData(data, length, &read) == DataOk) {
        ReadAll(&read);
        FreeUninstallData(&read);
    }
    std::vector<char> line(input.begin(), input.end());
    line.push_back(0);
    UninstallCommand command;
    ParseUninstallCommand(SkipProgramName(line.data()), &command);
    Sink += command.waitProcess;
    return 0;
}
