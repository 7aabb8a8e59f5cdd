// A program for the run-after tests: appends its command line and its current folder to
// the file named by its first argument, after a short pause (so that a caller that waits
// can be told from one that does not).
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    Sleep(300);
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    FILE* out = std::fopen(argv[1], "ab");
    if (!out)
        return 2;
    std::fprintf(out, "%s|%s\n", GetCommandLineA(), folder);
    std::fclose(out);
    return 0;
}
