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

// A solid chunk as the packager writes one, made without an LZMA encoder: properties
// lc=0 lp=0 pb=0 with a 64 KiB dictionary, and a stream of literals only, coded by the range
// coder of the LZMA format (a real stream, which the installer's decoder reads as any other;
// it only finds no repetition). `damageAt`, when inside the data, inverts that data byte as
// it is coded (a chunk whose coded bytes were damaged in a way no decoder can see).
inline Bytes LiteralChunk(const Bytes& data, size_t damageAt = ~size_t(0))
{
    Bytes out = {0, 0, 0, 1, 0};  // properties, then the dictionary size 0x10000
    uint64_t low = 0;
    uint32_t range = 0xFFFFFFFF;
    unsigned char cache = 0;
    uint64_t cacheSize = 1;
    auto shiftLow = [&] {
        if (uint32_t(low) < 0xFF000000u || (low >> 32) != 0) {
            unsigned char temp = cache;
            do {
                out.push_back(static_cast<unsigned char>(temp + (low >> 32)));
                temp = 0xFF;
            } while (--cacheSize != 0);
            cache = static_cast<unsigned char>(uint32_t(low) >> 24);
        }
        ++cacheSize;
        low = uint64_t(uint32_t(low) << 8);
    };
    auto bit = [&](uint16_t& probability, unsigned value) {
        uint32_t bound = (range >> 11) * probability;
        if (value == 0) {
            range = bound;
            probability = uint16_t(probability + ((2048 - probability) >> 5));
        } else {
            low += bound;
            range -= bound;
            probability = uint16_t(probability - (probability >> 5));
        }
        while (range < (1u << 24)) {
            range <<= 8;
            shiftLow();
        }
    };
    uint16_t isMatch = 1024;
    std::vector<uint16_t> literal(0x300, 1024);
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned byte = data[i] ^ (i == damageAt ? 0xFF : 0);
        bit(isMatch, 0);
        unsigned symbol = 1;
        for (int b = 7; b >= 0; --b) {
            unsigned value = (byte >> b) & 1;
            bit(literal[symbol], value);
            symbol = (symbol << 1) | value;
        }
    }
    for (int i = 0; i < 5; ++i)
        shiftLow();
    return out;
}

// A package: the setup program and, when `programDataBytes` is set, a volume .D01 with the
// data beyond that many bytes. With `solid`, the first run of plain files (stored, no role,
// no shared stream, no stream of their own) is one solid chunk (ChunkListBlock) at the
// start of the data; `damageChunkAt` damages its data as LiteralChunk says.
struct Package {
    std::vector<PackFile> files;
    TextsSpec texts = EngineTexts();
    uint32_t programDataBytes = 0xFFFFFFFF;
    bool solid = false;
    size_t damageChunkAt = ~size_t(0);
    Bytes data;

    std::string Build(const std::string& name)
    {
        data.clear();
        Bytes list;
        Append32(list, uint32_t(files.size()));
        std::vector<std::pair<uint32_t, uint32_t>> streams;  // offset, length per file
        size_t members = 0;
        Bytes chunks;
        if (solid) {
            Bytes whole;
            while (members < files.size()) {
                const PackFile& f = files[members];
                if ((f.flags & (FolderOnly | BesideInstaller)) || f.role || f.sameStreamAs >= 0 ||
                    !f.coded.empty())
                    break;
                whole.insert(whole.end(), f.contents.begin(), f.contents.end());
                ++members;
            }
            data = LiteralChunk(whole, damageChunkAt);
            Append32(chunks, ChunkListSignature);
            Append16(chunks, ChunkListVersion);
            Append16(chunks, 0);
            Append32(chunks, 1);
            for (uint32_t v :
                 {0u, uint32_t(members), 0u, uint32_t(data.size()), uint32_t(whole.size())})
                Append32(chunks, v);
            Append32(chunks, ChunkLzma);
        }
        for (const PackFile& f : files) {
            bool stored = !(f.flags & (FolderOnly | BesideInstaller));
            uint32_t sum = RollingSum(0, f.contents.data(), uint32_t(f.contents.size()));
            if (streams.size() < members) {
                streams.push_back({0, uint32_t(data.size())});
                AppendBytes(list, PackRecord(f, 0, uint32_t(data.size()), sum + f.checksumDelta));
                continue;
            }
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
        if (solid)
            s.Block(KindChunkListBlock, chunks, Zlib);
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
