// The benchmark's plain writer (scripts/bench.sh): the least a program must do to put a list
// of files on disk with the Win32 calls, as a yardstick for the installation of the same
// files. It makes the folders of the list once, then for each file reads it whole from the
// source folder, creates its copy new, writes it, gives it the source's times, flushes it
// when asked, and closes it. The flush is one of:
//   0  none;
//   1  each file on its own, before it is closed;
//   g  the installation's policy: a file of at most 256 KB stays open and is flushed with the
//      next ones, 64 files or 4 MB together, from up to 8 threads at once, then they are
//      closed; a larger one is flushed on its own.
// One line of figures:
//   "[ writer   ] flush=<0|1|g> files=<n> bytes=<n> seconds=<s>"
//   plain_writer <source folder> <list file> <target folder> <flush 0|1|g>
// The list holds one path a line, relative to both folders, "/" or "\" between folders.
// Exit status 0 when every file was written.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

double Seconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

bool ReadList(const char* path, std::vector<std::string>* names)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        for (char& c : name)
            if (c == '/')
                c = '\\';
        if (!name.empty())
            names->push_back(name);
    }
    std::fclose(f);
    return true;
}

// Every folder of the list's paths, parents before children, each once.
std::vector<std::string> Folders(const std::vector<std::string>& names)
{
    std::set<std::string> seen;
    std::vector<std::string> folders;
    for (const std::string& name : names)
        for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
            if (seen.insert(name.substr(0, at)).second)
                folders.push_back(name.substr(0, at));
    return folders;
}

// The files that wait for their flush (flush g).
struct Group {
    std::vector<HANDLE> files;
    unsigned long bytes = 0;
    LONG next = 0;
    LONG failed = 0;

    static DWORD WINAPI FlushSome(void* context)
    {
        Group* g = static_cast<Group*>(context);
        for (LONG i; (i = InterlockedIncrement(&g->next) - 1) < LONG(g->files.size());)
            if (!FlushFileBuffers(g->files[i]))
                InterlockedExchange(&g->failed, 1);
        return 0;
    }

    bool Flush()
    {
        next = failed = 0;
        std::vector<HANDLE> threads;
        while (threads.size() < 7 && threads.size() + 1 < files.size()) {
            HANDLE t = CreateThread(nullptr, 0x10000, FlushSome, this,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
            if (!t)
                break;
            threads.push_back(t);
        }
        FlushSome(this);
        for (HANDLE t : threads) {
            WaitForSingleObject(t, INFINITE);
            CloseHandle(t);
        }
        for (HANDLE f : files)
            CloseHandle(f);
        files.clear();
        bytes = 0;
        return !failed;
    }
};

bool CopyOne(const std::string& source, const std::string& target, char flush, Group* group,
             std::vector<char>* buffer, unsigned long long* bytes)
{
    HANDLE in = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = GetFileSize(in, nullptr);
    FILETIME times[3];
    bool ok = size != INVALID_FILE_SIZE && GetFileTime(in, &times[0], &times[1], &times[2]);
    if (ok && buffer->size() < size + 1)
        buffer->resize(size + 1);
    DWORD got = 0;
    ok = ok && ReadFile(in, buffer->data(), size, &got, nullptr) && got == size;
    CloseHandle(in);
    if (!ok)
        return false;
    HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    ok = WriteFile(out, buffer->data(), size, &put, nullptr) && put == size &&
         SetFileTime(out, &times[0], &times[1], &times[2]);
    *bytes += size;
    if (ok && flush == 'g' && size <= (256u << 10)) {
        group->files.push_back(out);
        group->bytes += size;
        if (group->files.size() < 64 && group->bytes < (4u << 20))
            return true;
        return group->Flush();
    }
    if (ok && flush != '0')
        ok = FlushFileBuffers(out) != 0;
    CloseHandle(out);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: plain_writer <source folder> <list> <target folder> <flush>\n");
        return 2;
    }
    std::string source = argv[1], target = argv[3];
    char flush = argv[4][0];
    if (std::strlen(argv[4]) != 1 || !std::strchr("01g", flush)) {
        std::fprintf(stderr, "the flush is 0, 1 or g, not %s\n", argv[4]);
        return 2;
    }
    std::vector<std::string> names;
    if (!ReadList(argv[2], &names)) {
        std::fprintf(stderr, "cannot read the list %s\n", argv[2]);
        return 1;
    }
    std::vector<char> buffer;
    unsigned long long bytes = 0;
    unsigned failed = 0;
    double start = Seconds();
    CreateDirectoryA(target.c_str(), nullptr);
    for (const std::string& folder : Folders(names))
        CreateDirectoryA((target + "\\" + folder).c_str(), nullptr);
    Group group;
    for (const std::string& name : names)
        if (!CopyOne(source + "\\" + name, target + "\\" + name, flush, &group, &buffer, &bytes))
            ++failed;
    if (!group.Flush())
        ++failed;
    double seconds = Seconds() - start;
    std::printf("[ writer   ] flush=%c files=%u bytes=%llu seconds=%.3f failed=%u\n", flush,
                unsigned(names.size()), bytes, seconds, failed);
    std::fflush(stdout);
    return failed ? 1 : 0;
}
