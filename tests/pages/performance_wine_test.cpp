// A package of 200 MB installed through the real wizard, against a plain decode of the same
// streams in memory in the same run, and the longest time the wizard left a message
// unanswered meanwhile (measured from outside, with messages sent to the frame). The
// figures are printed.
#include <windows.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "core/archive.h"
#include "core/globals.h"
#include "archive/filelist.h"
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

// The plain decode: every stream of the setup program inflated in memory. Returns the
// seconds it took and the bytes it gave.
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

double PlainDecode(const std::string& setup, uint64_t* bytes)
{
    *bytes = 0;
    EXPECT_TRUE(ReadSetup(setup));
    std::string file = ReadAll(setup);
    double start = Seconds();
    unsigned char* record = FileRecords;
    for (uint32_t i = 0; i < FileCount; ++i, record = NextFileRecord(record)) {
        FileRecordView view;
        ReadFileRecord(record, &view);
        if (view.streamLength < 2 || view.size == 0)
            continue;
        const unsigned char* stream =
            reinterpret_cast<const unsigned char*>(file.data()) + FileDataStart + view.streamOffset;
        EXPECT_EQ(stream[0], MethodZlib);
        std::string out(view.size, '\0');
        uLongf size = view.size;
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(&out[0]), &size, stream + 1, view.streamLength - 1), Z_OK);
        *bytes += size;
    }
    double elapsed = Seconds() - start;
    FreeArchive();
    return elapsed;
}

TEST(Performance, LargePackageThroughTheWizard)
{
    std::string setup = robot::BinFile("pages_big.exe");
    uint64_t decoded = 0;
    double decodeSeconds = PlainDecode(setup, &decoded);
    ASSERT_GE(decoded, 200u << 20);

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "gros";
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
    bool ended = robot::WaitUntil([&] {
        HWND p = s.PageNow();
        return p && GetDlgItem(p, IdRunButton) && !GetDlgItem(p, IdBar);
    }, 300000);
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

    std::printf("[ wizard   ] %.0f MB installed through the wizard in %.1f s, plain decode %.1f s "
                "(ratio %.2f, target 1.15); longest unanswered message during the installation %.0f ms "
                "(target 100 ms) over %d probes\n",
                double(decoded) / (1 << 20), installSeconds, decodeSeconds,
                installSeconds / decodeSeconds, longest * 1000, answered);
    // The installation also writes every byte to disk: a bound that holds on a busy machine.
    EXPECT_LT(installSeconds, decodeSeconds * 4 + 10);
    EXPECT_LT(longest, 0.5);
    EXPECT_GT(answered, 10);
}

} // namespace
