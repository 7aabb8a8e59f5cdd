// The setup archive's format: every constant that the package builder writes and the
// installer reads, in one place, as plain definitions (no windows.h, so both the native
// packager and the Windows stub include it).
//
// A product's setup program is the installer stub with the archive appended:
//
//   file offset
//   0            +--------------------------------------------+
//                | installer stub (PE image, resources)       |  < 199,994 bytes
//   1020 .. <200000 +-----------------------------------------+
//                | magic, 6 bytes                             |  first occurrence counts;
//                +--------------------------------------------+  the stub never holds it
//   ArchiveStart | block: header (kind u16, flags u16,        |
//                |        length u32) + payload               |
//                | block ...                                  |  settings, pictures, title,
//                | block ...                                  |  texts per language, file
//                |                                            |  and registry lists, ...
//                +--------------------------------------------+
//                | FileDataBlock header (length unused)       |  always the last block
//   FileDataSizePos | u32 size of the file data in this file  |
//   FileDataStart   | file data: the files' streams,          |
//                |   back to back, in file-list order         |
//                +--------------------------------------------+
//   setup.D01    | u32 size | more file data ...              |  optional volumes beside
//   setup.D02    | u32 size | more file data ...              |  the program file
//
// A block payload with BlockCoded set is: u32 decoded size, method byte, coded stream.
// A file's stream inside the file data is: method byte, coded stream.
// Every multi-byte value is little-endian. Offsets inside a record count from the first
// byte of the decoded record; an offset of 0 means "absent".
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Program file and magic
// ---------------------------------------------------------------------------------------
constexpr uint32_t MagicSize = 6;
constexpr uint32_t MagicEarliestOffset = 1020;  // the magic never starts before this
constexpr uint32_t MagicLimitOffset = 200000;   // ...and lies before this
constexpr uint32_t StubSizeLimit = MagicLimitOffset - MagicSize;  // 199,994
constexpr uint32_t ArchiveSearchStart = 1012;                     // where the search reads from
constexpr uint32_t ArchiveSearchLength = 198988;  // bytes read by one search (at most)
constexpr uint32_t ArchiveSearchSkip = MagicEarliestOffset - ArchiveSearchStart;  // 8

// The magic is kept as its bytes plus one and composed at run time: the installer's own
// image must never hold the six bytes in one piece, or the search would find the stub
// instead of the archive. `ComposeArchiveMagic` fills `out` with the real bytes.
static inline void ComposeArchiveMagic(unsigned char out[MagicSize])
{
    static const unsigned char shifted[MagicSize] = {0x78, 0x78, 0x68, 0x55, 0x2A, 0x49};
    volatile unsigned char delta = 1;  // volatile: keeps the compiler from folding it
    for (uint32_t i = 0; i < MagicSize; ++i)
        out[i] = static_cast<unsigned char>(shifted[i] - delta);
}

// ---------------------------------------------------------------------------------------
// Block framing
// ---------------------------------------------------------------------------------------
constexpr uint32_t BlockHeaderSize = 8;
namespace BlockHeaderOffset {
constexpr uint32_t kind = 0;    // u16
constexpr uint32_t flags = 2;   // u16
constexpr uint32_t length = 4;  // u32, bytes of payload after the header
}

// Block header flags.
constexpr uint16_t BlockCoded = 0x1;             // payload = decoded size, method, stream
constexpr uint16_t UninstallDataAppended = 0x2;  // uninstall data only: end block of a
                                                 // completed installation

// Coded payload.
namespace CodedPayloadOffset {
constexpr uint32_t decodedSize = 0;  // u32
constexpr uint32_t method = 4;       // byte
constexpr uint32_t stream = 5;
}
constexpr uint32_t CodedPayloadHeaderSize = 5;

// Coding methods (block payloads and file streams alike).
constexpr unsigned char MethodZlib = 1;  // zlib format: 2-byte header, Adler-32 trailer
constexpr unsigned char MethodBzip2 = 2;

