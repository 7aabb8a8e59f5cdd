// Support for the Wine tests of the finishing routines: a file list and language texts put
// in place as the archive reader would leave them, a stand-in for the install loop's
// record access (targets and outcomes), folders, files and registry reads.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/globals.h"
#include "engine/components.h"
#include "archive/filelist.h"
#include "engine/uninstall.h"
#include "test_records.h"
#include "whole_file.h"

// One file record with the fields the finishing routines read.
struct RecordSpec {
    std::vector<std::string> strings;  // the ten strings (missing ones empty)
    uint32_t flags = AllSystems;
    uint32_t destination = DestInstallDir;
    uint32_t fileOptions = 0;
    uint16_t iconIndex = 0;
    uint16_t role = 0;
    int32_t outcome = Outcome::Installed;
};

// The state of one test: the current language's texts, file list and registry list, and
// the outcomes the stand-in install loop reports.
class FinishState {
public:
    FinishState() { ResetGlobals(); }
    ~FinishState()
    {
        Archive.languages[0] = LanguageSlot{};
        LanguageCount = 0;
        CurrentTexts = nullptr;
        FileRecords = nullptr;
        FileCount = 0;
        EngineRecords = RecordAccess{nullptr, nullptr};
        Current = nullptr;
    }

    void SetTexts(const TextsSpec& desc)
    {
        textsBytes = LanguageTextsRecord(desc);
        LanguageSlot& slot = Archive.languages[0];
        slot.textsRecord = textsBytes.data();
        LoadLanguageTexts(textsBytes.data(), uint32_t(textsBytes.size()), &slot.texts);
        LanguageCount = 1;
        CurrentLanguage = 0;
        CurrentTexts = &slot.texts;
    }

    void SetRegistryList(const Bytes& list)
    {
        registryBytes = list;
        Archive.languages[0].registryList = registryBytes.data();
        Archive.languages[0].registryListSize = uint32_t(registryBytes.size());
    }

    void SetFiles(const std::vector<RecordSpec>& records)
    {
        listBytes.clear();
        Append32(listBytes, uint32_t(records.size()));
        std::vector<size_t> starts;
        for (const RecordSpec& r : records) {
            FileSpec f;
            f.flags = r.flags;
            f.destination = r.destination;
            f.strings = r.strings;
            Bytes bytes = FileRecordBytes(f);
            Put16(bytes, FileRecordOffset::role, r.role);
            Put16(bytes, FileRecordOffset::iconIndex, r.iconIndex);
            Put32(bytes, FileRecordOffset::fileOptions, r.fileOptions);
            starts.push_back(listBytes.size());
            AppendBytes(listBytes, bytes);
        }
        outcomes.clear();
        for (size_t i = 0; i < records.size(); ++i)
            outcomes[listBytes.data() + starts[i]] = records[i].outcome;
        FileRecords = listBytes.data() + 4;
        FileCount = uint32_t(records.size());
        Current = this;
        EngineRecords = RecordAccess{Resolve, OutcomeOf};
    }

private:
    // A name with a drive is the target itself; a name in <angle brackets> resolves to
    // nothing (its folder could not be found); other names lie in InstallDir.
    static void Resolve(unsigned char* record)
    {
        const char* name = FileRecordStringOf(record, StringName);
        if (name[0] == '<') {
            TargetPath[0] = 0;
            return;
        }
        std::string target = name[0] && name[1] == ':' ? name : std::string(InstallDir) + name;
        lstrcpynA(TargetPath, target.c_str(), sizeof TargetPath);
    }
    static int32_t OutcomeOf(const unsigned char* record)
    {
        auto found = Current->outcomes.find(record);
        return found == Current->outcomes.end() ? 0 : found->second;
    }

    static inline FinishState* Current = nullptr;
    Bytes textsBytes, listBytes, registryBytes;
    std::map<const unsigned char*, int32_t> outcomes;
};

// A fresh folder under the temporary folder.
inline std::string TestFolder(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string path = std::string(temp) + "finish_tests";
    CreateDirectoryA(path.c_str(), nullptr);
    path += "\\" + name;
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

inline std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, TRUE);
    return path;
}

// The folder of the running test program (where the test DLLs and programs lie).
inline std::string ProgramFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s = path;
    return s.substr(0, s.rfind('\\'));
}

inline bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A registry value: its type and bytes; type REG_NONE with no bytes when absent. text()
// leaves out the terminating zero: the NT family (and Wine) stores one even when the
// writer's size did not count it, so the written size cannot be told from the stored one.
struct RegValue {
    DWORD type = REG_NONE;
    Bytes data;
    bool present() const { return type != REG_NONE || !data.empty(); }
    std::string text() const
    {
        std::string s(data.begin(), data.end());
        while (!s.empty() && s.back() == 0)
            s.pop_back();
        return s;
    }
    DWORD dword() const
    {
        return data.size() == 4 ? *reinterpret_cast<const DWORD*>(data.data()) : 0;
    }
};

inline RegValue ReadValue(HKEY root, const std::string& key, const char* name)
{
    RegValue v;
    HKEY k;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
        return v;
    DWORD size = 0;
    if (RegQueryValueExA(k, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.data.resize(size);
        RegQueryValueExA(k, name, nullptr, &v.type, v.data.data(), &size);
    } else {
        v.type = REG_NONE;
    }
    RegCloseKey(k);
    return v;
}

// A counted string as the uninstall data holds it.
inline void AppendCounted(Bytes& b, const std::string& s)
{
    Append16(b, uint16_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

inline void AppendBlockHeader(Bytes& b, uint16_t kind, uint16_t flags, uint32_t length)
{
    Append16(b, kind);
    Append16(b, flags);
    Append32(b, length);
}

inline void AppendBlock(Bytes& b, uint16_t kind, const Bytes& content, uint16_t flags = 0)
{
    AppendBlockHeader(b, kind, flags, uint32_t(content.size()));
    AppendBytes(b, content);
}
