// ReadFromVolumes and OpenNextVolume: the read across the data volumes, with the disk
// request of a run from a temporary copy. A cancel handled during a message pump closes
// the data reader (AbortInstall), and its next read fails.
#include <windows.h>

#include "engine/data_reader.h"

#include "archive/filelist.h"
#include "core/failures.h"
#include "core/archive.h"
#include "core/globals.h"
#include "core/read_data.h"
#include "base/shared.h"
#include "core/text_format.h"
#include "core/user_interface.h"
#include "engine/install.h"
#include "engine/target.h"

namespace {

// The chunk being read: its entry's index + 1 (0: none), and the next member it delivers,
// by index, record and offset in the decoded chunk.
ChunkDecoder Chunk;
uint32_t ChunkNumber;
uint32_t NextMember;
const unsigned char* NextMemberRecord;

}  // namespace

int ReadFromVolumes(void* destination, uint32_t count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    while (count) {
        if (!DataVolume)
            return 1;
        uint32_t piece = count <= VolumeBytesLeft ? count : VolumeBytesLeft;
        if (piece) {
            if (ReadExact(DataVolume, out, piece))
                return 1;
            VolumeBytesLeft -= piece;
            out += piece;
            count -= piece;
            CountDelivered(piece);
        }
        if (count) {
            VolumeBytesLeft = 0;
            if (!OpenNextVolume())
                return 1;
        }
    }
    return 0;
}

bool OpenNextVolume()
{
    CloseFile(DataVolume);
    DataVolume = nullptr;
    ++VolumeNumber;
    EarlierVolumesSize += VolumeLength;
    VolumeLength = VolumeBytesLeft = 0;
    char name[PathBufferSize];
    if (!MakeVolumeName(name, sizeof name, DataFilePath, VolumeNumber))
        return false;
    for (;;) {
        // The directory look-up first: a changed disk is read afresh before the open.
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(name, &found);
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        FileHandle volume = OpenExisting(name, OpenRead);
        if (volume != NO_FILE) {
            unsigned char field[VolumeSizeFieldSize];
            if (ReadExact(volume, field, VolumeSizeFieldSize)) {
                // Too short for its length word: counts as missing, without a prompt that
                // could only repeat the same failure.
                CloseFile(volume);
                return false;
            }
            DataVolume = volume;
            VolumeLength = VolumeBytesLeft = GetU32(field);
            return true;
        }
        if (!DeleteSelfAtRestart)
            return false;
        char request[MessageBufferSize];
        FormatText(request, sizeof request, GetText(TextGroupMessages, MessageDiskRequest), nullptr,
                   static_cast<int32_t>(VolumeNumber + 1));
        if (UiShowMessage(request, StyleDiskRequest) == AnswerOk)
            continue;
        if (!UiAskThenNotify(MessageCancelQuestion, 0))
            continue;
        UiCancel();
        InstallState = StateCancelledAtDisk;
        InstallIncomplete = true;
        AbortInstall();
        return false;
    }
}

void CloseChunkReader()
{
    ChunkClose(&Chunk);
    ChunkNumber = 0;
}

int DecodeChunkMember(const ChunkView& chunk, uint32_t index, const unsigned char* record,
                      FileHandle output, uint32_t* count, uint32_t* checksum)
{
    if (ChunkNumber != chunk.index + 1 || index < NextMember) {
        CloseChunkReader();
        int seek = SeekStream(chunk.streamOffset);
        if (seek)
            return -seek;
        ChunkNumber = chunk.index + 1;
        NextMember = chunk.firstRecord;
        NextMemberRecord = FileRecords;
        for (uint32_t i = 0; i < chunk.firstRecord; ++i)
            NextMemberRecord = NextFileRecord(NextMemberRecord);
        int open = OpenChunkFrom(&Chunk, DATA_READER_SOURCE, chunk);
        if (open)
            return open;
    }
    // The members before this one that were not written: decoded and dropped.
    while (NextMember < index) {
        int skipped = ChunkToFile(&Chunk, GetU32(NextMemberRecord + FileRecordOffset::size),
                                  nullptr, nullptr, nullptr);
        if (skipped)
            return skipped;
        ++NextMember;
        NextMemberRecord = NextFileRecord(NextMemberRecord);
    }
    ++NextMember;
    NextMemberRecord = NextFileRecord(NextMemberRecord);
    return ChunkToFile(&Chunk, GetU32(record + FileRecordOffset::size), output, count, checksum);
}
