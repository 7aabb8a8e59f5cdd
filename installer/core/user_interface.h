// How the layers beneath the wizard reach the user: a small table of calls that the wizard
// fills when it starts (ConnectWizard) and that tests fill with their own. The data reader
// (core) pumps messages through it; the engine asks its questions, shows its progress and
// learns of a cancel through it. With nothing filled every call does nothing and answers
// as no window could: a message is not shown (0), a question is taken as a yes, no cancel
// is seen. The styles and answers are the system's message-box values.
// No windows.h.
#pragma once

#include <cstdint>

// Message-box styles of the installer (MB_ values of the system).
constexpr unsigned StyleQuestion = 0x24;       // Yes/No, question icon
constexpr unsigned StyleNotice = 0x40;         // OK, information icon
constexpr unsigned StyleDiskRequest = 0x41;    // OK/Cancel, information icon
constexpr unsigned StyleFileQuestion = 0x124;  // Yes/No, question icon, No default
// Answers (the system's IDs).
constexpr int AnswerOk = 1;
constexpr int AnswerCancel = 2;
constexpr int AnswerYes = 6;
constexpr int AnswerNo = 7;

constexpr uint32_t MessageBufferSize = 1024;

struct UserInterfaceCalls {
    // Shows `text` with the MB_ `style`; the button pressed, 0 when no box was shown.
    int (*showMessage)(const char* text, unsigned style);
    // Asks message 7.question, then shows 7.notice on Yes; true to go on.
    bool (*askThenNotify)(int question, int notice);
    // The progress display: a percentage, the file being installed.
    void (*setProgress)(uint32_t percent);
    void (*setProgressFile)(const char* path);
    // One pass of the message loop (`wait`: block for a first message).
    void (*pumpMessages)(bool wait);
    // Whether the user cancelled the run; ending the run as cancelled.
    bool (*cancelled)();
    void (*cancel)();
    // The run is over: the wizard moves on to its end page.
    void (*moveToEndPage)();
};
extern UserInterfaceCalls UserInterface;

// The calls above, each safe with an empty table.
int UiShowMessage(const char* text, unsigned style);
bool UiAskThenNotify(int question, int notice);
void UiSetProgress(uint32_t percent);
void UiSetProgressFile(const char* path);
void UiPumpMessages(bool wait);
bool UiCancelled();
void UiCancel();
void UiMoveToEndPage();