// Block kinds of the setup archive.
constexpr uint16_t KindSettingsBlock = 0x1435;
constexpr uint16_t KindWizardPictureBlock = 0x1436;
constexpr uint16_t KindBackdropPictureBlock = 0x1437;
constexpr uint16_t KindTitleBlock = 0x1438;
constexpr uint16_t KindFileListBlock = 0x143a;
constexpr uint16_t KindPreviewBlock = 0x143b;
constexpr uint16_t KindBackdropStyleBlock = 0x143d;
constexpr uint16_t KindLanguageTextsBlock = 0x143e;
constexpr uint16_t KindUninstallerBlock = 0x143f;
constexpr uint16_t KindScreenSizesBlock = 0x1444;
constexpr uint16_t KindRegistryListBlock = 0x1445;
constexpr uint16_t KindFileDataBlock = 0x7f7f;         // last block; also the uninstall data's end
constexpr uint16_t KindProductIdentityBlock = 0x1446;  // see below; newer than the kinds above
constexpr uint16_t KindRegistryValuesBlock = 0x1460;   // see the end of this file
constexpr uint16_t KindChunkListBlock = 0x1450;        // see below; solid chunks

// The kinds that the setup archive's reader acts on; it skips every other kind by its length.
inline bool IsArchiveBlockKind(uint16_t kind)
{
    switch (kind) {
    case KindSettingsBlock:
    case KindWizardPictureBlock:
    case KindBackdropPictureBlock:
    case KindTitleBlock:
    case KindFileListBlock:
    case KindPreviewBlock:
    case KindBackdropStyleBlock:
    case KindLanguageTextsBlock:
    case KindUninstallerBlock:
    case KindScreenSizesBlock:
    case KindRegistryListBlock:
    case KindProductIdentityBlock:
    case KindRegistryValuesBlock:
    case KindChunkListBlock:
    case KindFileDataBlock:
        return true;
    default:
        return false;
    }
}

constexpr uint32_t MaxLanguages = 16;

// FileDataBlock: after its header, a u32 size of the data in this file, then the data.
constexpr uint32_t FileDataSizeFieldSize = 4;

// ---------------------------------------------------------------------------------------
// SettingsBlock (kind 0x1435): 170-byte header, then bar controls and page layouts
// ---------------------------------------------------------------------------------------
constexpr uint32_t SettingsHeaderSize = 170;
constexpr uint32_t PageLayoutSlots = 10;
namespace SettingsOffset {
constexpr uint32_t windowFlags = 0;          // u32
constexpr uint32_t backdropColour1 = 4;      // COLORREF
constexpr uint32_t backdropColour2 = 8;      // COLORREF
constexpr uint32_t wizardWidth = 12;         // i32
constexpr uint32_t wizardHeight = 16;        // i32
constexpr uint32_t wizardFlags = 20;         // u32
constexpr uint32_t wizardFont = 24;          // LOGFONTA, 60 bytes
constexpr uint32_t barColour = 84;           // i32 COLORREF, -1 = system colour
constexpr uint32_t barHeight = 88;           // i32
constexpr uint32_t barControlCount = 92;     // i32
constexpr uint32_t barControlsOffset = 96;   // u32 offset (stays an offset)
constexpr uint32_t reserved1 = 100;          // 26 bytes
constexpr uint32_t pageLayoutOffsets = 126;  // 10 x u32 offset
constexpr uint32_t reserved2 = 166;          // u32
}
constexpr uint32_t LogFontSize = 60;  // LOGFONTA with a 32-byte face name

// windowFlags
constexpr uint32_t FullScreenBackdrop = 0x2;
constexpr uint32_t BackdropGradient = 0x4;
constexpr uint32_t BackdropMaximized = 0x8;
constexpr uint32_t BackdropCaption = 0x10;
constexpr uint32_t PictureStretch = 0x20;
constexpr uint32_t PictureTile = 0x40;
constexpr uint32_t PictureCentreX = 0x100;
constexpr uint32_t PictureRight = 0x200;
constexpr uint32_t PictureCentreY = 0x1000;
constexpr uint32_t PictureBottom = 0x2000;

// wizardFlags
constexpr uint32_t BarTopEdge = 0x1;
constexpr uint32_t VisualStyles = 0x2;

