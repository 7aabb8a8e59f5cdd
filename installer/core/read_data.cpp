// ReadData: a plain read for the archive at start-up, the engine's data reader for
// DATA_READER_SOURCE, and the message pump every DispatchInterval bytes delivered.
#include "core/read_data.h"

#include "core/shared.h"
#include "core/user_interface.h"

int (*DataReaderRead)(void* destination, uint32_t count);

void CountDelivered(uint32_t count)
{
    DispatchCountdown -= static_cast<int32_t>(count);
    if (DispatchCountdown <= 0) {
        DispatchCountdown = DispatchInterval;
        UiPumpMessages(false);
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
