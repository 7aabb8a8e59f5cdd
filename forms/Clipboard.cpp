// Clipboard.cpp - clipboard text over user32 (see Clipboard.h).
#include "Clipboard.h"

#include <windows.h>

#include <cstring>

#include "SysUtils.h"

namespace forms {

TClipboard::~TClipboard() {
  if (window_) DestroyWindow(static_cast<HWND>(window_));
}

void TClipboard::SetAsText(const std::string& text) {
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
  if (!memory) throw std::bad_alloc();
  std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
  GlobalUnlock(memory);
  if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

}  // namespace forms
