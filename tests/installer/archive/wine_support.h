// Support for the reader's tests under Wine: setup files written to a temporary folder
// (a stub part, the magic, blocks, file data), reading them through ReadArchive, and a
// capture of the messages the reader shows.
#pragma once

#include <windows.h>

#include <string>

#include "codec_helpers.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/user_interface.h"
#include "test_records.h"
#include "whole_file.h"

// A folder of its own under the temporary folder, emptied of nothing: each test program
// run has a fresh prefix.
inline std::string TestFolder(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string path = std::string(temp) + "archive_tests";
    CreateDirectoryA(path.c_str(), nullptr);
    path += "\\" + name;
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

// Coding of a block payload: stored, zlib, bzip2, or a method byte the reader rejects.
enum Coding { Stored = 0, Zlib = 1, Bzip2 = 2, Method3 = 3 };

// A program file with its archive, built block by block.
struct SetupFile {
    Bytes bytes;
    size_t fileDataStart = 0;

    explicit SetupFile(size_t stubSize = 4096)
    {
        bytes.assign(stubSize, 0x90);
        unsigned char magic[MagicSize];
        ComposeArchiveMagic(magic);
        bytes.insert(bytes.end(), magic, magic + MagicSize);
    }
    void Header(uint16_t kind, uint16_t flags, uint32_t length)
    {
        Append16(bytes, kind);
        Append16(bytes, flags);
        Append32(bytes, length);
    }
    void Block(uint16_t kind, const Bytes& record, Coding coding = Stored)
    {
        if (coding == Stored) {
            Header(kind, 0, uint32_t(record.size()));
            AppendBytes(bytes, record);
            return;
        }
        Bytes payload;
        Append32(payload, uint32_t(record.size()));
        AppendBytes(payload, CodedUnit(uint8_t(coding), record));
        Header(kind, BlockCoded, uint32_t(payload.size()));
        AppendBytes(bytes, payload);
    }
    // The usual head of an archive: settings and one language with a file list.
    void Basics(const TextsSpec& texts = TextsSpec())
    {
        Block(KindSettingsBlock, SettingsRecord());
        Block(KindLanguageTextsBlock, LanguageTextsRecord(texts));
        Block(KindFileListBlock, FileList({FileSpec{}}));
    }
    void FileData(uint32_t announced, const Bytes& data, uint32_t headerLength = 0)
    {
        Header(KindFileDataBlock, 0, headerLength);
        Append32(bytes, announced);
        fileDataStart = bytes.size();
        AppendBytes(bytes, data);
    }
    std::string Write(const std::string& name) const
    {
        std::string path = TestFolder("setups") + "\\" + name;
        WriteWholeFile(path, bytes);
        return path;
    }
};

// Messages the reader showed.
struct ShownMessages {
    int count = 0;
    std::string text;
    unsigned style = 0;
};
inline ShownMessages Shown;
inline int CaptureMessage(const char* text, unsigned style)
{
    ++Shown.count;
    Shown.text = text;
    Shown.style = style;
    return IDOK;
}

// Resets the program state and reads the archive of `path` as the program file.
inline bool ReadSetup(const std::string& path, int postRestartLanguage = 0)
{
    FreeArchive();
    ResetGlobals();
    Shown = ShownMessages();
    UserInterface.showMessage = CaptureMessage;
    PostRestartLanguage = postRestartLanguage;
    CopyText(ProgramPath, PathBufferSize, path.c_str());
    return ReadArchive();
}

// The texts of a language whose message 7.31 is set, and its title 7.0.
inline TextsSpec TextsWithMessages(const std::string& title = "Installation")
{
    TextsSpec desc;
    std::vector<std::string> messages(32);
    messages[0] = title;
    messages[31] = "Ce fichier contient des donn\xe9"
                   "es invalides.";
    desc.groups = {{7, messages}};
    return desc;
}
