// Readable names of the archive's numbers: flags, options, destination kinds, page types,
// control kinds, window styles, registry roots. The manifest accepts these names and
// `inspect` prints them, so a person reads and writes the same words.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pkg {

struct Named {
    std::string_view name;
    std::uint32_t value;
};

// Tables. Bit tables hold single bits (or masks, for styles); value tables hold values.
extern const std::span<const Named> kFileFlagNames;     // FileRecord flags, by bit
extern const std::span<const Named> kSystemNames;       // "95", "98", ... -> OnWindowsXxx
extern const std::span<const Named> kRunKindNames;      // "after-files" ... -> 1..4
extern const std::span<const Named> kFileOptionNames;   // ReadOnly, RegistryScript, TypeLibrary
extern const std::span<const Named> kShowNames;         // normal, minimized, maximized
extern const std::span<const Named> kDestinationNames;  // install, windows, ... -> kind
extern const std::span<const Named> kPageTypeNames;     // welcome ... end -> 0..6
extern const std::span<const Named> kTextGroupNames;    // welcome ... buttons -> 0..9
extern const std::span<const Named> kWindowFlagNames;
extern const std::span<const Named> kPicturePlacementNames;  // stretch, tile, centre-x ...
extern const std::span<const Named> kWizardFlagNames;
extern const std::span<const Named> kLayoutFlagNames;
extern const std::span<const Named> kOptionNames;  // LanguageTextsBlock options
extern const std::span<const Named> kMoreOptionNames;
extern const std::span<const Named> kControlKindNames;
extern const std::span<const Named> kStyleNames;         // WS_, ES_, BS_, SS_ styles
extern const std::span<const Named> kExStyleNames;       // WS_EX_ styles
extern const std::span<const Named> kFolderRootNames;    // HKCR.. -> 0..3
extern const std::span<const Named> kRegistryRootNames;  // HKCR.. -> predefined handles
extern const std::span<const Named> kBlockKindNames;

// The path macros the installer replaces (installer/core/macros.cpp); any other "#...#"
// becomes an empty text there, so a folder holding one would hang off the drive's root.
extern const std::span<const std::string> kPathMacroNames;

// The value of `name` in `table`, compared without regard to case.
std::optional<std::uint32_t> lookupName(std::span<const Named> table, std::string_view name);
// The name of `value` in a value table, or "" when it has none.
std::string_view nameOf(std::span<const Named> table, std::uint32_t value);
// The set bits of `value` by name, joined with " | "; bits without a name as hexadecimal;
// "0" when no bit is set.
std::string bitNames(std::span<const Named> table, std::uint32_t value);
// The names of a table, comma-separated, for "expected one of ..." messages.
std::string nameList(std::span<const Named> table);

std::string hex(std::uint32_t value, int digits = 0);

// The candidate nearest to a mistyped `word`: one or two letters away (letter case aside),
// or equal but for letter case. "" when none is that near.
std::string nearest(std::string_view word, std::span<const std::string> candidates);
std::string nearest(std::string_view word, std::span<const Named> table);

}  // namespace pkg
