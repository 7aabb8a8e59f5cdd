// Whole files as bytes, for the Wine test programs: written and read back in one call.
#pragma once

#include <windows.h>

#include <string>

#include "test_records.h"

// Creates the file or truncates an existing one; empty bytes leave an empty file. No result of the
// calls is returned.
inline void WriteWholeFile(const std::string& path, const Bytes& bytes)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    if (!bytes.empty())
        WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(f);
}

// The size is the low 32 bits from GetFileSize, and the whole file is read in one ReadFile call.
inline Bytes ReadWholeFile(const std::string& path)
{
    Bytes b;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened yields empty bytes, just as an empty file does.
    if (f == INVALID_HANDLE_VALUE)
        return b;
    b.resize(GetFileSize(f, nullptr));
    DWORD done = 0;
    if (!b.empty())
        ReadFile(f, b.data(), DWORD(b.size()), &done, nullptr);
    CloseHandle(f);
    return b;
}
