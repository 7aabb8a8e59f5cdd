// Record writers: each turns one part of the Product model into the decoded payload of one
// archive block (or, for the uninstaller's stream, into the uninstall-data blocks that the
// installer copies into the uninstaller). Layouts come from archive/archive_format.h; nothing
// here decides anything the model does not say.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "model.h"

namespace pkg {

Bytes logFontBytes(const LogFont& font);
Bytes settingsRecord(const Window& window, const Wizard& wizard);
Bytes wizardPictureRecord(const std::vector<Picture>& pictures);
Bytes backdropPictureRecord(const Picture& picture);  // a whole BMP file
Bytes backdropStyleRecord(const TitleStyle& style);
Bytes screenSizesRecord(const std::vector<ScreenPicture>& pictures);
Bytes titleRecord(const std::string& title);
Bytes previewRecord(const Preview& preview);
// The ProductIdentityBlock: the identity's texts, `icon` the icon's target in the
// installation folder ("" for none).
Bytes identityRecord(const ProductIdentity& identity, const std::string& icon);
// The RegistryValuesBlock of the product's values.
Bytes registryValuesRecord(const std::vector<RegistryValue>& values);
Bytes languageTextsRecord(const Language& language);
// One FileRecord; versionInfo and fileTimes are written when the flags ask for them, and
// must then be present in the record.
Bytes fileRecordBytes(const FileRecord& record);
Bytes fileListRecord(const std::vector<FileRecord>& records);

// The uninstaller record's stream contents: an UninstallTextsBlock with one list of texts,
// then an end block with flags 0.
Bytes uninstallTextsStream(const std::vector<std::string>& texts);

// One key that the uninstaller removes: a predefined root handle and a key path.
struct RegistryKey {
    std::uint32_t root = 0x80000002u;
    std::string key;
};
// A RegistryListBlock payload: an UninstallOptionsBlock (when options are given) and a
// RemoveRegistryKeysBlock (when keys are given).
Bytes registryListRecord(const std::array<std::uint32_t, 3>* options,
                         const std::vector<RegistryKey>& keys);

// The 8-byte block header.
void blockHeader(ByteWriter& out, std::uint16_t kind, std::uint16_t flags, std::uint32_t length);

}  // namespace pkg
