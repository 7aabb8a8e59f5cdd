// Clipboard.cpp - clipboard text over user32 (see Clipboard.h).
#include "Clipboard.h"

#include <windows.h>

#include <cstring>

#include "SysUtils.h"

namespace forms {
namespace {

const char kEchecCopie[] = "Impossible de copier le texte dans le presse-papiers";

// The real calls behind gAppelsPressePapiers (functions of this program, so that the table
// is filled before any code runs).
LPVOID WINAPI Verrouiller(HGLOBAL memory)
{
    return GlobalLock(memory);
}
HANDLE WINAPI Deposer(UINT format, HANDLE memory)
{
    return SetClipboardData(format, memory);
}

}  // namespace

AppelsPressePapiers gAppelsPressePapiers = {Verrouiller, Deposer};

TClipboard::~TClipboard()
{
    if (window_)
        DestroyWindow(static_cast<HWND>(window_));
}

void TClipboard::SetAsText(const std::string& text)
{
    // OpenClipboard(NULL) would leave the clipboard without owner after EmptyClipboard, and
    // SetClipboardData then fails: open it for a hidden window of our own.
    if (!window_)
        window_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!OpenClipboard(static_cast<HWND>(window_)))
        throw Exception("Impossible d'ouvrir le presse-papiers");
    struct Fermeture {
        ~Fermeture() { CloseClipboard(); }
    } fermeture;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    if (!memory)
        throw std::bad_alloc();
    void* data = gAppelsPressePapiers.verrouiller(memory);
    if (!data) {
        GlobalFree(memory);
        throw Exception(kEchecCopie);
    }
    std::memcpy(data, text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    // The system owns the memory once it took it; refused, it is still ours.
    if (!gAppelsPressePapiers.deposer(CF_TEXT, memory)) {
        GlobalFree(memory);
        throw Exception(kEchecCopie);
    }
}

TClipboard& Clipboard()
{
    static TClipboard clipboard;
    return clipboard;
}

}  // namespace forms