// ---------------------------------------------------------------------------------------
// Page layouts and control records (inside the SettingsBlock)
// ---------------------------------------------------------------------------------------
constexpr uint32_t PageLayoutHeaderSize = 56;
namespace PageLayoutOffset {
constexpr uint32_t layoutFlags = 0;        // u32
constexpr uint32_t bodyColour = 4;         // i32
constexpr uint32_t bodyTextColour = 8;     // i32
constexpr uint32_t editColour = 12;        // i32
constexpr uint32_t sideWidth = 16;         // i32
constexpr uint32_t sideColour = 20;        // i32
constexpr uint32_t sidePicture = 24;       // i32 picture number, 0 = none
constexpr uint32_t headerHeight = 28;      // i32
constexpr uint32_t headerColour = 32;      // i32
constexpr uint32_t headerTextColour = 36;  // i32
constexpr uint32_t headerPicture = 40;     // i32 picture number, 0 = none
constexpr uint32_t bodyCount = 44;         // u16
constexpr uint32_t headerCount = 46;       // u16
constexpr uint32_t bodyOffset = 48;        // u32, from the start of the layout
constexpr uint32_t headerOffset = 52;      // u32, from the start of the layout
}

// layoutFlags
constexpr uint32_t SideEdge = 0x10;
constexpr uint32_t SidePictureCentred = 0x20;
constexpr uint32_t SidePictureFramed = 0x40;
constexpr uint32_t HeaderEdge = 0x100;
constexpr uint32_t HeaderPictureCentred = 0x200;
constexpr uint32_t HeaderPictureFramed = 0x400;
constexpr uint32_t HeaderPictureRight = 0x800;

constexpr uint32_t ControlRecordSize = 32;
namespace ControlRecordOffset {
constexpr uint32_t kind = 0;           // u16
constexpr uint32_t id = 2;             // u16
constexpr uint32_t style = 4;          // u32
constexpr uint32_t exStyle = 8;        // u32
constexpr uint32_t controlFlags = 12;  // u32
constexpr uint32_t left = 16;          // i32
constexpr uint32_t top = 20;           // i32
constexpr uint32_t right = 24;         // i32, FullSizeMarker = full size
constexpr uint32_t bottom = 28;        // i32
}
constexpr int32_t FullSizeMarker = 65535;
constexpr uint32_t EditableLook = 0x1;  // controlFlags

// Control kinds.
constexpr uint16_t ControlStatic = 1;
constexpr uint16_t ControlEdit = 2;
constexpr uint16_t ControlPushButton = 3;
constexpr uint16_t ControlCheckBox = 4;
constexpr uint16_t ControlRadioButton = 5;
constexpr uint16_t ControlGroupBox = 6;
constexpr uint16_t ControlProgressBar = 12;
constexpr uint16_t ControlRichText = 15;

// Page types: the index of a page's text group and of its layout slot. In a namespace of
// their own: GDI has a function named EndPage.
namespace PageType {
constexpr int WelcomePage = 0;
constexpr int InformationPage = 1;
constexpr int LicencePage = 2;
constexpr int DestinationPage = 3;
constexpr int ConfirmationPage = 4;
constexpr int ProgressPage = 5;
constexpr int EndPage = 6;
}
constexpr unsigned char PageSequenceEnd = 0xFF;

// ---------------------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------------------
// WizardPictureBlock (kind 0x1436): u32 count n, n x u32 offsets (picture k = offset k-1),
// then packed DIBs: BITMAPINFOHEADER (40 bytes), colour table, rows bottom-up.
// BackdropPictureBlock (kind 0x1437): a whole BMP file: 14-byte file header, then a
// packed DIB as above.
constexpr uint32_t BmpFileHeaderSize = 14;
constexpr uint32_t DibHeaderSize = 40;
namespace DibHeaderOffset {
constexpr uint32_t biSize = 0;          // u32
constexpr uint32_t biWidth = 4;         // i32
constexpr uint32_t biHeight = 8;        // i32
constexpr uint32_t biPlanes = 12;       // u16
constexpr uint32_t biBitCount = 14;     // u16
constexpr uint32_t biCompression = 16;  // u32, 0 = uncompressed rows
constexpr uint32_t biSizeImage = 20;    // u32
constexpr uint32_t biClrUsed = 32;      // u32
}
constexpr uint32_t ColourTableEntrySize = 4;  // blue, green, red, reserved

