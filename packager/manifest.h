// The manifest: a TOML file that a person writes to describe a product. This module reads it,
// checks every key and value (an unknown key, a wrong type, a missing file or a character
// outside code page 1252 is an error at its file:line:column), fills in the built-in
// texts, layouts and pictures for what it leaves out, and returns the Product model.
// The manifest format is described in packager/README.md.
#pragma once

#include <string>

#include "defines.h"
#include "model.h"

namespace pkg {

// Reads the manifest file at `path`; paths inside it are relative to its folder. Every
// `${name}` of a string value is replaced by its definition in `defines` first (see
// defines.h): an undefined name is an error at its place; a definition that no string uses
// is a warning.
Product readManifest(const std::string& path, const Defines& defines = {});

// Parses manifest text; `path` names it in messages and gives the folder that relative
// paths start from.
Product parseManifest(const std::string& text, const std::string& path,
                      const Defines& defines = {});

}  // namespace pkg
