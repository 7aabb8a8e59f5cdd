// Entry of the engine's Wine tests. COM is started for the shell folder look-ups. Started
// with "/B..." it is a relaunch copy run from RunOnce at a restart: it notes its command
// line in the temporary folder ("relance.txt") and ends.
#include <windows.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], "/B", 2) == 0) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        std::string mark = std::string(temp) + "relance.txt";
        HANDLE f = CreateFileA(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        const char* line = GetCommandLineA();
        DWORD done = 0;
        WriteFile(f, line, DWORD(std::strlen(line)), &done, nullptr);
        CloseHandle(f);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    OleInitialize(nullptr);
    int result = RUN_ALL_TESTS();
    OleUninitialize();
    return result;
}
