// ReadData: a plain read for the archive at start-up, the engine's data reader for
// DATA_READER_SOURCE, and the message pump every DispatchInterval bytes delivered, when
// 10 ms have passed since the last pump.
#include <windows.h>

#include "core/read_data.h"

#include "base/shared.h"
#include "core/user_interface.h"

int (*DataReaderRead)(void* destination, uint32_t count);

// The countdown still runs every 4096 bytes, but the pump itself runs only when
// PumpSpacing milliseconds have passed since the last one: under Wine each look at the
// message queue is a round trip to its server (about 90 us measured, several times the
// cost of reading and decoding 4096 bytes), so pumping at every count made the
// installation of a large product more than twice as slow. Every 10 ms keeps the window
// far more responsive than the eye can tell; the tick count is read without a system call.
void CountDelivered(uint32_t count)
{
    DispatchCountdown -= static_cast<int32_t>(count);
    if (DispatchCountdown <= 0) {
        DispatchCountdown = DispatchInterval;
        DWORD now = GetTickCount();
        if (now - LastPumpTick >= PumpSpacing) {
            LastPumpTick = now;
            UiPumpMessages(false);
        }
    }
}

int ReadData(FileHandle source, void* destination, uint32_t count)
{
    if (source == DATA_READER_SOURCE)
        return DataReaderRead ? DataReaderRead(destination, count) : 1;
    if (ReadExact(source, destination, count))
        return 1;
    CountDelivered(count);
    return 0;
}
