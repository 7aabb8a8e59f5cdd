// What the system holds, for the uninstaller's Wine tests: a listing of folders (folders
// end with a backslash) and a dump of registry keys (values with their types and bytes), taken
// before an installation and after its removal and compared.
#pragma once

#include <windows.h>

#include <set>
#include <string>

inline void ListInto(const std::string& folder, std::set<std::string>& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.insert(path + "\\");
            ListInto(path, out);
        } else {
            out.insert(path);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

inline void DumpKey(HKEY root, const std::string& name, std::string& out)
{
    HKEY key;
    if (RegOpenKeyExA(root, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    out += "[" + name + "]\n";
    char value[1024];
    BYTE data[2048];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof value, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, value, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS)
            break;
        out += std::string(value) + "=" + std::to_string(type) + ":";
        for (DWORD b = 0; b < dataSize; ++b) {
            char hex[4];
            wsprintfA(hex, "%02x", data[b]);
            out += hex;
        }
        out += "\n";
    }
    char child[260];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof child;
        if (RegEnumKeyExA(key, i, child, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        DumpKey(root, name + "\\" + child, out);
    }
    RegCloseKey(key);
}

struct Snapshot {
    std::set<std::string> files;
    std::string registry;
};
