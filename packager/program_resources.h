// What the packager changes in its copies of the stub and of the uninstaller before it ships
// them: the execution level their manifests request, the setup program's icon (group 800,
// also the class icon of the backdrop) and its version resource (name, version, company,
// copyright and description shown by Explorer). The programs' own code never changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "model.h"

namespace pkg {

// One image of an icon file: its directory entry (width, height, colours, planes, bit
// count) and its data (a DIB or a PNG).
struct IconImage {
    std::uint8_t width = 0, height = 0, colours = 0;
    std::uint16_t planes = 0, bitCount = 0;
    Bytes data;
};

// The images of an .ico file; throws Failure naming `what` and why it is not a valid icon.
std::vector<IconImage> parseIconFile(const Bytes& file, const std::string& what);

// Reads the icon file at `path` and checks it; throws Failure at `where` with the reason.
void validateIconFile(const std::string& path, const SourcePos& where);

// The texts of the setup program's version resource.
struct VersionStrings {
    std::string productName;  // UTF-8, as every string here
    std::string version;      // "1.2.3.4" or fewer parts, anything after kept; empty: 0.0.0.0
    std::string company, copyright, description, fileName;
    std::uint16_t language = 0x0409;  // LANGID of the string table
};

// The VS_VERSIONINFO resource for `v` (string table in code page 1252).
Bytes versionResource(const VersionStrings& v);

// The version texts of a product: its first language's name and description, and the
// version, publisher and copyright of [product] (left out when it has none).
VersionStrings productVersionStrings(const Product& p);

// The LANGID of a language code ("fr" 0x040C, "en" 0x0409...); 0 when unknown.
std::uint16_t languageId(const std::string& code);

// The manifest text with its requestedExecutionLevel's level set to `level`; throws Failure
// naming `what` when the manifest asks for no level.
std::string withExecutionLevel(const std::string& manifest, const std::string& level,
                               const std::string& what);

// The stub as the product ships it: the level of `privileges`, the product's icon when it
// has one, its version resource. The image checksum is left to the caller (the archive
// follows).
Bytes dressSetupStub(const Bytes& stub, const Product& p, const std::string& what);

// The uninstaller as the product ships it: its manifest asks for the installation's level;
// a program without such a manifest (one of the product's own) is left as it is.
Bytes dressUninstaller(const Bytes& program, const Product& p, const std::string& what);

// The execution level name of a product's privileges.
const char* executionLevel(const Product& p);

}  // namespace pkg
