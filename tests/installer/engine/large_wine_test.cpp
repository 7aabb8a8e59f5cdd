// A large package (LargeSize bytes, half noise that zlib cannot shrink, half text that it
// shrinks a lot) installed through RunInstall: the files arrive whole, the message loop
// keeps running during the extraction (the longest gap between two dispatches of a 10 ms
// timer is measured), and the extraction rate is compared with a plain decode of the same
// streams in memory. Both rates and the gap are printed. The same measure serves the
// benchmark (scripts/bench.sh) on a setup program that the packager built from a reference
// payload, named by RAV_BENCH_SETUP; without it that test is skipped. With RAV_BENCH_SOURCE
// (the payload's folder) and RAV_BENCH_LIST (its files' paths), the bench's plain writer
// (plain_writer.exe beside this program) first copies the same files into folders of this
// prefix, without a flush, with a flush of each file, and with the installation's flush of
// small files in groups, and prints its own figures.
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/decode.h"
#include "archive/filelist.h"
#include "engine/install.h"
#include "engine_support.h"
#include "wizard/progress.h"

namespace {

constexpr size_t LargeSize = 200u << 20;

double Seconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

double LastTick = 0, LongestGap = 0;
int Ticks = 0;
uint32_t ProgressAtGap = 0;  // the progress when the longest gap ended: where it was
void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    double now = Seconds();
    if (Ticks++ && now - LastTick > LongestGap) {
        LongestGap = now - LastTick;
        ProgressAtGap = LastProgress;
    }
    LastTick = now;
}

// Text that zlib shrinks well but not to nothing: numbered lines.
Bytes LinesBytes(size_t size)
{
    Bytes b;
    b.reserve(size + 64);
    char line[64];
    for (unsigned n = 0; b.size() < size; ++n) {
        int length = std::snprintf(line, sizeof line,
                                   "ligne %u : donn\xe9"
                                   "es de test\r\n",
                                   n);
        b.insert(b.end(), line, line + length);
    }
    b.resize(size);
    return b;
}

double MegabytesPerSecond(size_t bytes, double seconds)
{
    return double(bytes) / (1 << 20) / seconds;
}

// RunInstall of the ready package under a 10 ms timer; its seconds.
double TimedInstall()
{
    LastTick = LongestGap = 0;
    Ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, OnTick);
    double start = Seconds();
    RunInstall();
    double elapsed = Seconds() - start;
    KillTimer(nullptr, timer);
    return elapsed;
}

struct MemoryStream {
    const unsigned char* at;
    size_t left;
};

int ReadMemory(void* context, void* buffer, uint32_t count)
{
    MemoryStream* m = static_cast<MemoryStream*>(context);
    if (count > m->left)
        return 1;
    std::memcpy(buffer, m->at, count);
    m->at += count;
    m->left -= count;
    return 0;
}

TEST(Large, BigPackageInstallsWithoutStallingTheMessageLoop)
{
    Package p;
    p.files = {{"bruit.bin", NoisyBytes(LargeSize / 2, 11)},
               {"texte.txt", LinesBytes(LargeSize / 2)}};
    for (PackFile& f : p.files) {
        f.coded = Bytes{MethodZlib};
        AppendBytes(f.coded, ZlibStream(f.contents, 1));
    }
    std::string folder = InstallFolder("big");
    std::string setup = p.Build("big.exe");
    p.data = Bytes();

    // The plain decode of the same streams, into memory made and touched beforehand (only
    // the decoding is timed, as the installation reuses its small buffers).
    Bytes out(LargeSize / 2, 1);
    double start = Seconds();
    for (const PackFile& f : p.files) {
        uLongf size = uLongf(out.size());
        ASSERT_EQ(uncompress(out.data(), &size, f.coded.data() + 1, uLong(f.coded.size() - 1)),
                  Z_OK);
        ASSERT_EQ(size, f.contents.size());
    }
    double decodeRate = MegabytesPerSecond(LargeSize, Seconds() - start);
    out = Bytes();

    ReadyInstall(setup, folder);
    double elapsed = TimedInstall();
    double installRate = MegabytesPerSecond(LargeSize, elapsed);
    std::printf("[ large    ] %u MB in %.1f s: install %.1f MB/s, plain decode %.1f MB/s, "
                "%d timer ticks, longest gap %.0f ms (at %u %%)\n",
                unsigned(LargeSize >> 20), elapsed, installRate, decodeRate, Ticks,
                LongestGap * 1000, unsigned(ProgressAtGap));

    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    EXPECT_GT(Ticks, int(elapsed * 10));  // at least one in ten of the expected ticks
    // Without dispatches inside a file the gap would span a whole file's extraction, at
    // least half of the run: a bound relative to the run holds on a busy machine too.
    EXPECT_LT(LongestGap, elapsed / 4);
    for (const PackFile& f : p.files) {
        std::string path = folder + "\\" + f.name;
        EXPECT_TRUE(ReadWholeFile(path) == f.contents) << f.name;
        DeleteFileA(path.c_str());
    }
    FreeInstallRecords();
    FreeArchive();
    DeleteFileA(setup.c_str());
}

