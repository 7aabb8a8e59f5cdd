// pe_imports.h - lists the DLLs a Windows program image imports, read straight from its PE
// headers (import directory and delay-load directory), so that a native test can check the
// Windows programs of the build without Windows.
//
// The image is untrusted bytes: every header field, RVA and name is checked against the
// image before use, and an image that fails a check is reported as such rather than
// yielding an empty (and so harmless-looking) list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

struct Imports {
  std::vector<std::string> dlls;  // in directory order, import directory first
  std::string error;              // empty when the image was read through
  bool ok() const { return error.empty(); }
};

// The DLL names of image (PE32 or PE32+), as written in the file.
Imports ReadImports(const std::vector<uint8_t>& image);

// True when dll (e.g. "KERNEL32.dll") is one of the system DLLs a shipped program may import:
// kernel32, user32, gdi32, advapi32, shell32, ole32, oleaut32, comctl32, comdlg32, version,
// msvcrt; case-insensitive, with its ".dll" extension.
bool IsAllowedDll(const std::string& dll);

}  // namespace pe
