// The robot drives a small window of a child process (this program started with --child):
// finding it, reading and typing texts, clicking, check boxes, a message box, the clipboard,
// mouse input, exit codes and a screenshot checked pixel by pixel.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "robot.h"

namespace {

// SetUp matches the child's window by this class, this title and the child's process id together,
// so a window left by another run, or the second child that the exit code test starts, is never
// taken for it.
constexpr char kClass[] = "RobotSelftestWindow";
constexpr char kTitle[] = "Robot selftest";
// Run sizes the frame so that the client area is exactly this size. The layout test checks it
// through ClientRectOf, and the screenshot test samples the client pixel at (317, 177).
constexpr int kClientWidth = 320, kClientHeight = 180;
// The class brush paints the client background in this colour. The screenshot test turns it into
// the robot's 0x00RRGGBB form: RGB(0x20, 0x80, 0xC0) becomes 0x2080C0.
constexpr COLORREF kBackground = RGB(0x20, 0x80, 0xC0);
// Control IDs given to the nine controls that OnCreate makes. The tests look each one up with
// FindChildById, and the layout test expects exactly nine descendants.
enum : int {
    kAsk = 101,
    kOption = 102,
    kEdit = 103,
    kStatus = 104,
    kCopy = 105,
    kInactive = 106,
    kManual = 107,
    kRadio = 108,
    kLarge = 109
};
// This rectangle is shared by OnCreate and the RectInParent check. It is left, top, right, bottom,
// so add makes a control 200 wide and 24 high from it.
const RECT kEditRect = {10, 40, 210, 64};

// ------------------------------------------------------------------ the driven program

namespace child {

// Set by the latest message box answer and, with the Option box, folded into the exit code when
// Escape ends the program.
bool lastAnswerYes = false;
// Set before DestroyWindow, so that WM_DESTROY can post it as the quit code that Run returns.
int exitCode = 0;

// The kStatus label is the child's only report of what happened; tests read it with WaitText.
void Status(HWND w, const char* text)
{
    SetDlgItemTextA(w, kStatus, text);
}

// Reads at most 255 characters of the edit and copies them with their terminator into movable
// global memory. Once SetClipboardData succeeds, the system owns that block.
void CopyEditText(HWND w)
{
    char text[256] = "";
    GetDlgItemTextA(w, kEdit, text, sizeof text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    if (OpenClipboard(w)) {
        EmptyClipboard();
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
}

void OnCreate(HWND w)
{
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // The control ID travels in the menu argument, as Win32 does for child windows, and the RECT
    // is turned into position and size.
    auto add = [&](const char* cls, const char* text, DWORD style, RECT r, int id) {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, w,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
    };
    // The accelerator mark stays in the raw text, which TextOf returns as is, while
    // FindChildByText still matches "Demander" through SameCaption. The stock GUI font is the one
    // case in which FontOf may report a foreign control's font as known.
    HWND ask = add("Button", "&Demander", BS_PUSHBUTTON, {10, 8, 100, 32}, kAsk);
    add("Button", "Option", BS_AUTOCHECKBOX, {110, 8, 200, 32}, kOption);
    add("Edit", "", WS_BORDER | ES_AUTOHSCROLL, kEditRect, kEdit);
    add("Static", "prêt", 0, {10, 72, 300, 92}, kStatus);
    add("Button", "Copier", BS_PUSHBUTTON, {220, 40, 300, 64}, kCopy);
    // Disabled, so that Enabled can be seen returning false.
    EnableWindow(add("Button", "Inactif", BS_PUSHBUTTON, {10, 100, 100, 124}, kInactive), FALSE);
    // A plain check box does not change its own state; OnCommand toggles it on BN_CLICKED.
    add("Button", "Manuel", BS_CHECKBOX, {110, 100, 200, 124}, kManual);
    // A lone auto radio button: clicking can set it but never clear it, so SetChecked must clear
    // it another way.
    add("Button", "Radio", BS_AUTORADIOBUTTON, {210, 100, 300, 124}, kRadio);
    HWND large = add("Static", "Grand", 0, {10, 126, 200, 178}, kLarge);
    SendMessageA(ask, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    // The negative height asks for a character height of 48 units. This makes the label's ink more
    // than twice as tall as the status label's, which the InkBox test requires.
    HFONT font = CreateFontA(-48, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
    SendMessageA(large, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
}

// Only the low word of wParam, the ID, is used; the notification code is ignored. Edit
// notifications carry kEdit, which no case handles.
void OnCommand(HWND w, int id)
{
    switch (id) {
    case kAsk:
        // MessageBoxA runs a modal loop until it is answered. The robot is not blocked by it,
        // because Click posts BM_CLICK rather than sending it.
        lastAnswerYes = MessageBoxA(w, "Continuer ?", "Question", MB_YESNO) == IDYES;
        Status(w, lastAnswerYes ? "oui" : "non");
        break;
    case kOption:
        Status(w, IsDlgButtonChecked(w, kOption) ? "coché" : "décoché");
        break;
    case kManual:  // a plain check box: its owner decides the state
        // Toggles from the current state, so each BN_CLICKED flips the box, as an auto style
        // would.
        CheckDlgButton(w, kManual, IsDlgButtonChecked(w, kManual) ? BST_UNCHECKED : BST_CHECKED);
        break;
    case kCopy:
        CopyEditText(w);
        break;
    }
}

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        OnCreate(w);
        return 0;
    case WM_COMMAND:
        OnCommand(w, LOWORD(wp));
        return 0;
    // lParam holds client coordinates as signed 16-bit halves; the short casts keep negative
    // positions negative. Any move overwrites the status (MouseMove at 12, 134 shows "12,134"),
    // which is why SetUp parks the real cursor.
    case WM_MOUSEMOVE: {
        char at[32];
        wsprintfA(at, "%d,%d", static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        Status(w, at);
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) {
            // 40, plus 1 when Option is checked, plus 2 when the last answer was yes. The exit
            // code test checks Option and answers yes, so it expects 43.
            exitCode = 40 + (IsDlgButtonChecked(w, kOption) ? 1 : 0) + (lastAnswerYes ? 2 : 0);
            DestroyWindow(w);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(exitCode);
        return 0;
    case WM_APP: {
        // Busy for wp ms, answering sent messages only, as a program waiting on another
        // thread's answer does: its posted input waits.
        const DWORD start = GetTickCount();
        // Spent time is taken from the tick count on each pass, and the wait asks only for what is
        // left. With wp = 1500, the loop stops once 1500 ms have gone by, however many sent
        // messages woke it.
        for (DWORD spent = 0; spent < wp; spent = GetTickCount() - start) {
            // Wakes only when a sent message arrives. The peek with PM_QS_SENDMESSAGE delivers
            // sent messages and removes nothing from the queue, so a posted BM_CLICK stays queued
            // behind this handler.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wp) - spent,
                                      QS_SENDMESSAGE);
            MSG m;
            PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        return 0;
    }
    }
    return DefWindowProcA(w, msg, wp, lp);
}

// The registered class carries the background brush. AdjustWindowRect grows the frame for a
// caption and border (no menu), so that the client area comes out at 320 by 180.
int Run()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(kBackground);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRect(&frame, style, FALSE);
    CreateWindowExA(0, kClass, kTitle, style | WS_VISIBLE, 40, 40, frame.right - frame.left,
                    frame.bottom - frame.top, nullptr, nullptr, wc.hInstance, nullptr);
    MSG m;
    // GetMessageA returns 0 on WM_QUIT and -1 on error, and both end the loop; after WM_QUIT,
    // wParam holds the code given to PostQuitMessage.
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return static_cast<int>(m.wParam);
}

}  // namespace child

// ------------------------------------------------------------------ the tests

class RobotTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Parked first, so the real cursor cannot send WM_MOUSEMOVE to the new window and
        // overwrite its status.
        robot::ParkCursor();  // away from where the window will be
        app = robot::Process::Start(robot::QuoteArg(robot::SelfPath()) + " --child");
        // An ASSERT in SetUp skips the test body, and app stays empty.
        ASSERT_TRUE(app.ok()) << "CreateProcess error " << app.error();
        main = robot::FindTopWindow({.cls = kClass, .title = kTitle, .pid = app.id()});
        ASSERT_NE(main, nullptr) << "the child's window did not appear";
    }

    // Uses EXPECT rather than ASSERT, because GoogleTest allows ASSERT only in functions returning
    // void. A missing control yields nullptr, and the test continues.
    HWND Control(int id)
    {
        HWND h = robot::FindChildById(main, id);
        EXPECT_NE(h, nullptr) << "control " << id;
        return h;
    }

    // At the end of each test, its destructor kills the child if it is still running.
    robot::Process app;
    HWND main = nullptr;
};

TEST_F(RobotTest, FindsWindowsAndReadsWhatTheyShow)
{
    EXPECT_EQ(robot::FindChildByText(main, "Demander", "Button"), Control(kAsk));
    // Index 1 is the second match in EnumChildWindows order: kAsk is the first button, kOption the
    // second. The lower-case class matches because the comparison ignores case.
    EXPECT_EQ(robot::FindChild(main, {.cls = "button", .index = 1}), Control(kOption));
    EXPECT_EQ(robot::TextOf(Control(kAsk)), "&Demander");
    EXPECT_EQ(robot::TextOf(Control(kStatus)), "prêt");
    EXPECT_EQ(robot::ClassOf(Control(kEdit)), "Edit");
    EXPECT_EQ(robot::TextOf(main), kTitle);
    EXPECT_EQ(robot::Children(main).size(), 9u);

    const RECT edit = robot::RectInParent(Control(kEdit));
    EXPECT_EQ(edit.left, kEditRect.left);
    EXPECT_EQ(edit.top, kEditRect.top);
    EXPECT_EQ(edit.right, kEditRect.right);
    EXPECT_EQ(edit.bottom, kEditRect.bottom);
    const RECT client = robot::ClientRectOf(main);
    EXPECT_EQ(client.right, kClientWidth);
    EXPECT_EQ(client.bottom, kClientHeight);
    const RECT frame = robot::WindowRectOf(main);
    // The frame includes borders, so it is wider than the client area.
    EXPECT_GT(frame.right - frame.left, kClientWidth);

    // BS_TYPEMASK isolates the button type from the other style bits.
    EXPECT_EQ(robot::StyleOf(Control(kOption)) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_TRUE(robot::Visible(Control(kAsk)));
    EXPECT_TRUE(robot::Enabled(Control(kAsk)));
    EXPECT_FALSE(robot::Enabled(Control(kInactive)));
}

TEST_F(RobotTest, TellsFontsInProcessAndMeasuresThemAcross)
{
    // A window of this process, whose font FontOf can read completely.
    HWND own = CreateWindowExA(0, "Button", "own", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    HFONT bold = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
    SendMessageA(own, WM_SETFONT, reinterpret_cast<WPARAM>(bold), 0);
    const robot::FontInfo mine = robot::FontOf(own);
    EXPECT_TRUE(mine.known);
    EXPECT_EQ(mine.face.lfHeight, -20);
    EXPECT_EQ(mine.face.lfWeight, FW_BOLD);
    EXPECT_STREQ(mine.face.lfFaceName, "Tahoma");
    DestroyWindow(own);
    DeleteObject(bold);

    // Across processes a font is never misreported: known only for the stock font it is.
    const robot::FontInfo theirs = robot::FontOf(Control(kAsk));
    // Across processes, known may well be false; only a known answer is checked, against the stock
    // GUI font that OnCreate gave the button.
    if (theirs.known) {
        LOGFONTA gui{};
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
        EXPECT_STREQ(theirs.face.lfFaceName, gui.lfFaceName);
    }

    // What can be had across processes: the extent of the drawn text.
    robot::BringToFront(main);
    // InkBox reads the screen, hence BringToFront just before.
    const RECT small = robot::InkBox(Control(kStatus));
    const RECT large = robot::InkBox(Control(kLarge));
    const RECT label = robot::ClientRectOf(Control(kStatus));
    EXPECT_GT(small.bottom - small.top, 4);
    EXPECT_LE(small.bottom, label.bottom);
    EXPECT_LE(small.right, label.right);
    EXPECT_GT(large.bottom - large.top, 2 * (small.bottom - small.top));
}

TEST_F(RobotTest, WaitsEndAtTheirTimeout)
{
    const DWORD start = GetTickCount();
    // Nothing matches and the child keeps running, so each of the four waits runs out its whole
    // 300 ms: at least 1200 ms in all.
    EXPECT_EQ(robot::FindTopWindow({.cls = "NoSuchClass"}, 300), nullptr);
    EXPECT_EQ(robot::FindChildById(main, 999, 300), nullptr);
    EXPECT_EQ(robot::FindMessageBox(app.id(), 300), nullptr);
    EXPECT_FALSE(app.Wait(300));
    const DWORD spent = GetTickCount() - start;
    EXPECT_GE(spent, 1200u);
    EXPECT_LT(spent, 5000u);
}

TEST_F(RobotTest, TypesTextsAndSetsCheckBoxes)
{
    HWND edit = Control(kEdit);
    // A path with a backslash and a blank must survive WM_SETTEXT unchanged.
    EXPECT_TRUE(robot::SetText(edit, "C:\\Program Files\\x"));
    EXPECT_EQ(robot::TextOf(edit), "C:\\Program Files\\x");
    robot::SetText(edit, "");
    EXPECT_TRUE(robot::TypeChars(edit, "Déjà vu"));
    // Characters are posted, so the text is awaited rather than read at once.
    EXPECT_TRUE(robot::WaitText(edit, "Déjà vu"));

    // Auto, plain (owner toggles on BN_CLICKED) and radio: each on then off.
    for (int id : {kOption, kManual, kRadio}) {
        HWND box = Control(id);
        for (bool on : {true, false}) {
            EXPECT_TRUE(robot::SetChecked(box, on)) << id << " " << on;
            EXPECT_EQ(robot::CheckState(box), on ? BST_CHECKED : BST_UNCHECKED) << id;
        }
    }
    // The owner of the auto box was told of each click.
    robot::SetChecked(Control(kOption), true);
    EXPECT_TRUE(robot::WaitText(Control(kStatus), "coché"));
}

TEST_F(RobotTest, ClickThatLandsLateIsNotUndone)
{
    // The program answers the robot's reads but leaves its posted input for 1.5 s; the wait
    // for the click's effect ends before.
    HWND box = Control(kOption);
    ASSERT_EQ(robot::CheckState(box), BST_UNCHECKED);
    // Queued before SetChecked's posted click, so the child sits in the WM_APP handler for 1.5 s
    // while the click waits behind it. Reads still get answers in the meantime.
    PostMessageA(main, WM_APP, 1500, 0);
    // 500 ms is shorter than the stall, so the result may be false. Only the final state counts:
    // the late click must leave the box checked.
    const bool reported = robot::SetChecked(box, true, 500);
    robot::Pause(2500);  // the click has landed now, if it ever does
    EXPECT_EQ(robot::CheckState(box), BST_CHECKED) << "SetChecked said " << reported;
    // With a wait long enough, the same stall only delays the result.
    PostMessageA(main, WM_APP, 1500, 0);
    // 5000 ms covers the 1500 ms stall, so SetChecked must report success.
    EXPECT_TRUE(robot::SetChecked(box, false, 5000));
    robot::Pause(500);
    EXPECT_EQ(robot::CheckState(box), BST_UNCHECKED);
}

TEST_F(RobotTest, AnswersMessageBoxes)
{
    ASSERT_TRUE(robot::Click(Control(kAsk)));
    HWND box = robot::FindMessageBox(app.id());
    ASSERT_NE(box, nullptr);
    const robot::MessageBoxContent content = robot::ReadMessageBox(box);
    EXPECT_EQ(content.caption, "Question");
    EXPECT_EQ(content.text, "Continuer ?");
    ASSERT_EQ(content.buttons.size(), 2u);
    // ReadMessageBox sorts buttons by their left edge, so Yes comes before No.
    EXPECT_EQ(content.buttons[0].id, IDYES);
    EXPECT_EQ(content.buttons[1].id, IDNO);
    // The captions depend on the system's language; the second half reuses the caption that was
    // read, rather than a fixed word.
    EXPECT_FALSE(content.buttons[1].caption.empty());
    EXPECT_TRUE(robot::PressMessageBoxButton(box, IDYES));
    EXPECT_TRUE(robot::WaitWindowGone(box));
    EXPECT_TRUE(robot::WaitText(Control(kStatus), "oui"));

    robot::Click(Control(kAsk));
    box = robot::FindMessageBox(app.id());
    ASSERT_NE(box, nullptr);
    // No button matches, so nothing is pressed and the box stays open for the next call.
    EXPECT_FALSE(robot::PressMessageBoxButtonByCaption(box, "No such answer"));
    EXPECT_TRUE(robot::PressMessageBoxButtonByCaption(box, content.buttons[1].caption));
    EXPECT_TRUE(robot::WaitText(Control(kStatus), "non"));
}

TEST_F(RobotTest, ClipboardRoundTrips)
{
    ASSERT_TRUE(robot::SetClipboardText("à la ligne\r\nfin"));
    EXPECT_EQ(robot::ClipboardText(), "à la ligne\r\nfin");
    ASSERT_TRUE(robot::ClearClipboard());
    EXPECT_EQ(robot::ClipboardText(), std::nullopt);

    robot::SetText(Control(kEdit), "C:\\Données\\a b.txt");
    robot::Click(Control(kCopy));
    // The Copier click is posted, so the clipboard is polled until the child has written it.
    EXPECT_TRUE(robot::WaitUntil([] { return robot::ClipboardText() == "C:\\Données\\a b.txt"; }));
}

TEST_F(RobotTest, ExitCodesOfEndedAndKilledPrograms)
{
    robot::SetChecked(Control(kOption), true);
    robot::Click(Control(kAsk));
    HWND box = robot::FindMessageBox(app.id());
    ASSERT_NE(box, nullptr);
    robot::PressMessageBoxButton(box, IDYES);
    ASSERT_TRUE(robot::WaitText(Control(kStatus), "oui"));
    // While the child runs there is no exit code, only nullopt.
    EXPECT_EQ(app.ExitCode(), std::nullopt);
    // WM_KEYDOWN goes to the main window, where Escape sets the exit code and destroys the window.
    EXPECT_TRUE(robot::PressKey(main, VK_ESCAPE));
    ASSERT_TRUE(app.Wait());
    EXPECT_EQ(app.ExitCode(), 43u);
    EXPECT_TRUE(robot::WaitWindowGone(main));

    robot::Process other = robot::Process::Start(robot::QuoteArg(robot::SelfPath()) + " --child");
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other.Running());
    // Kill terminates the program with code 77 and waits until it has ended, so ExitCode can be
    // read at once.
    EXPECT_TRUE(other.Kill(77));
    EXPECT_EQ(other.ExitCode(), 77u);

    // CreateProcessA fails, so ok() is false and error() holds GetLastError's code.
    robot::Process missing = robot::Process::Start("Z:\\no\\such\\program.exe");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error(), 0u);
}

TEST_F(RobotTest, MouseMovesReachTheWindow)
{
    EXPECT_TRUE(robot::MouseMove(main, 12, 134));
    EXPECT_TRUE(robot::WaitText(Control(kStatus), "12,134"));
    robot::BringToFront(main);
    // 250, 150 lies outside every control, so the real cursor's move reaches the main window
    // itself. BringToFront ensures that no other window covers that point.
    EXPECT_TRUE(robot::CursorTo(main, 250, 150));
    EXPECT_TRUE(robot::WaitText(Control(kStatus), "250,150"));
}

// Reads a PNG file image back: checks the signature, every chunk's CRC and the header,
// inflates the data and undoes the (none) filter.
robot::Bitmap DecodePng(const std::vector<uint8_t>& png)
{
    robot::Bitmap out;
    // Reads a big-endian 32-bit value starting at byte at.
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
               png[at + 3];
    };
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0)
        return out;
    std::vector<uint8_t> packed;
    // Each chunk is length (4 bytes), type (4), data (length) and CRC (4), so 12 + length bytes.
    // The CRC covers the type and the data.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(at);
        if (at + 12 + length > png.size())
            return {};
        if (crc32(0, png.data() + at + 4, 4 + length) != be32(at + 8 + length))
            return {};
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        if (type == "IHDR") {
            out.width = int(be32(at + 8));
            out.height = int(be32(at + 12));
            // Bytes 8 and 9 of the header data are the bit depth and the colour type; only 8 and 2
            // (8-bit RGB) are accepted.
            if (png[at + 16] != 8 || png[at + 17] != 2)
                return {};
        } else if (type == "IDAT") {
            // The data of all IDAT chunks is joined into one zlib stream.
            packed.insert(packed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    // One filter byte, then three bytes per pixel: a width of 100 gives rows of 301 bytes.
    const size_t stride = 1 + size_t(out.width) * 3;
    std::vector<uint8_t> raw(stride * out.height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK ||
        rawSize != raw.size())
        return {};
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = raw.data() + y * stride;
        // Only filter type 0 (none) is undone; any other row fails the decode.
        if (row[0] != 0)
            return {};
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(uint32_t(row[1 + x * 3]) << 16 | row[2 + x * 3] << 8 |
                                 row[3 + x * 3]);
    }
    return out;
}

TEST_F(RobotTest, ScreenshotShowsTheWindow)
{
    robot::BringToFront(main);
    const robot::Bitmap shot = robot::CaptureWindow(main);
    const RECT frame = robot::WindowRectOf(main);
    ASSERT_EQ(shot.width, frame.right - frame.left);
    ASSERT_EQ(shot.height, frame.bottom - frame.top);
    // More than half of the pixels must differ from black.
    EXPECT_GT(shot.CountNot(0), shot.pixels.size() / 2) << "mostly black";

    // The client background, just inside the client area's bottom-right corner, has the
    // class brush's colour: the capture is placed and coloured right.
    POINT corner = {kClientWidth - 3, kClientHeight - 3};
    // Client point (317, 177) to screen coordinates; minus the frame's origin, it indexes the
    // shot.
    ClientToScreen(main, &corner);
    const uint32_t rgb =
        GetRValue(kBackground) << 16 | GetGValue(kBackground) << 8 | GetBValue(kBackground);
    EXPECT_EQ(shot.at(corner.x - frame.left, corner.y - frame.top), rgb);

    const robot::Bitmap back = DecodePng(robot::EncodePng(shot));
    EXPECT_EQ(back.width, shot.width);
    EXPECT_EQ(back.height, shot.height);
    EXPECT_TRUE(back.pixels == shot.pixels) << "PNG does not decode to the captured picture";

    ASSERT_TRUE(robot::SaveScreenshot(main, "robot_selftest.png"));
    WIN32_FILE_ATTRIBUTE_DATA file{};
    ASSERT_TRUE(GetFileAttributesExA(robot::ShotPath("robot_selftest.png").c_str(),
                                     GetFileExInfoStandard, &file));
    // A file of more than 100 bytes shows that a real picture was written.
    EXPECT_GT(file.nFileSizeLow, 100u);
    EXPECT_FALSE(robot::CaptureScreen().empty());
}

}  // namespace

int main(int argc, char** argv)
{
    // The same executable is both the test program and the driven child: --child runs the window,
    // and anything else runs the tests.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child::Run();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
