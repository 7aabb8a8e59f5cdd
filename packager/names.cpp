// Name tables of the archive's numbers (see names.h). The archive values come from
// archive/archive_format.h; the window-style values are Win32's own.
#include "names.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <strings.h>

#include "archive/archive_format.h"

namespace pkg {
namespace {

// Bit table for FileRecord flags. bitNames walks it in this order, and lookupName matches the
// names without regard to case.
constexpr Named kFileFlags[] = {
    {"CheckInUseAtUninstall", CheckInUseAtUninstall},
    {"CheckVersion", CheckVersion},
    {"CheckLanguage", CheckLanguage},
    {"HasFileTimes", HasFileTimes},
    {"NeverOverwrite", NeverOverwrite},
    {"FontWasPresent", FontWasPresent},
    {"BesideInstaller", BesideInstaller},
    {"FolderOnly", FolderOnly},
    {"SharedFile", SharedFile},
    {"ScreenSaver", ScreenSaver},
    {"SelfRegister", SelfRegister},
    {"OnWindows95", OnWindows95},
    {"OnWindows98", OnWindows98},
    {"OnWindowsMe", OnWindowsMe},
    {"OnWindowsNt4", OnWindowsNt4},
    {"OnWindows2000", OnWindows2000},
    {"OnWindowsXp", OnWindowsXp},
    {"OpenAsDocument", OpenAsDocument},
    {"WaitForExit", WaitForExit},
    {"AfterRestart", AfterRestart},
};
// These are the same OnWindowsXxx bits as in kFileFlags, under the short system names the manifest
// uses.
constexpr Named kSystems[] = {
    {"95", OnWindows95},   {"98", OnWindows98},     {"me", OnWindowsMe},
    {"nt4", OnWindowsNt4}, {"2000", OnWindows2000}, {"xp", OnWindowsXp},
};
// This is a value table, not a bit table. Because bitNames skips zero-valued entries, "none" is
// only reachable through lookupName and nameOf.
constexpr Named kRunKinds[] = {
    {"none", 0}, {"after-files", 1}, {"at-end-page", 2}, {"after-wizard", 3}, {"end-option", 4},
};
constexpr Named kFileOptions[] = {
    {"ReadOnly", ReadOnly},
    {"RegistryScript", RegistryScript},
    {"TypeLibrary", TypeLibrary},
};
constexpr Named kShows[] = {{"normal", 0}, {"minimized", 1}, {"maximized", 2}};
// Destination kinds as values; nameOf gives back the name of the first entry whose value matches.
constexpr Named kDestinations[] = {
    {"install", DestInstallDir},  {"windows", DestWindows}, {"shared", DestSharedFile},
    {"fonts", DestFonts},         {"desktop", DestDesktop}, {"custom", DestCustomFolder},
    {"documents", DestDocuments}, {"appdata", DestAppData},
};
constexpr Named kPageTypes[] = {
    {"welcome", PageType::WelcomePage},
    {"information", PageType::InformationPage},
    {"licence", PageType::LicencePage},
    {"destination", PageType::DestinationPage},
    {"confirmation", PageType::ConfirmationPage},
    {"progress", PageType::ProgressPage},
    {"end", PageType::EndPage},
};
// Groups 0..6 share their names with the page types in kPageTypeNames; the last three take their
// numbers from archive constants.
constexpr Named kTextGroups[] = {
    {"welcome", 0},
    {"information", 1},
    {"licence", 2},
    {"destination", 3},
    {"confirmation", 4},
    {"progress", 5},
    {"end", 6},
    {"messages", TextGroupMessages},
    {"buttons", TextGroupButtons},
    {"extra", TextGroupUnused},
};
// The Picture... entries use the same bits that kPlacements names again in shorter words, so
// bitNames on window flags prints the long form.
constexpr Named kWindowFlags[] = {
    {"FullScreenBackdrop", FullScreenBackdrop}, {"BackdropGradient", BackdropGradient},
    {"BackdropMaximized", BackdropMaximized},   {"BackdropCaption", BackdropCaption},
    {"PictureStretch", PictureStretch},         {"PictureTile", PictureTile},
    {"PictureCentreX", PictureCentreX},         {"PictureRight", PictureRight},
    {"PictureCentreY", PictureCentreY},         {"PictureBottom", PictureBottom},
};
// The same bits as the Picture... entries of kWindowFlags, under the short manifest names.
constexpr Named kPlacements[] = {
    {"stretch", PictureStretch}, {"tile", PictureTile},        {"centre-x", PictureCentreX},
    {"right", PictureRight},     {"centre-y", PictureCentreY}, {"bottom", PictureBottom},
};
constexpr Named kWizardFlags[] = {{"BarTopEdge", BarTopEdge}, {"VisualStyles", VisualStyles}};
constexpr Named kLayoutFlags[] = {
    {"SideEdge", SideEdge},
    {"SidePictureCentred", SidePictureCentred},
    {"SidePictureFramed", SidePictureFramed},
    {"HeaderEdge", HeaderEdge},
    {"HeaderPictureCentred", HeaderPictureCentred},
    {"HeaderPictureFramed", HeaderPictureFramed},
    {"HeaderPictureRight", HeaderPictureRight},
};
constexpr Named kOptions[] = {
    {"SkipExistingFileCheck", SkipExistingFileCheck},
    {"FolderChangeable", FolderChangeable},
    {"StoreFolderInRegistry", StoreFolderInRegistry},
    {"StoreFolderInIni", StoreFolderInIni},
    {"AppendToUninstaller", AppendToUninstaller},
    {"RegisterUninstall", RegisterUninstall},
    {"EndRunButton", EndRunButton},
    {"EndRunCheckBox", EndRunCheckBox},
};
constexpr Named kMoreOptions[] = {
    {"InstallBeforeEndPage", InstallBeforeEndPage},
    {"PageTitleInCaption", PageTitleInCaption},
};
constexpr Named kControlKinds[] = {
    {"static", ControlStatic},        {"edit", ControlEdit},         {"button", ControlPushButton},
    {"checkbox", ControlCheckBox},    {"radio", ControlRadioButton}, {"groupbox", ControlGroupBox},
    {"progress", ControlProgressBar}, {"richtext", ControlRichText},
};
// Win32 window styles. The low word depends on the class: the tables hold the common ones
// of edit, button and static controls, which overlap; `inspect` prints what it can name.
constexpr Named kStyles[] = {
    {"WS_CHILD", 0x40000000},  {"WS_VISIBLE", 0x10000000},  {"WS_DISABLED", 0x08000000},
    {"WS_BORDER", 0x00800000}, {"WS_VSCROLL", 0x00200000},  {"WS_HSCROLL", 0x00100000},
    {"WS_GROUP", 0x00020000},  {"WS_TABSTOP", 0x00010000},  {"ES_CENTER", 0x1},
    {"ES_RIGHT", 0x2},         {"ES_MULTILINE", 0x4},       {"ES_AUTOVSCROLL", 0x40},
    {"ES_AUTOHSCROLL", 0x80},  {"ES_READONLY", 0x800},      {"ES_WANTRETURN", 0x1000},
    {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2},        {"BS_AUTOCHECKBOX", 0x3},
    {"BS_GROUPBOX", 0x7},      {"BS_AUTORADIOBUTTON", 0x9}, {"BS_MULTILINE", 0x2000},
    {"SS_CENTER", 0x1},        {"SS_RIGHT", 0x2},           {"PBS_SMOOTH", 0x1},
};
// Extended styles are separate bits, so bitNames names each one set without overlap.
constexpr Named kExStyles[] = {
    {"WS_EX_TRANSPARENT", 0x20},
    {"WS_EX_CLIENTEDGE", 0x200},
    {"WS_EX_STATICEDGE", 0x20000},
    {"WS_EX_RIGHT", 0x1000},
};
// Each root appears twice, short name first, so nameOf returns the short form, for example "HKLM"
// for FolderRootLocalMachine.
constexpr Named kFolderRoots[] = {
    {"HKCR", FolderRootClassesRoot},
    {"HKCU", FolderRootCurrentUser},
    {"HKLM", FolderRootLocalMachine},
    {"HKU", FolderRootUsers},
    {"HKEY_CLASSES_ROOT", FolderRootClassesRoot},
    {"HKEY_CURRENT_USER", FolderRootCurrentUser},
    {"HKEY_LOCAL_MACHINE", FolderRootLocalMachine},
    {"HKEY_USERS", FolderRootUsers},
};
// These are the predefined Win32 HKEY handle values; as in kFolderRoots, the short alias comes
// first so nameOf prefers it.
constexpr Named kRegistryRoots[] = {
    {"HKCR", 0x80000000u},
    {"HKCU", 0x80000001u},
    {"HKLM", 0x80000002u},
    {"HKU", 0x80000003u},
    {"HKEY_CLASSES_ROOT", 0x80000000u},
    {"HKEY_CURRENT_USER", 0x80000001u},
    {"HKEY_LOCAL_MACHINE", 0x80000002u},
    {"HKEY_USERS", 0x80000003u},
};
constexpr Named kBlockKinds[] = {
    {"SettingsBlock", KindSettingsBlock},
    {"WizardPictureBlock", KindWizardPictureBlock},
    {"BackdropPictureBlock", KindBackdropPictureBlock},
    {"TitleBlock", KindTitleBlock},
    {"FileListBlock", KindFileListBlock},
    {"PreviewBlock", KindPreviewBlock},
    {"BackdropStyleBlock", KindBackdropStyleBlock},
    {"LanguageTextsBlock", KindLanguageTextsBlock},
    {"UninstallerBlock", KindUninstallerBlock},
    {"ScreenSizesBlock", KindScreenSizesBlock},
    {"RegistryListBlock", KindRegistryListBlock},
    {"ProductIdentityBlock", KindProductIdentityBlock},
    {"ChunkListBlock", KindChunkListBlock},
    {"FileDataBlock", KindFileDataBlock},
    {"UninstallTextsBlock", KindUninstallTextsBlock},
    {"RemoveFilesBlock", KindRemoveFilesBlock},
    {"RemoveShortcutsBlock", KindRemoveShortcutsBlock},
    {"RemoveRegistryKeysBlock", KindRemoveRegistryKeysBlock},
    {"UninstallOptionsBlock", KindUninstallOptionsBlock},
};

}  // namespace

// Each span refers to an array with static storage in this file, so it stays valid for the whole
// run; its size is the array's entry count.
const std::span<const Named> kFileFlagNames{kFileFlags};
const std::span<const Named> kSystemNames{kSystems};
const std::span<const Named> kRunKindNames{kRunKinds};
const std::span<const Named> kFileOptionNames{kFileOptions};
const std::span<const Named> kShowNames{kShows};
const std::span<const Named> kDestinationNames{kDestinations};
const std::span<const Named> kPageTypeNames{kPageTypes};
const std::span<const Named> kTextGroupNames{kTextGroups};
const std::span<const Named> kWindowFlagNames{kWindowFlags};
const std::span<const Named> kPicturePlacementNames{kPlacements};
const std::span<const Named> kWizardFlagNames{kWizardFlags};
const std::span<const Named> kLayoutFlagNames{kLayoutFlags};
const std::span<const Named> kOptionNames{kOptions};
const std::span<const Named> kMoreOptionNames{kMoreOptions};
const std::span<const Named> kControlKindNames{kControlKinds};
const std::span<const Named> kStyleNames{kStyles};
const std::span<const Named> kExStyleNames{kExStyles};
const std::span<const Named> kFolderRootNames{kFolderRoots};
const std::span<const Named> kRegistryRootNames{kRegistryRoots};
const std::span<const Named> kBlockKindNames{kBlockKinds};

namespace {
// These are std::string rather than string_view so that nearest can take them directly as
// candidates.
const std::string kPathMacros[] = {
    "#Windows#",      "#System#",  "#Program Files#", "#CommonFiles#", "#MyDocuments#", "#AppData#",
    "#LocalAppData#", "#UserDir#", "#InstallDir#",    "#SourceDir#",   "#Date#"};
}  // namespace
const std::span<const std::string> kPathMacroNames{kPathMacros};

// The lengths are compared first so that strncasecmp over exactly name.size() bytes cannot accept
// a longer entry that merely starts with `name`. The first matching entry wins.
std::optional<std::uint32_t> lookupName(std::span<const Named> table, std::string_view name)
{
    for (const Named& n : table)
        if (n.name.size() == name.size() &&
            strncasecmp(n.name.data(), name.data(), name.size()) == 0)
            return n.value;
    return std::nullopt;
}

// The comparison is exact, and the first entry with the value wins. An empty view means the value
// has no name.
std::string_view nameOf(std::span<const Named> table, std::uint32_t value)
{
    for (const Named& n : table)
        if (n.value == value)
            return n.name;
    return {};
}

// The width `digits` pads with zeros, so hex(0x1F, 4) gives "0x001F", while the default 0 gives
// "0x1F".
std::string hex(std::uint32_t value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

// An entry matches only when all of its bits are still in `rest`, and its bits are then cleared,
// so overlapping masks later in the table are not named twice. With kStyles, 0x50000003 gives
// WS_CHILD, then WS_VISIBLE, then ES_CENTER (0x1), then ES_RIGHT (0x2), leaving nothing for
// BS_AUTOCHECKBOX (0x3).
std::string bitNames(std::span<const Named> table, std::uint32_t value)
{
    std::string out;
    std::uint32_t rest = value;
    for (const Named& n : table) {
        // The n.value test skips zero-valued entries, which would otherwise match every value.
        if (n.value && (rest & n.value) == n.value) {
            out += (out.empty() ? "" : " | ") + std::string(n.name);
            rest &= ~n.value;
        }
    }
    // Leftover unnamed bits are joined as one unpadded hexadecimal number, for example 0x100.
    if (rest)
        out += (out.empty() ? "" : " | ") + hex(rest);
    return out.empty() ? "0" : out;
}

// Aliases are listed too, in table order, so kFolderRootNames yields both HKCR and
// HKEY_CLASSES_ROOT.
std::string nameList(std::span<const Named> table)
{
    std::string out;
    for (const Named& n : table)
        out += (out.empty() ? "" : ", ") + std::string(n.name);
    return out;
}

namespace {

// Only ASCII letters are folded; code page 1252 letters above 0x7F stay unchanged, so they count
// as different letters from their other case.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Letters to insert, remove, replace or swap (adjacent) to turn `a` into `b`.
std::size_t distance(std::string_view a, std::string_view b)
{
    // d[i][j] holds the distance between the first i letters of `a` and the first j letters of
    // `b`, so the answer ends up in the last cell.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Turning a prefix into the empty string, or the reverse, costs one step per letter.
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            // The three choices are to delete a letter from a, to insert one from b, or to keep or
            // replace the current pair.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two adjacent letters swapped count as one step from the cell two back, so
            // "CheckVersoin" is 1 away from "CheckVersion" rather than 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

// bestDistance starts at 3, so only candidates 0 to 2 steps away can win. Because the comparison
// is strict, a tie keeps the earlier candidate.
std::string nearest(std::string_view word, std::span<const std::string> candidates)
{
    std::string best;
    std::size_t bestDistance = 3;
    for (const std::string& c : candidates) {
        // Only an identical spelling is skipped; a candidate differing only in letter case has
        // distance 0 and is the one returned.
        if (c == word)
            continue;
        std::size_t n = distance(word, c);
        // Two letters of a three-letter word would make anything "near".
        if (n < bestDistance && 2 * n <= c.size()) {
            best = c;
            bestDistance = n;
        }
    }
    return best;
}

// The names are copied into strings on each call because the candidate overload takes std::string.
std::string nearest(std::string_view word, std::span<const Named> table)
{
    std::vector<std::string> names;
    for (const Named& n : table)
        names.emplace_back(n.name);
    return nearest(word, names);
}

}  // namespace pkg
