// Processes: starting a program with a command line, waiting for it within a timeout,
// reading its exit code, ending it; and the paths a test needs to find programs.
#include "robot.h"

#include <utility>

namespace robot {

Process::Process(Process&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), pid_(std::exchange(other.pid_, 0)),
      error_(std::exchange(other.error_, 0))
{
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        Close();
        process_ = std::exchange(other.process_, nullptr);
        pid_ = std::exchange(other.pid_, 0);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

Process::~Process()
{
    Close();
}

// A test that fails half-way must not leave its program running into the next test.
void Process::Close()
{
    if (!process_)
        return;
    if (Running())
        Kill();
    CloseHandle(process_);
    process_ = nullptr;
}

Process Process::Start(const std::string& commandLine, const char* workDir)
{
    Process p;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;  // CreateProcessA may write into the command line
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, workDir, &si,
                        &pi)) {
        p.error_ = GetLastError();
        return p;
    }
    CloseHandle(pi.hThread);
    p.process_ = pi.hProcess;
    p.pid_ = pi.dwProcessId;
    return p;
}

bool Process::Running() const
{
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool Process::Wait(DWORD timeout)
{
    if (!process_)
        return false;
    // Polled rather than one long wait, so that this thread's messages keep flowing.
    return WaitUntil([&] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }, timeout);
}

bool Process::WaitIdle(DWORD timeout)
{
    return process_ && WaitForInputIdle(process_, Scaled(timeout)) == 0;
}

std::optional<DWORD> Process::ExitCode() const
{
    DWORD code = 0;
    if (!process_ || Running() || !GetExitCodeProcess(process_, &code))
        return std::nullopt;
    return code;
}

bool Process::Kill(UINT code)
{
    if (!process_)
        return false;
    if (!Running())
        return true;
    TerminateProcess(process_, code);
    return WaitForSingleObject(process_, Scaled(kDefaultTimeout)) == WAIT_OBJECT_0;
}

void Process::Detach()
{
    if (process_)
        CloseHandle(process_);
    process_ = nullptr;
    pid_ = 0;
}

// Quoting as the C runtime parses it: backslashes are literal except before a quote, where
// they are doubled, and the quote itself is escaped.
std::string QuoteArg(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + '"';
}

std::string SelfPath()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

std::string BinFile(const std::string& name)
{
    char bin[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA("RAV_BIN", bin, sizeof bin);
    std::string folder;
    if (n > 0 && n < sizeof bin) {
        folder = bin;
    } else {
        folder = SelfPath();
        folder.erase(folder.find_last_of("\\/") == std::string::npos ? 0
                                                                     : folder.find_last_of("\\/"));
    }
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder + name;
}

bool SimulateRestart(DWORD timeout)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    Process boot = Process::Start(QuoteArg(std::string(system) + "\\wineboot.exe") + " -r");
    return boot.ok() && boot.Wait(timeout);
}

}  // namespace robot
