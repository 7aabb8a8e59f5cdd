// A package of 200 MB installed through the real wizard, against a plain decode of the same
// streams in memory in the same run, and the longest time the wizard left a message
// unanswered meanwhile (measured from outside, with messages sent to the frame). The
// figures are printed, with what the installation must do besides decoding (checksum,
// writing) measured on the same bytes, and the cost of a look at the message queue.
#include <windows.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/archive.h"
#include "core/globals.h"
#include "archive/filelist.h"
#include "base/shared.h"
#include "setup_driver.h"
#include "wine_support.h"

namespace {

double Seconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// A second thread sends the frame a null message in a loop; the longest wait for an answer
// is the longest time the wizard's thread went without dispatching.
// (The target is under 100 ms; the bound checked is looser, for a machine shared by builds.)
// Only answers sent and received while the progress page shows count: the creation of the
// pages before and after it is not the installation.
struct Probe {
    HWND frame;
    volatile LONG measuring;
    double longest;
    int answered;
};

bool ProgressShows(HWND frame)
{
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && GetDlgItem(child, IdBar))
            return true;
    return false;
}

DWORD WINAPI ProbeLoop(void* parameter)
{
    Probe* probe = static_cast<Probe*>(parameter);
    while (probe->measuring) {
        bool during = ProgressShows(probe->frame);
        double sent = Seconds();
        DWORD_PTR result;
        if (SendMessageTimeoutA(probe->frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) &&
            during && ProgressShows(probe->frame)) {
            double wait = Seconds() - sent;
            if (wait > probe->longest)
                probe->longest = wait;
            ++probe->answered;
        }
        Sleep(5);
    }
    return 0;
}

// The work of an installation, step by step, on the same streams in this process: the plain
// decode (each stream inflated into memory; the buffer is made and touched beforehand, so
// only the decoding is timed), the checksum of what came out, and the writing of it to a
// new file in the installer's 12,288-byte pieces. Seconds of each.
struct Work {
    double decode = 0, check = 0, write = 0;
    uint64_t bytes = 0, coded = 0;
};

Work PlainWork(const std::string& setup, const std::string& scratch)
{
    Work w;
    EXPECT_TRUE(ReadSetup(setup));
    std::string file = ReadAll(setup);
    std::vector<FileRecordView> views;
    uint32_t largest = 0;
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record)) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        if (view.streamLength < 2 || view.size == 0)
            continue;
        views.push_back(view);
        largest = view.size > largest ? view.size : largest;
    }
    std::vector<unsigned char> out(largest, 1);
    for (const FileRecordView& view : views) {
        const unsigned char* stream =
            reinterpret_cast<const unsigned char*>(file.data()) + FileDataStart + view.streamOffset;
        EXPECT_EQ(stream[0], MethodZlib);
        uLongf size = view.size;
        double start = Seconds();
        EXPECT_EQ(uncompress(out.data(), &size, stream + 1, view.streamLength - 1), Z_OK);
        w.decode += Seconds() - start;
        w.bytes += size;
        w.coded += view.streamLength;

        start = Seconds();
        EXPECT_EQ(RollingSum(0, out.data(), size), view.checksum);
        w.check += Seconds() - start;

        start = Seconds();
        HANDLE f = CreateFileA(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        EXPECT_NE(f, INVALID_HANDLE_VALUE);
        for (uLongf at = 0; at < size; at += 12288) {
            DWORD piece = DWORD(size - at < 12288 ? size - at : 12288), done = 0;
            WriteFile(f, out.data() + at, piece, &done, nullptr);
        }
        CloseHandle(f);
        w.write += Seconds() - start;
        DeleteFileA(scratch.c_str());
    }
    FreeArchive();
    return w;
}

// The cost of one look at an empty message queue (what a pump without messages costs).
double QueueLookSeconds()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        ;
    double start = Seconds();
    for (int i = 0; i < 2000; ++i)
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    return (Seconds() - start) / 2000;
}

TEST(Performance, LargePackageThroughTheWizard)
{
    std::string setup = robot::BinFile("pages_big.exe");
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "gros";
    Work work = PlainWork(setup, std::string(temp) + "gros-essai.bin");
    uint64_t decoded = work.bytes;
    double decodeSeconds = work.decode;
    ASSERT_GE(decoded, 200u << 20);
    double look = QueueLookSeconds();
    SetupRun s;
    ASSERT_TRUE(s.Start(setup));
    ASSERT_TRUE(robot::SetText(s.Control(IdFolder), folder));
    robot::Click(s.Button(IdNext));
    s.Answer(IDYES, "Installation de Gros");
    ASSERT_TRUE(s.WaitPage(s.page));

    Probe probe = {s.frame, 1, 0, 0};
    HANDLE thread = CreateThread(nullptr, 0, ProbeLoop, &probe, 0, nullptr);
    double start = Seconds();
    robot::Click(s.Button(IdNext));
    bool ended = robot::WaitUntil(
        [&] {
            HWND p = s.PageNow();
            return p && GetDlgItem(p, IdRunButton) && !GetDlgItem(p, IdBar);
        },
        300000);
    double installSeconds = Seconds() - start;
    InterlockedExchange(&probe.measuring, 0);
    WaitForSingleObject(thread, 20000);
    CloseHandle(thread);
    double longest = probe.longest;
    int answered = probe.answered;
    ASSERT_TRUE(ended);
    s.page = s.PageNow();
    EXPECT_EQ(s.Text(1000), "Gros est install\xe9 sur votre ordinateur.");
    robot::Click(s.Button(IdNext));
    EXPECT_EQ(s.Finish(), 0u);

    std::printf(
        "[ wizard   ] %.0f MB installed through the wizard in %.2f s, plain decode %.2f s "
        "(ratio %.2f, target 1.15); longest unanswered message during the installation %.0f ms "
        "(target 100 ms) over %d probes\n",
        double(decoded) / (1 << 20), installSeconds, decodeSeconds, installSeconds / decodeSeconds,
        longest * 1000, answered);
    // What the installation does besides decoding, measured here on the same bytes.
    double pumpsEvery4096 = double(work.coded) / 4096 * look;
    std::printf(
        "[ wizard   ] work: decode %.2f s + checksum %.2f s + writing %.2f s = %.2f s; the rest "
        "%.2f s (reading, files, pages, messages); a look at the message queue costs %.0f us, "
        "%.2f s if done every 4096 bytes read\n",
        work.decode, work.check, work.write, work.decode + work.check + work.write,
        installSeconds - (work.decode + work.check + work.write), look * 1e6, pumpsEvery4096);
    // The installation also writes every byte to disk: a bound that holds on a busy machine.
    EXPECT_LT(installSeconds, decodeSeconds * 4 + 10);
    EXPECT_LT(longest, 0.5);
    EXPECT_GT(answered, 10);
}

}  // namespace
