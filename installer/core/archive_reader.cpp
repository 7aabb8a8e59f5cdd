// The archive reader over the program file: the file as a source for the archive
// library's block walk (archive/archive_walk.h), the search for the magic, and message
// 7.31 when the file data is missing.
#include <windows.h>

#include "core/failures.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/read_data.h"
#include "core/user_interface.h"

namespace {

// The program file as an archive source: plain reads for the search, the headers and the
// stored records; the decoder's reads go through ReadData, as they always do.
int ReadFileSource(void* context, void* buffer, uint32_t count)
{
    return ReadExact(static_cast<FileHandle>(context), buffer, count);
}

int ReadCodedFileSource(void* context, void* buffer, uint32_t count)
{
    return ReadData(static_cast<FileHandle>(context), buffer, count);
}

int SeekFileSource(void* context, uint32_t position)
{
    return SeekStart(static_cast<FileHandle>(context), position) == INVALID_SET_FILE_POINTER;
}

}  // namespace

void OpenFileSource(ArchiveSource* source, FileHandle file)
{
    source->read = ReadFileSource;
    source->readCoded = ReadCodedFileSource;
    source->seek = SeekFileSource;
    source->context = file;
    uint32_t size = FileSize(file);
    source->size = size == INVALID_FILE_SIZE ? 0 : size;
}

bool FindArchiveStart(FileHandle file)
{
    if (!Archive.searchBuffer &&
        !AllocateRetry(ArchiveSearchLength + ArchiveSearchSkip, &Archive.searchBuffer))
        return false;
    ArchiveSource source;
    OpenFileSource(&source, file);
    return FindArchiveMagic(&source, Archive.searchBuffer, &ArchiveStart);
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
    ArchiveSource source;
    OpenFileSource(&source, file);
    int code =
        LoadArchive(&source, ArchiveStart, PostRestartLanguage != 0, GetSystemMetrics(SM_CXSCREEN),
                    GetSystemMetrics(SM_CYSCREEN), InitialDestination);
    CloseFile(file);
    if (code == RecordOk)
        return true;
    if (code == ArchiveIncomplete) {
        const char* text = GetText(TextGroupMessages, MessageInvalidData);
        if (*text)
            UiShowMessage(text, StyleNotice);
    }
    FreeArchive();
    return false;
}
