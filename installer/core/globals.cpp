// The program-wide state declared in globals.h, and the system detection table that turns
// a version query into OsMask.
#include "core/globals.h"

ProgramBuffers Buffers;
ProgramState Program;
uint32_t LastPumpTick;
uint32_t PumpSpacing = DefaultPumpSpacing;

uint32_t OsMaskFromVersion(bool queried, uint32_t platform, uint32_t major, uint32_t minor)
{
    if (!queried)
        return OnWindows95;
    if (platform == 1) {
        if (major < 4 || (major == 4 && minor == 0))
            return OnWindows95;
        if (major == 4 && minor < 90)
            return OnWindows98;
        return OnWindowsMe;
    }
    if (platform == 2) {
        if (major <= 4)
            return OnWindowsNt4;
        return minor == 0 ? OnWindows2000 : OnWindowsXp;
    }
    return OnWindows95;
}