// ---------------------------------------------------------------------------------------
// Backdrop records
// ---------------------------------------------------------------------------------------
constexpr uint32_t BackdropStyleSize = 72;
namespace BackdropStyleOffset {
constexpr uint32_t shadowColour = 0;       // COLORREF
constexpr uint32_t titleColour = 4;        // COLORREF
constexpr uint32_t titleRightAligned = 8;  // u32
constexpr uint32_t titleFont = 12;         // LOGFONTA, 60 bytes
}

// ScreenSizesBlock (kind 0x1444): i32 count n, then n x (i32 width, i32 height).
constexpr uint32_t ScreenSizeEntrySize = 8;

// TitleBlock (kind 0x1438): one NUL-terminated text.

// ---------------------------------------------------------------------------------------
// PreviewBlock (kind 0x143b, uncoded, 4 bytes)
// ---------------------------------------------------------------------------------------
constexpr uint32_t PreviewBlockSize = 4;
namespace PreviewOffset {
constexpr uint32_t previewPage = 0;      // u16
constexpr uint32_t previewLanguage = 2;  // u16
}
constexpr uint16_t NoPreviewPage = 0xFFFF;

// ---------------------------------------------------------------------------------------
// LanguageTextsBlock (kind 0x143e): 102-byte header, then the texts it points to
// ---------------------------------------------------------------------------------------
constexpr uint32_t LanguageTextsHeaderSize = 102;
constexpr uint32_t PageSequenceSize = 12;
constexpr uint32_t TextGroupCount = 10;
namespace LanguageTextsOffset {
constexpr uint32_t options = 0;               // u16
constexpr uint32_t moreOptions = 2;           // u32
constexpr uint32_t reserved1 = 6;             // u32
constexpr uint32_t productName = 10;          // u32 offset
constexpr uint32_t secondName = 14;           // u32 offset
constexpr uint32_t folderRegistryRoot = 18;   // u32, 0..3 (other = HKEY_CURRENT_USER)
constexpr uint32_t folderRegistryKey = 22;    // u32 offset
constexpr uint32_t folderRegistryValue = 26;  // u32 offset
constexpr uint32_t defaultFolder = 30;        // u32 offset
constexpr uint32_t reserved2 = 34;            // u32
constexpr uint32_t folderIniFile = 38;        // u32 offset
constexpr uint32_t folderIniSection = 42;     // u32 offset
constexpr uint32_t folderIniKey = 46;         // u32 offset
constexpr uint32_t pageSequence = 50;         // 12 bytes, ended by 0xFF
constexpr uint32_t textGroups = 62;           // 10 x u32 offset
}

// options
constexpr uint16_t SkipExistingFileCheck = 0x1;
constexpr uint16_t FolderChangeable = 0x2;
constexpr uint16_t StoreFolderInRegistry = 0x4;
constexpr uint16_t StoreFolderInIni = 0x8;
constexpr uint16_t AppendToUninstaller = 0x10;
constexpr uint16_t RegisterUninstall = 0x20;
constexpr uint16_t EndRunButton = 0x40;
constexpr uint16_t EndRunCheckBox = 0x80;

// moreOptions
constexpr uint32_t InstallBeforeEndPage = 0x20;
constexpr uint32_t PageTitleInCaption = 0x20000000;

// folderRegistryRoot
constexpr uint32_t FolderRootClassesRoot = 0;
constexpr uint32_t FolderRootCurrentUser = 1;
constexpr uint32_t FolderRootLocalMachine = 2;
constexpr uint32_t FolderRootUsers = 3;

// The single word of defaultFolder that installs into the remembered folder's parent.
#define PARENT_FOLDER_WORD "#parent#"

// Text groups: u16 count n, then n NUL-terminated strings. Groups 0..6 belong to the
// page types of the same number.
constexpr int TextGroupMessages = 7;
constexpr int TextGroupButtons = 8;
constexpr int TextGroupUnused = 9;

