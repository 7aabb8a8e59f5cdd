// banc.cpp - shared helpers of Ravelin's Wine tests (see banc.h).
#include "banc.h"

#include <algorithm>

namespace banc {

std::string Ravelin()
{
    return robot::BinFile("Ravelin.exe");
}

// The exe path is quoted so a path with spaces stays one argument; empty args add no trailing
// space.
robot::Process Lancer(const std::string& args, const std::string& exe)
{
    std::string line = robot::QuoteArg(exe);
    if (!args.empty())
        line += " " + args;
    return robot::Process::Start(line);
}

// Each poll notes the captions of this process's top-level windows, each caption once in the order
// first seen, until the process stops; termine is false on timeout, and the exit code is read
// either way.
Fin AttendreFin(robot::Process& p, DWORD timeout)
{
    Fin fin;
    fin.termine = robot::WaitUntil(
        [&] {
            for (HWND w : robot::TopWindows({.pid = p.id()})) {
                const std::string titre = robot::TextOf(w);
                if (std::find(fin.fenetres.begin(), fin.fenetres.end(), titre) ==
                    fin.fenetres.end())
                    fin.fenetres.push_back(titre);
            }
            return !p.Running();
        },
        timeout);
    fin.code = p.ExitCode();
    return fin;
}

std::optional<std::string> Lire(const std::string& path)
{
    // Sharing reads and writes lets a file still open elsewhere be read; nullopt tells a file that
    // cannot be opened from an empty one.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got;
    // Chunks of 64 KiB are appended until ReadFile fails or returns 0 bytes at the end.
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(f);
    return content;
}

bool Ecrire(const std::string& path, const std::string& content, DWORD attributes)
{
    // CREATE_ALWAYS truncates an existing file; the attributes are set only after the handle
    // closes, so the content is written before a read-only attribute is applied.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips WriteFile, so ok is true and written 0 matches size 0; the result of
    // SetFileAttributesA does not affect the return.
    const BOOL ok =
        content.empty() ||
        WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(f);
    if (attributes)
        SetFileAttributesA(path.c_str(), attributes);
    return ok && written == content.size();
}

std::vector<std::string> Entrees(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    // A missing folder makes FindFirstFileA fail, which gives an empty list; sorting lets callers
    // compare with expected vectors.
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void Supprimer(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // Attributes are cleared first so read-only files and folders can be deleted; children go
    // before RemoveDirectoryA, which removes only empty folders.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (const auto& name : Entrees(path))
            Supprimer(path + "\\" + name);
        RemoveDirectoryA(path.c_str());
    } else {
        DeleteFileA(path.c_str());
    }
}

// CreateDirectoryA fails harmlessly when the folder exists; wiping then recreating the folder
// clears what an earlier run left.
std::string Dossier(const std::string& name)
{
    CreateDirectoryA("C:\\banc", nullptr);
    const std::string folder = "C:\\banc\\" + name;
    Supprimer(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::optional<std::string> Defaut(const std::string& key, DWORD* type)
{
    HKEY k;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD t = 0, size = 0;
    std::optional<std::string> value;
    // The first query, with no buffer, only returns the size; the second fills data of that size.
    if (RegQueryValueExA(k, nullptr, nullptr, &t, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        RegQueryValueExA(k, nullptr, nullptr, &t, reinterpret_cast<BYTE*>(data.data()), &size);
        data.resize(size);
        // String types stored with their terminator lose it: "abc" read as 4 bytes comes back as
        // "abc"; other types keep their raw bytes.
        if ((t == REG_SZ || t == REG_EXPAND_SZ) && !data.empty() && data.back() == '\0')
            data.pop_back();
        value = data;
        if (type)
            *type = t;
    }
    RegCloseKey(k);
    return value;
}

bool CleExiste(const std::string& key)
{
    HKEY k;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

void SupprimerCle(const std::string& key)
{
    HKEY k;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
        char name[256];
        // Index 0 is enumerated each time because deleting a subkey shifts the rest down; the loop
        // ends when none remain, since RegDeleteKeyA deletes only keys without subkeys.
        for (;;) {
            DWORD length = sizeof name;
            if (RegEnumKeyExA(k, 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            SupprimerCle(key + "\\" + name);
        }
        RegCloseKey(k);
    }
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
}

void EcrireDefaut(const std::string& key, const std::string& value)
{
    HKEY k;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return;
    // value.size() + 1 stores the terminating NUL, which Defaut strips on reading.
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
}

void PreparerCaptures()
{
    char existing[MAX_PATH];
    // A RAV_SHOTS already set is kept.
    if (GetEnvironmentVariableA("RAV_SHOTS", existing, sizeof existing))
        return;
    const std::string bin = robot::BinFile("");
    // Starting the search at size - 2 passes over a trailing backslash, so "C:\build\bin\" gives
    // "C:\build\shots".
    std::string folder = bin.substr(0, bin.find_last_of('\\', bin.size() - 2)) + "\\shots";
    CreateDirectoryA(folder.c_str(), nullptr);
    // Processes started afterwards, such as through Lancer, inherit this variable.
    SetEnvironmentVariableA("RAV_SHOTS", folder.c_str());
}

}  // namespace banc
