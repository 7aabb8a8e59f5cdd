// The archive library's record views (installer/archive/archive_records.h, filelist.h) as
// the Product model's types, the inverse of records.h, so that `inspect`, `--json` and
// `winget` can show them. Each record is checked and read by the library, as the installer
// checks and reads it; one that it refuses throws Failure naming the record.
#pragma once

#include "archive/chunks.h"

#include <string>
#include <vector>

#include "bytes.h"
#include "model.h"

namespace pkg {

void readSettingsRecord(const Bytes& record, Window& window, Wizard& wizard);
Language readLanguageTextsRecord(const Bytes& record, const std::string& what);
std::vector<FileRecord> readFileListRecord(const Bytes& record, const std::string& what);
std::vector<Picture> readWizardPictureRecord(const Bytes& record);
Picture readBackdropPictureRecord(const Bytes& record);  // header fields only, no pixels
TitleStyle readBackdropStyleRecord(const Bytes& record);
std::vector<ScreenPicture> readScreenSizesRecord(const Bytes& record);

// A ProductIdentityBlock: its version and flags, and its texts.
struct IdentityView {
    std::uint16_t version = 0, flags = 0;
    std::string displayVersion, publisher, url, icon;
    std::string id;  // version 2 on
};
IdentityView readIdentityRecord(const Bytes& record);

// A RegistryValuesBlock's values (throws Failure when the installer would not take it).
std::vector<RegistryValue> readRegistryValuesRecord(const Bytes& record);
// One value as a line: "HKLM\Software\Acme\Lumen: Flags = 3 (REG_DWORD)".
std::string describeRegistryValue(const RegistryValue& v);
// A RegistryValuesBlock's values (throws Failure when the installer would not take it).
std::vector<RegistryValue> readRegistryValuesRecord(const Bytes& record);
// One value as a line: "HKLM\Software\Acme\Lumen: Flags = 3 (REG_DWORD)".
std::string describeRegistryValue(const RegistryValue& v);
// A ChunkListBlock's entries (the installer's own check, against any number of records).
// Throws Failure when the installer would refuse it.
std::vector<ChunkView> readChunkListRecord(const Bytes& record);

// A run of uninstall-data blocks (a RegistryListBlock's payload, or an uninstaller record's
// stream) as readable lines, one per block and entry, read block by block and entry by entry
// by the format library (archive/uninstall_data.h). Throws Failure at a block that does not
// fit or an entry that is damaged or breaks the entry rules.
std::vector<std::string> describeUninstallData(const Bytes& data, const std::string& what);

}  // namespace pkg