// ---------------------------------------------------------------------------------------
// FileListBlock (kind 0x143a): u32 count, then the FileRecords one after the other
// ---------------------------------------------------------------------------------------
constexpr uint32_t FileRecordFixedSize = 40;
constexpr uint32_t VersionInfoSize = 20;
constexpr uint32_t FileTimesSize = 24;
constexpr uint32_t FileRecordStringCount = 10;
namespace FileRecordOffset {
constexpr uint32_t recordSize = 0;     // u32, strings included
constexpr uint32_t role = 4;           // u16
constexpr uint32_t iconIndex = 6;      // u16
constexpr uint32_t flags = 8;          // u32
constexpr uint32_t fileOptions = 12;   // u32
constexpr uint32_t destination = 16;   // u32
constexpr uint32_t checksum = 20;      // u32 RollingSum of the contents
constexpr uint32_t size = 24;          // u32
constexpr uint32_t streamOffset = 28;  // u32, from FileDataStart over all volumes
constexpr uint32_t streamLength = 32;  // u32, method byte included
constexpr uint32_t reserved = 36;      // u32
constexpr uint32_t optional = 40;      // versionInfo (if flags & 0x6), then fileTimes (if 0x8)
}
// versionInfo, relative to its start
namespace VersionInfoOffset {
constexpr uint32_t fileVersionMS = 0;
constexpr uint32_t fileVersionLS = 4;
constexpr uint32_t unread1 = 8;
constexpr uint32_t unread2 = 12;
constexpr uint32_t languageId = 16;
}
// fileTimes: three FILETIMEs (8 bytes each): creation, last access, last write.

// role
constexpr uint16_t RoleUninstaller = 0x2;

// flags
constexpr uint32_t CheckInUseAtUninstall = 0x1;
constexpr uint32_t CheckVersion = 0x2;
constexpr uint32_t CheckLanguage = 0x4;
constexpr uint32_t HasFileTimes = 0x8;
constexpr uint32_t NeverOverwrite = 0x40;
constexpr uint32_t FontWasPresent = 0x80;
constexpr uint32_t BesideInstaller = 0x100;
constexpr uint32_t FolderOnly = 0x200;
constexpr uint32_t SharedFile = 0x400;
constexpr uint32_t ScreenSaver = 0x800;
constexpr uint32_t SelfRegister = 0x1000;
constexpr uint32_t OnWindows95 = 0x2000;
constexpr uint32_t OnWindows98 = 0x4000;
constexpr uint32_t OnWindowsMe = 0x8000;
constexpr uint32_t OnWindowsNt4 = 0x10000;
constexpr uint32_t OnWindows2000 = 0x20000;
constexpr uint32_t OnWindowsXp = 0x40000;
constexpr uint32_t AllSystems = 0x7E000;
constexpr uint32_t HasVersionInfo = CheckVersion | CheckLanguage;  // versionInfo present
constexpr uint32_t RunKindMask = 0x7000000;
constexpr uint32_t RunKindShift = 24;
constexpr uint32_t OpenAsDocument = 0x8000000;
constexpr uint32_t WaitForExit = 0x10000000;
constexpr uint32_t AfterRestart = 0x80000000u;

// fileOptions
constexpr uint32_t MenuLinkShowMask = 0x3;
constexpr uint32_t MenuLinkShowShift = 0;
constexpr uint32_t DesktopLinkShowMask = 0xC;
constexpr uint32_t DesktopLinkShowShift = 2;
constexpr uint32_t ReadOnly = 0x1000;
constexpr uint32_t RegistryScript = 0x2000;
constexpr uint32_t TypeLibrary = 0x4000;

// destination
constexpr uint32_t DestInstallDir = 0;
constexpr uint32_t DestWindows = 1;
constexpr uint32_t DestSharedFile = 2;
constexpr uint32_t DestFonts = 3;
constexpr uint32_t DestDesktop = 5;
constexpr uint32_t DestCustomFolder = 8;
constexpr uint32_t DestDocuments = 9;
constexpr uint32_t DestAppData = 10;

// The ten strings, in order.
enum FileRecordString {
    StringName = 0,
    StringMenuFolders = 1,
    StringMenuLinkName = 2,
    StringMenuLinkArgs = 3,
    StringMenuLinkIcon = 4,
    StringDesktopLinkName = 5,
    StringDesktopLinkArgs = 6,
    StringDesktopLinkIcon = 7,
    StringRunArgs = 8,
    StringCustomFolder = 9,
};

// Data volumes: DataFilePath with its extension replaced by ".D" and two digits (01, 02...),
// see MakeVolumeName; each begins with its own u32 size.
constexpr uint32_t VolumeSizeFieldSize = 4;

