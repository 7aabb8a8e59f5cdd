// The archive reader over the program file: finding the magic, walking the block headers,
// reading and decoding payloads, and handing each record to the reading rules
// (archive_state.cpp). Every length from a header is checked against the file before it
// is used, so a damaged or cut file ends the walk instead of reading elsewhere.
#include <windows.h>

#include <cstring>

#include "core/archive.h"
#include "core/decode.h"
#include "core/globals.h"

namespace {

int DefaultShowMessage(const char* text, unsigned style)
{
    HWND owner = WizardFrame ? WizardFrame : MainWindow;
    return MessageBoxA(owner, text, GetText(TextGroupMessages, MessageTitle), style);
}

// Reads up to `count` bytes; the number read (0 on failure).
uint32_t ReadUpTo(FileHandle file, void* buffer, uint32_t count)
{
    DWORD done = 0;
    if (!ReadFile(file, buffer, count, &done, nullptr))
        return 0;
    return done;
}

} // namespace

int (*ReaderShowMessage)(const char* text, unsigned style) = DefaultShowMessage;

bool FindArchiveStart(FileHandle file)
{
    if (!Archive.searchBuffer &&
        !AllocateRetry(ArchiveSearchLength + ArchiveSearchSkip, &Archive.searchBuffer))
        return false;
    uint32_t size = FileSize(file);
    if (size == INVALID_FILE_SIZE || SeekStart(file, ArchiveSearchStart) == INVALID_SET_FILE_POINTER)
        return false;
    uint32_t want = size < ArchiveSearchLength ? size : ArchiveSearchLength;
    uint32_t got = ReadUpTo(file, Archive.searchBuffer, want);
    unsigned char magic[MagicSize];
    ComposeArchiveMagic(magic);
    for (uint32_t p = ArchiveSearchSkip; p + MagicSize <= got; ++p) {
        if (Archive.searchBuffer[p] == magic[0] &&
            std::memcmp(Archive.searchBuffer + p, magic, MagicSize) == 0) {
            ArchiveStart = ArchiveSearchStart + p + MagicSize;
            return true;
        }
    }
    return false;
}

int ReadBlock(FileHandle file, const unsigned char* header, unsigned char** record,
              uint32_t* size)
{
    *record = nullptr;
    uint32_t length = GetU32(header + BlockHeaderOffset::length);
    bool coded = (GetU16(header + BlockHeaderOffset::flags) & BlockCoded) != 0;
    uint32_t recordSize = length;
    if (coded) {
        // A decoded size and at least the method byte; a shorter payload would make the
        // decoder read past the block.
        if (length < CodedPayloadHeaderSize)
            return RecordDamaged;
        unsigned char field[4];
        if (ReadExact(file, field, 4))
            return 1;
        recordSize = GetU32(field);
    }
    if (size)
        *size = recordSize;
    unsigned char* data = nullptr;
    // A coded record starts zeroed, so a stream shorter than announced leaves zeros.
    bool allocated = coded ? AllocateZeroed(recordSize, &data) : AllocateRetry(recordSize, &data);
    if (!allocated)
        return 5;
    if (!coded) {
        if (ReadExact(file, data, length)) {
            FreeAndClear(&data);
            return 1;
        }
    } else if (DecodeToMemory(data, file, recordSize, length - 4) != DecodeOk) {
        FreeAndClear(&data);
        return RecordDamaged;
    }
    *record = data;
    return 0;
}

bool ReadArchive()
{
    CopyText(DataFilePath, PathBufferSize, ProgramPath);
    FileHandle file = OpenExisting(DataFilePath, OpenRead);
    if (file == NO_FILE)
        return false;
    if (!FindArchiveStart(file)) {
        CloseFile(file);
        return false;
    }
    uint64_t fileSize = FileSize(file);
    ReaderState state;
    StartReading(&state, PostRestartLanguage != 0, GetSystemMetrics(SM_CXSCREEN),
                 GetSystemMetrics(SM_CYSCREEN));
    state.initialDestination = InitialDestination;

    int code = 0;
    uint32_t position = ArchiveStart;
    bool atEnd = false;
    if (SeekStart(file, position) == INVALID_SET_FILE_POINTER)
        code = 1;
    while (!code && !atEnd) {
        unsigned char header[BlockHeaderSize];
        if (ReadExact(file, header, BlockHeaderSize)) {
            code = 1;
            break;
        }
        position += BlockHeaderSize;
        uint16_t kind = GetU16(header + BlockHeaderOffset::kind);
        uint32_t length = GetU32(header + BlockHeaderOffset::length);
        BlockAction action = ActionForBlock(&state, kind, length);
        if (length == 0 && kind != KindFileDataBlock)
            continue;
        uint64_t end = uint64_t(position) + length;
        if (action != ReadFileData && end > fileSize) {
            code = 1;   // the payload is not all there
            break;
        }
        switch (action) {
        case SkipBlock:
            break;
        case ReadRecord: {
            unsigned char* record;
            uint32_t size;
            code = ReadBlock(file, header, &record, &size);
            if (!code)
                code = AcceptRecord(&state, kind, record, size);
            break;
        }
        case ReadPreview: {
            unsigned char bytes[PreviewBlockSize];
            if (ReadExact(file, bytes, PreviewBlockSize))
                code = 1;
            else
                AcceptPreview(&state, bytes);
            break;
        }
        case ReadFileData: {
            unsigned char field[FileDataSizeFieldSize];
            if (ReadExact(file, field, FileDataSizeFieldSize))
                code = 1;
            else
                AcceptFileData(&state, position, GetU32(field), fileSize);
            atEnd = true;
            break;
        }
        case RefuseBlock:
            code = RecordDamaged;
            break;
        }
        if (!code && !atEnd) {
            position = uint32_t(end);
            if (SeekStart(file, position) == INVALID_SET_FILE_POINTER)
                code = 1;
        }
    }
    CloseFile(file);
    if (code) {
        FreeArchive();
        return false;
    }
    int finish = FinishReading(&state);
    if (finish == RecordOk)
        return true;
    if (finish == ArchiveIncomplete) {
        const char* text = GetText(TextGroupMessages, MessageInvalidData);
        if (*text)
            ReaderShowMessage(text, MB_ICONINFORMATION);
    }
    FreeArchive();
    return false;
}
