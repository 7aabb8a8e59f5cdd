// The installation log over one file handle. Lines are written unbuffered: the system
// keeps what was written even when the process dies right after.
#include <windows.h>

#include "core/log.h"
#include "base/shared.h"
#include "core/text_format.h"

namespace {

HANDLE LogFile = INVALID_HANDLE_VALUE;
constexpr uint32_t LogLineSize = 1024;

}  // namespace

bool OpenLog(const char* path)
{
    CloseLog();
    LogFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return LogFile != INVALID_HANDLE_VALUE;
}

void CloseLog()
{
    if (LogFile != INVALID_HANDLE_VALUE)
        CloseHandle(LogFile);
    LogFile = INVALID_HANDLE_VALUE;
}

bool LogIsOpen()
{
    return LogFile != INVALID_HANDLE_VALUE;
}

void LogLine(const char* format, const char* text, int32_t number)
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    char line[LogLineSize];
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The numbers are bounded: the prefix is always "yyyy-mm-dd hh:mm:ss.mmm  ".
    int used = wsprintfA(line, "%04u-%02u-%02u %02u:%02u:%02u.%03u  ", now.wYear, now.wMonth,
                         now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    FormatText(line + used, LogLineSize - 2 - used, format, text, number);
    // One event, one line: the archive's messages may hold line breaks.
    for (char* c = line; *c; ++c)
        if (*c == '\r' || *c == '\n')
            *c = ' ';
    AppendText(line, LogLineSize, "\r\n");
    DWORD written;
    WriteFile(LogFile, line, TextLength(line), &written, nullptr);
}