// ---------------------------------------------------------------------------------------
// ProductIdentityBlock (kind 0x1446): what the list of installed programs shows beside the
// product's name. A stub that predates it skips it by its length, as every unknown kind.
//   u32 signature, u16 version, u16 flags, then NUL-terminated texts: the version,
//   the publisher, the web address, and the icon's target in the installation folder
//   ("" for none). A later version only appends fields:
//   version 2: the product's id, which names its Uninstall entry in every language ("" for
//   none: the entry is named after the language's product name).
// ---------------------------------------------------------------------------------------
constexpr uint32_t IdentitySignature = 0x59544449;  // "IDTY"
constexpr uint16_t IdentityVersion = 2;             // the version written
constexpr uint16_t IdentityFirstVersion = 1;        // the oldest read
constexpr uint32_t IdentityHeaderSize = 8;
namespace IdentityOffset {
constexpr uint32_t signature = 0;  // u32
constexpr uint32_t version = 4;    // u16
constexpr uint32_t flags = 6;      // u16
constexpr uint32_t texts = 8;
}
constexpr uint32_t IdentityTextCount = 4;  // of version 1; version 2 adds IdentityProductId
enum IdentityText {
    IdentityDisplayVersion,
    IdentityPublisher,
    IdentityUrl,
    IdentityIcon,
    IdentityProductId
};
// flags
constexpr uint16_t IdentityNoModify = 0x1;
constexpr uint16_t IdentityNoRepair = 0x2;
constexpr uint16_t IdentityAllUsers = 0x4;        // installed for the machine: common shortcuts
constexpr uint16_t IdentityAllowDowngrade = 0x8;  // an older version may replace a newer one

// ---------------------------------------------------------------------------------------
// ChunkListBlock (kind 0x1450): solid chunks of the file data. Follows the FileListBlock of
// its language (at most one per language) and groups the contents of consecutive records of
// that list into coded chunks, each decoded once, in list order. A stub that predates it
// skips it by its length, and reads a setup without it as it always did.
//   u32 signature, u16 version, u16 flags, u32 count n, then n entries of 24 bytes in
//   record order, the ranges of records apart:
//     u32 firstRecord, u32 recordCount (0-based indexes into the file list),
//     u32 streamOffset (from FileDataStart over all volumes), u32 streamLength (the coded
//     chunk), u32 decodedSize, byte method, 3 bytes 0.
// The chunk's decoded bytes are the contents of its records one after the other, each
// record's `size` bytes (the uninstaller's record is never in a chunk). The records of a
// chunk carry the chunk's streamOffset and streamLength: a stub that skips the block meets
// a stream whose first byte is no method of its own and refuses it as damaged.
// A ChunkLzma chunk is: 5 bytes of LZMA properties (lc/lp/pb byte, u32 dictionary size),
// then the raw LZMA stream, which may end with an end mark after decodedSize bytes.
// ---------------------------------------------------------------------------------------
constexpr uint32_t ChunkListSignature = 0x4B4E4843;  // "CHNK"
constexpr uint16_t ChunkListVersion = 1;
constexpr uint32_t ChunkListHeaderSize = 12;
namespace ChunkListOffset {
constexpr uint32_t signature = 0;  // u32
constexpr uint32_t version = 4;    // u16
constexpr uint32_t flags = 6;      // u16
constexpr uint32_t count = 8;      // u32
constexpr uint32_t entries = 12;
}
constexpr uint32_t ChunkEntrySize = 24;
namespace ChunkEntryOffset {
constexpr uint32_t firstRecord = 0;    // u32
constexpr uint32_t recordCount = 4;    // u32
constexpr uint32_t streamOffset = 8;   // u32
constexpr uint32_t streamLength = 12;  // u32
constexpr uint32_t decodedSize = 16;   // u32
constexpr uint32_t method = 20;        // byte
}
// Chunk methods (of this block only: never a method byte of a stream).
constexpr unsigned char ChunkLzma = 3;
constexpr uint32_t LzmaPropertiesSize = 5;

// ---------------------------------------------------------------------------------------
// Uninstaller and uninstall data (appended to the uninstaller program)
// ---------------------------------------------------------------------------------------
// UninstallerBlock (kind 0x143f): the uninstaller program image, passed through.
// RegistryListBlock (kind 0x1445): complete uninstall-data blocks, copied byte for byte.
constexpr uint16_t KindUninstallTextsBlock = 0x1234;
constexpr uint16_t KindRemoveFilesBlock = 0x1235;
constexpr uint16_t KindRemoveShortcutsBlock = 0x1236;
constexpr uint16_t KindRemoveRegistryKeysBlock = 0x1237;
constexpr uint16_t KindUninstallOptionsBlock = 0x123a;
constexpr uint16_t KindUninstallEnd = KindFileDataBlock;
constexpr uint32_t UninstallOptionsSize = 12;