// The bench's plain writer over the payload into a new folder of this prefix; false when it
// did not run to its end (its line of figures goes to this program's output).
// `flush`: the writer's flush (0, 1 or g).
bool RunPlainWriter(const char* source, const char* list, char flush)
{
    const char* bin = std::getenv("RAV_BIN");
    if (!bin)
        return false;
    std::string target = TestFolder("install") + "\\writer-" + flush;
    std::string line = std::string("\"") + bin + "\\plain_writer.exe\" \"" + source + "\" \"" +
                       list + "\" \"" + target + "\" " + flush;
    std::fflush(stdout);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0;
}

// The benchmark's installation: every stream of the setup program decoded plainly into
// memory, then the whole installation through the engine, in this process. One line of
// figures for scripts/bench.sh.
TEST(Large, ReferencePayloadAgainstAPlainDecode)
{
    const char* setup = std::getenv("RAV_BENCH_SETUP");
    if (!setup || !*setup)
        GTEST_SKIP() << "RAV_BENCH_SETUP names no setup program";
    const char* source = std::getenv("RAV_BENCH_SOURCE");
    const char* list = std::getenv("RAV_BENCH_LIST");
    if (source && *source && list && *list) {
        for (char flush : {'0', '1', 'g'})
            EXPECT_TRUE(RunPlainWriter(source, list, flush));
    }
    std::string folder = InstallFolder("reference");
    ReadyInstall(setup, folder);
    ASSERT_NE(FileCount, 0u);
    Bytes image = ReadWholeFile(setup);

    double start = Seconds();
    uint64_t bytes = 0;
    Bytes out;
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record)) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        if (!view.streamLength)
            continue;
        ChunkView chunk;
        if (FindChunk(CurrentChunkList(), i, &chunk)) {
            // A solid chunk: decoded whole once, at its first record.
            if (i != chunk.firstRecord)
                continue;
            size_t at = size_t(FileDataStart) + chunk.streamOffset;
            ASSERT_LE(at + chunk.streamLength, image.size()) << "chunks in data volumes";
            MemoryStream stream = {image.data() + at, chunk.streamLength};
            out.resize(chunk.decodedSize + 1);
            DecodeSource source = {ReadMemory, &stream, 0};
            DecodeTarget target = {out.data(), uint32_t(out.size()), nullptr, nullptr, nullptr,
                                   nullptr};
            ChunkDecoder decoder;
            int code = ChunkOpen(&decoder, &source, chunk);
            if (code == DecodeOk)
                code = ChunkRead(&decoder, chunk.decodedSize, &target);
            ChunkClose(&decoder);
            ASSERT_EQ(code, DecodeOk) << "chunk " << chunk.index;
            bytes += chunk.decodedSize;
            continue;
        }
        size_t at = size_t(FileDataStart) + view.streamOffset;
        ASSERT_LE(at + view.streamLength, image.size()) << "streams in data volumes";
        MemoryStream stream = {image.data() + at, view.streamLength};
        out.resize(view.size + 1);
        DecodeSource source = {ReadMemory, &stream, 0};
        DecodeTarget target = {out.data(), uint32_t(out.size()), nullptr, nullptr, nullptr,
                               nullptr};
        ASSERT_EQ(DecodeUnit(&source, view.streamLength, &target), DecodeOk)
            << view.strings[StringName];
        bytes += view.size;
    }
    double decodeSeconds = Seconds() - start;
    image = Bytes();
    out = Bytes();

    double installSeconds = TimedInstall();
    EXPECT_EQ(InstallState, 0) << ErrorDetail;
    std::printf("[ bench    ] files=%u bytes=%llu install_s=%.3f decode_s=%.3f ticks=%d "
                "gap_ms=%.0f\n",
                unsigned(FileCount), static_cast<unsigned long long>(bytes), installSeconds,
                decodeSeconds, Ticks, LongestGap * 1000);
    FreeInstallRecords();
    FreeArchive();
}

}  // namespace
