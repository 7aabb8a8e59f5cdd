// Support for the engine's tests under Wine: packages (a setup program and its data
// volumes) built from a list of files, an install run through the engine as the wizard
// would start it, scripted answers to the engine's questions, and file checks.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/globals.h"
#include "engine/install.h"
#include "wine_support.h"
#include "wizard/messages.h"
#include "wizard/wizard_state.h"

// One file of a package.
struct PackFile {
    std::string name;
    Bytes contents;
    uint32_t flags = AllSystems;
    uint32_t options = 0;
    uint32_t destination = DestInstallDir;
    uint16_t role = 0;
    unsigned char method = MethodZlib;
    uint64_t writeTime = 0;  // with HasFileTimes: creation, access and write time
    std::string customFolder;
    uint32_t checksumDelta = 0;  // added to the true checksum (a damaged record)
    bool flipCodedByte = false;  // one byte of the coded stream inverted
    int sameStreamAs = -1;       // index of an earlier file whose stream this one shares
    Bytes coded;                 // when set, the stream as stored (method byte first)
};

inline Bytes PackRecord(const PackFile& f, uint32_t offset, uint32_t length, uint32_t checksum)
{
    Bytes r(FileRecordFixedSize, 0);
    Put16(r, FileRecordOffset::role, f.role);
    Put32(r, FileRecordOffset::flags, f.flags);
    Put32(r, FileRecordOffset::fileOptions, f.options);
    Put32(r, FileRecordOffset::destination, f.destination);
    Put32(r, FileRecordOffset::checksum, checksum);
    Put32(r, FileRecordOffset::size, uint32_t(f.contents.size()));
    Put32(r, FileRecordOffset::streamOffset, offset);
    Put32(r, FileRecordOffset::streamLength, length);
    if (f.flags & HasVersionInfo)
        r.resize(r.size() + VersionInfoSize, 0);
    if (f.flags & HasFileTimes)
        for (int i = 0; i < 3; ++i) {
            Append32(r, uint32_t(f.writeTime + i));
            Append32(r, uint32_t((f.writeTime + i) >> 32));
        }
    std::vector<std::string> strings(FileRecordStringCount);
    strings[StringName] = f.name;
    strings[StringCustomFolder] = f.customFolder;
    for (const auto& s : strings)
        AppendText(r, s);
    Put32(r, FileRecordOffset::recordSize, uint32_t(r.size()));
    return r;
}

// The messages of a French archive that the engine shows or reports.
inline TextsSpec EngineTexts()
{
    TextsSpec desc;
    std::vector<std::string> m(33);
    m[0] = "Installation";
    m[13] = "Voulez-vous vraiment quitter ?";
    m[15] = "Ce programme n'a pas termin\xe9 l'installation.";
    m[16] = "Impossible d'ouvrir le fichier:\n%s";
    m[18] = "Fichier corrompu ou illisible:\n%s";
    m[28] = "Veuillez ins\xe9rer le disque num\xe9ro %d.";
    m[31] = "Ce fichier contient des donn\xe9"
            "es invalides.";
    m[32] = "Le fichier %s est endommag\xe9. Continuer ?";
    desc.groups = {{7, m}};
    return desc;
}

// A package: the setup program and, when `programDataBytes` is set, a volume .D01 with the
// data beyond that many bytes.
struct Package {
    std::vector<PackFile> files;
    TextsSpec texts = EngineTexts();
    uint32_t programDataBytes = 0xFFFFFFFF;
    Bytes data;

    std::string Build(const std::string& name)
    {
        data.clear();
        Bytes list;
        Append32(list, uint32_t(files.size()));
        std::vector<std::pair<uint32_t, uint32_t>> streams;  // offset, length per file
        for (const PackFile& f : files) {
            bool stored = !(f.flags & (FolderOnly | BesideInstaller));
            uint32_t sum = RollingSum(0, f.contents.data(), uint32_t(f.contents.size()));
            if (f.sameStreamAs >= 0) {
                auto [offset, length] = streams[f.sameStreamAs];
                AppendBytes(list, PackRecord(f, offset, length, sum));
                streams.push_back({offset, length});
                continue;
            }
            Bytes unit = !stored            ? Bytes()
                         : !f.coded.empty() ? f.coded
                                            : CodedUnit(f.method, f.contents);
            if (f.flipCodedByte)
                unit[unit.size() / 2] ^= 0xFF;
            streams.push_back({uint32_t(data.size()), uint32_t(unit.size())});
            AppendBytes(list, PackRecord(f, uint32_t(data.size()), uint32_t(unit.size()),
                                         sum + f.checksumDelta));
            AppendBytes(data, unit);
        }
        SetupFile s;
        s.Block(KindSettingsBlock, SettingsRecord());
        s.Block(KindLanguageTextsBlock, LanguageTextsRecord(texts));
        s.Block(KindFileListBlock, list, Zlib);
        uint32_t first = programDataBytes < data.size() ? programDataBytes : uint32_t(data.size());
        s.FileData(first, Bytes(data.begin(), data.begin() + first));
        std::string path = s.Write(name);
        if (first < data.size()) {
            Bytes volume;
            Append32(volume, uint32_t(data.size() - first));
            volume.insert(volume.end(), data.begin() + first, data.end());
            WriteWholeFile(VolumePath(path, 1), volume);
        }
        return path;
    }
    static std::string VolumePath(const std::string& setup, int number)
    {
        std::string base = setup.substr(0, setup.rfind('.'));
        return base + (number < 10 ? ".D0" : ".D") + std::to_string(number);
    }
};

// Scripted answers to ShowMessage, and what was shown.
struct Dialogue {
    std::deque<int> answers;  // given in order; AnswerNo when none is left
    std::vector<std::string> texts;
    std::vector<unsigned> styles;
    void (*onShow)(const char* text) = nullptr;
};
inline Dialogue Talk;
inline int ScriptedAnswer(const char* text, unsigned style)
{
    Talk.texts.push_back(text);
    Talk.styles.push_back(style);
    if (Talk.onShow)
        Talk.onShow(text);
    if (Talk.answers.empty())
        return AnswerNo;
    int answer = Talk.answers.front();
    Talk.answers.pop_front();
    return answer;
}

// Reads the package at `setup` as the program file and readies the engine for an
// installation into `folder` as the running system (no wizard window).
inline void ReadyInstall(const std::string& setup, const std::string& folder)
{
    FreeInstallRecords();
    ASSERT_TRUE(ReadSetup(setup));
    Engine = EngineState();
    Wizard = WizardState();
    DetectSystem();
    Talk = Dialogue();
    // The engine reaches the user through the wizard, whose message box answers as scripted.
    ConnectWizard();
    ShowMessageBox = ScriptedAnswer;
    CopyText(InstallDir, PathBufferSize, (folder + "\\").c_str());
}

// A fresh empty folder for one test's installation.
inline std::string InstallFolder(const std::string& name)
{
    std::string folder = TestFolder("install") + "\\" + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

inline bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names in `folder` (one level) that match `pattern`.
inline std::vector<std::string> Matching(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Bytes that zlib cannot shrink much (so streams are long), reproducible.
inline Bytes NoisyBytes(size_t size, uint32_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = uint8_t(seed >> 16);
    }
    return b;
}

inline Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}