// FileStampsBlock (uninstall-data kind 0x1260, after the RemoveFilesBlock it describes):
// what each entry of that block was when it was installed, so that a later installation of
// the product can tell a file left as it was from one the user changed.
//   u32 signature, u16 version, u16 0, u32 count (the entries of the files block), then per
//   entry in the files block's order: u32 size, u32 RollingSum of the contents; both
//   0xFFFFFFFF when not known (a folder, a file the installation did not write).
// The uninstaller skips it, as every kind of 0x1260..0x126f.
constexpr uint16_t KindFileStampsBlock = 0x1260;
constexpr uint16_t KindUpgradeDataFirst = 0x1260, KindUpgradeDataLast = 0x126f;
constexpr uint32_t StampsSignature = 0x504d5453;  // "STMP"
constexpr uint16_t StampsVersion = 1;
constexpr uint32_t StampsHeaderSize = 12;
constexpr uint32_t StampUnknown = 0xFFFFFFFF;

// Flags byte of a RemoveFilesBlock file entry.
constexpr unsigned char EntrySharedFile = 0x01;
constexpr unsigned char EntryFont = 0x02;
constexpr unsigned char EntrySelfRegistered = 0x04;
constexpr unsigned char EntryCheckInUse = 0x08;

// ---------------------------------------------------------------------------------------
// Registry values of the product (archive/value_records.h reads and checks them)
// ---------------------------------------------------------------------------------------
// RegistryValuesBlock (kind 0x1460) and RestoreValuesBlock (uninstall data, kind 0x1250)
// share their form: u32 signature, u16 version, u16 flags (0), then entries up to the end
// of the block, each
//   u8 root (FolderRootCurrentUser or FolderRootLocalMachine), u8 flags (Value...),
//   u8 type (archive: REG_SZ 1, REG_EXPAND_SZ 2, REG_DWORD 4; uninstall data: the earlier
//   value's type), u8 extra (archive: the task, 0 for always; uninstall data: the levels of
//   the key, from the key up, that the installation created and that go when empty),
//   counted key, counted value name ("" = the key's default value), u32 length and data
//   (archive: a text without its zero, #macros# expanded at installation, or 4 bytes for
//   REG_DWORD; uninstall data: the earlier data, with ValueHadData), and in the uninstall
//   data with ValueIfOurs or ValuePathEntry a second u32 length and data: what the
//   installation wrote.
// A counted string is a u16 length, then its bytes. A stub that predates a block skips it.
constexpr uint32_t RegistryValuesSignature = 0x4C415652;  // "RVAL"
constexpr uint32_t RestoreValuesSignature = 0x4E555652;   // "RVUN"
constexpr uint16_t RegistryValuesVersion = 2;
constexpr uint32_t ExtensionHeaderSize = 8;  // signature, version, flags
constexpr uint16_t KindRestoreValuesBlock = 0x1250;
// The key goes at uninstall when it is empty, with the levels above it that the
// installation created (never a shared key).
constexpr unsigned char ValueRemoveKey = 0x01;
// Written only where the value is absent or holds what the installation writes: another
// program's value is left alone (an extension's default program).
constexpr unsigned char ValueIfAbsent = 0x02;
// Put back at uninstall only while it still holds what the installation wrote: a value
// that others may change after it (on a shared key: an extension's).
constexpr unsigned char ValueIfOurs = 0x04;
// A folder added to the PATH (the user's "Environment", or the machine's for HKLM): empty
// key and name, the folder as data; the value keeps its type, the folder is added once and
// at uninstall only that entry leaves the list.
constexpr unsigned char ValuePathEntry = 0x08;
// Uninstall data only: the value existed before, its type and data are recorded.
constexpr unsigned char ValueHadData = 0x80;
constexpr unsigned char ValueTypeText = 1, ValueTypeExpandText = 2, ValueTypeNumber = 4;
