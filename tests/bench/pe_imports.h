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

// What the size and start-up work on the stub must not lose or break, read from the headers:
// the loader flags, the base relocations, the resource types, and direct calls or jumps that
// land in the import address table (a function the import library holds as data only, called
// as code: the program would jump into the table and crash).
struct ImageFacts {
    uint16_t dllCharacteristics = 0;  // 0x40 dynamic base (ASLR), 0x100 NX compatible (DEP)
    uint32_t relocationBytes = 0;     // size of the base relocation directory
    std::vector<uint32_t>
        resourceTypes;                // numeric types at the resource root (3 icon, 24 manifest...)
    size_t jumpsIntoImportTable = 0;  // E8/E9 rel32 in code sections aimed at the IAT
    std::string error;
    bool ok() const { return error.empty(); }
};

ImageFacts ReadImageFacts(const std::vector<uint8_t>& image);

// True when dll (e.g. "KERNEL32.dll") is one of the system DLLs a shipped program may import:
// kernel32, user32, gdi32, advapi32, shell32, ole32, oleaut32, comctl32, comdlg32, version,
// msvcrt; case-insensitive, with its ".dll" extension.
bool IsAllowedDll(const std::string& dll);

}  // namespace pe
