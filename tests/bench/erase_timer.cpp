// The benchmark's erase (scripts/bench.sh): starts Ravelin.exe's secure erase of one file
// ("/e /f <file>"), answers its confirmation with Yes, and prints how long the erase took,
// from the answer to the end of the program, on one line: "erase_s=<seconds> exit=<code>".
// Exit status 0 when the program ended in time and the file is gone.
#include <windows.h>

#include <cstdio>
#include <string>

#include "robot.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: erase_timer <file>\n");
        return 2;
    }
    const std::string file = argv[1];
    auto program = robot::Process::Start(robot::QuoteArg(robot::BinFile("Ravelin.exe")) +
                                         " /e /f " + robot::QuoteArg(file));
    if (!program.ok()) {
        std::fprintf(stderr, "Ravelin.exe did not start (error %lu)\n", program.error());
        return 1;
    }
    HWND box = robot::FindMessageBox(program.id(), 30000);
    if (!box) {
        std::fprintf(stderr, "no confirmation box\n");
        return 1;
    }
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    robot::PressMessageBoxButton(box, IDYES);
    bool ended = program.Wait(600000);
    QueryPerformanceCounter(&end);
    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    DWORD code = program.ExitCode().value_or(STILL_ACTIVE);
    std::printf("erase_s=%.3f exit=%lu\n", seconds, code);
    bool gone = GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!gone)
        std::fprintf(stderr, "the file is still there\n");
    return ended && gone ? 0 : 1;
}
