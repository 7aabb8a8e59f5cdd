// ReadData and OpenNextVolume: a plain read for the archive at start-up; for the engine's
// data reader (DATA_READER_SOURCE) a read across the data volumes. Both kinds keep the
// user interface alive: every 4096 bytes delivered they pump messages, when 10 ms have
// passed since the last pump. A cancel handled during that pump closes the data reader
// (AbortInstall), and its next read fails.
#include <windows.h>

#include "core/read_data.h"

#include "core/archive.h"
#include "core/globals.h"
#include "core/shared.h"
#include "engine/filelist.h"
#include "engine/install.h"
#include "wizard/messages.h"
#include "wizard/text_format.h"
#include "wizard/wizard_state.h"

namespace {

constexpr int MessageDiskRequest = 28;
constexpr int MessageCancelQuestion = 13;

// The countdown still runs every 4096 bytes, but the pump itself runs only when
// PumpSpacing milliseconds have passed since the last one: under Wine each look at the
// message queue is a round trip to its server (about 90 us measured, several times the
// cost of reading and decoding 4096 bytes), so pumping at every count made the
// installation of a large product more than twice as slow. Every 10 ms keeps the window far more responsive than
// the eye can tell; the tick count is read without a system call.
void CountDelivered(uint32_t count)
{
    constexpr DWORD PumpSpacing = 10;
    static DWORD lastPump;
    DispatchCountdown -= static_cast<int32_t>(count);
    if (DispatchCountdown <= 0) {
        DispatchCountdown = DispatchInterval;
        DWORD now = GetTickCount();
        if (now - lastPump >= PumpSpacing) {
            lastPump = now;
            PumpMessages(false);
        }
    }
}

} // namespace

int ReadData(FileHandle source, void* destination, uint32_t count)
{
    if (source != DATA_READER_SOURCE) {
        if (ReadExact(source, destination, count))
            return 1;
        CountDelivered(count);
        return 0;
    }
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
        FormatText(request, sizeof request, GetText(TextGroupMessages, MessageDiskRequest),
                   nullptr, static_cast<int32_t>(VolumeNumber + 1));
        if (ShowMessage(request, StyleDiskRequest) == AnswerOk)
            continue;
        if (!AskThenNotify(MessageCancelQuestion, 0))
            continue;
        PageResult = ResultCancel;
        InstallState = StateCancelledAtDisk;
        InstallIncomplete = true;
        AbortInstall();
        return false;
    }
}
