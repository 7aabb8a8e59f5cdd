// The product as the archive will hold it: every value resolved, every text already in code
// page 1252. The manifest parser (manifest.cpp) fills it from the person's description and the
// built-in defaults; the record writers (records.cpp) turn it into bytes without further
// decisions, so that what is described here is exactly what the installer reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "archive/archive_format.h"
#include "failure.h"

namespace pkg {

// How a block or a file's stream is coded. Best tries every method allowed and keeps the
// smallest; Stored (blocks only) keeps the record uncoded.
enum class Coding { Best, Zlib, Bzip2, Stored };

// A Win32 LOGFONTA, field by field.
struct LogFont {
    std::int32_t height = -11, width = 0, escapement = 0, orientation = 0, weight = 400;
    std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    std::uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::string faceName = "Arial";  // code page 1252, at most 31 bytes
};

// One control of a page, header band or button bar (a ControlRecord).
struct Control {
    std::uint16_t kind = 0, id = 0;
    std::uint32_t style = 0, exStyle = 0, controlFlags = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The layout of one page type (a PageLayout record with its controls).
struct PageLayout {
    std::uint32_t layoutFlags = 0;
    std::int32_t bodyColour = -1, bodyTextColour = -1, editColour = -1;
    std::int32_t sideWidth = 0, sideColour = -1, sidePicture = 0;
    std::int32_t headerHeight = 0, headerColour = -1, headerTextColour = -1, headerPicture = 0;
    std::vector<Control> body, header;
};

// The wizard part of the SettingsBlock.
struct Wizard {
    std::int32_t width = 490, height = 348;
    std::uint32_t wizardFlags = 0;
    LogFont font;
    std::int32_t barColour = -1, barHeight = 48;
    std::vector<Control> bar;
    std::array<std::optional<PageLayout>, 10> layouts;  // by page type
};

// A picture as a packed DIB: BITMAPINFOHEADER, colour table, pixel rows bottom-up.
struct Picture {
    Bytes dib;
    std::int32_t width = 0, height = 0;
    std::uint16_t bitCount = 0;
    std::string origin;  // where it came from, for messages
};

struct TitleStyle {
    std::uint32_t shadowColour = 0x000000, titleColour = 0xFFFFFF;
    bool rightAligned = false;
    LogFont font;
};

struct ScreenPicture {
    std::int32_t width = 0, height = 0;  // the screen size it is meant for
    Picture picture;
};

// The main window and the backdrop behind the wizard.
struct Window {
    std::uint32_t windowFlags = 0;
    std::uint32_t colour1 = 0, colour2 = 0;
    std::optional<std::string> title;     // TitleBlock
    std::optional<TitleStyle> style;      // BackdropStyleBlock
    std::vector<ScreenPicture> pictures;  // ScreenSizesBlock + BackdropPictureBlocks
};

struct VersionInfo {
    std::uint32_t versionMs = 0, versionLs = 0;
    std::uint32_t productMs = 0, productLs = 0;  // not read by the installer
    std::uint32_t languageId = 0;
};

// FILETIME values: 100-nanosecond intervals since 1601-01-01 UTC.
struct FileTimes {
    std::uint64_t creation = 0, lastAccess = 0, lastWrite = 0;
};

// The ten strings of a FileRecord, indexed by FileRecordString.
using RecordStrings = std::array<std::string, FileRecordStringCount>;

// One FileRecord as written (the stream fields are filled in by the builder).
struct FileRecord {
    std::uint16_t role = 0, iconIndex = 0;
    std::uint32_t flags = 0, fileOptions = 0, destination = 0;
    std::uint32_t checksum = 0, size = 0, streamOffset = 0, streamLength = 0, reserved = 0;
    std::optional<VersionInfo> version;  // written when flags ask for it
    std::optional<FileTimes> times;      // written when flags ask for it
    RecordStrings strings;
};

// One file, folder or beside-the-installer entry of the manifest, for every language.
struct FileEntry {
    SourcePos where;
    SourcePos nameWhere;      // of 'name' (of the record when it has none)
    std::string source;       // absolute path of the contents; empty when the record carries none
    std::string sourceLabel;  // the path as the manifest wrote it
    Coding coding = Coding::Best;
    FileRecord record;  // fields shared by every language (strings of language 0)
    // Strings per language index; nullopt: the entry is not in that language's list.
    std::vector<std::optional<RecordStrings>> languages;
};

struct Language {
    std::string code;  // "fr", "en"...
    SourcePos where;
    std::uint16_t options = 0;
    std::uint32_t moreOptions = 0;
    std::optional<std::string> productName, secondName;
    std::uint32_t folderRegistryRoot = 1;
    std::optional<std::string> folderRegistryKey, folderRegistryValue, defaultFolder;
    std::optional<std::string> folderIniFile, folderIniSection, folderIniKey;
    std::vector<std::uint8_t> pageSequence;  // page types, without the final 0xFF
    std::array<std::optional<std::vector<std::string>>, 10> groups;  // text groups
    std::vector<std::string> uninstallerTexts;  // the one list of the UninstallTextsBlock
    Bytes registryList;  // RegistryListBlock payload (uninstall-data blocks); empty: none
};

// The uninstaller program carried in the archive, and its record in every file list.
struct Uninstaller {
    SourcePos where;
    std::string program;      // absolute path of the program image
    std::string name;         // target name, relative to the installation folder
    std::uint32_t flags = 0;  // system bits and other record flags
};

// What the list of installed programs and the setup's version resource show of the product.
// Texts in code page 1252; empty when the manifest leaves them out.
struct ProductIdentity {
    SourcePos where;  // of [product]
    std::string version, publisher, url, copyright;
    std::string icon;  // absolute path of the icon file, empty when none
    // For the package manager's manifest only (UTF-8): a one-line description of the
    // product and the name of its licence ("Proprietary", "MIT"...).
    std::string description, licence;
    // [product] id: names the Uninstall entry in every language; empty: the product name.
    std::string id;
    bool allowDowngrade = false;  // [product] allow_downgrade
    bool allUsers = false;        // installed for the machine ([setup] privileges = "admin")
};

// Something the manifest allows but that is most likely a mistake.
struct Warning {
    SourcePos where;
    std::string message;
};

struct Preview {
    std::uint16_t page = 0, language = 0;
};

struct Product {
    std::string manifestPath;
    std::string stub;  // stub named by the manifest (absolute), empty when not named
    ProductIdentity identity;
    Wizard wizard;
    std::vector<Picture> wizardPictures;  // picture numbers 1..n
    Window window;
    std::vector<Language> languages;
    std::vector<FileEntry> files;
    std::optional<Uninstaller> uninstaller;
    std::optional<Preview> preview;
    std::uint64_t volumeSize = 0;  // 0: everything in the setup program
    Coding fileCoding = Coding::Best, blockCoding = Coding::Best;
    int zopfliIterations = 15;
    std::vector<Warning> warnings;  // in manifest order
    // [setup] privileges = "user": the programs run with the user's rights (no elevation).
    bool userPrivileges = false;
    SourcePos privilegesWhere;
    std::string setupIcon;  // [setup] icon (absolute); empty: the stub's own
    SourcePos setupIconWhere;
};

}  // namespace pkg
