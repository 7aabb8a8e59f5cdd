// Clipboard.h - the clipboard as text, in the manner of the class library's Clipboard object.
#pragma once

#include <windows.h>

#include <string>

namespace forms {

// The calls that can fail once the clipboard is open, reached through this table so that
// tests can make them fail.
struct AppelsPressePapiers {
    LPVOID(WINAPI* verrouiller)(HGLOBAL);
    HANDLE(WINAPI* deposer)(UINT, HANDLE);
};
extern AppelsPressePapiers gAppelsPressePapiers;

class TClipboard {
public:
    TClipboard() = default;
    ~TClipboard();
    TClipboard(const TClipboard&) = delete;
    TClipboard& operator=(const TClipboard&) = delete;

    // Replaces the clipboard's whole content by text (CF_TEXT only; the system derives the
    // other text formats). Raises Exception when the clipboard cannot be opened, or when the
    // text cannot be put on it ("Impossible de copier le texte dans le presse-papiers").
    void SetAsText(const std::string& text);

private:
    void* window_ = nullptr;  // hidden owner window: a clipboard without owner takes no data
};

// The program's one clipboard object.
TClipboard& Clipboard();

}  // namespace forms
