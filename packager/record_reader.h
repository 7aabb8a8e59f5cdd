// Record parsers: the inverse of records.h, turning decoded block payloads back into the
// Product model's types so that `inspect` can show them and `verify` can look into them.
// Every read is bounds-checked; a record that does not hold what it announces throws
// Failure naming the record and the offset.
#pragma once

#include "archive/chunks.h"

#include <string>
#include <vector>

#include "bytes.h"
#include "model.h"

namespace pkg {

LogFont readLogFont(const ByteReader& r, std::size_t at);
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
// A ChunkListBlock's entries (the installer's own check, against any number of records).
// Throws Failure when the installer would refuse it.
std::vector<ChunkView> readChunkListRecord(const Bytes& record);

// A run of uninstall-data blocks (a RegistryListBlock's payload, or an uninstaller record's
// stream) as readable lines, one per block and entry.
std::vector<std::string> describeUninstallData(const Bytes& data, const std::string& what);

}  // namespace pkg
