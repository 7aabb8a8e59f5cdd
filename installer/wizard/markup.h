// The text markup renderer: every archive text shown in a wizard control goes through
// SetMarkupText, which turns its tags into rich-text formats and records link targets.
#pragma once

#include <windows.h>

// Sets the control's text from marked-up `text`; nothing when `control` is null.
void SetMarkupText(HWND control, const char* text);
// Empties the link table (a page initialises; the installer shuts down).
void DiscardLinkTargets();
// Every wizard dialog procedure passes the messages it does not handle here: acts on
// rich-text link notifications, answers 0 for everything.
INT_PTR HandleLinkNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Opens a clicked link's target (OpenDocument; tests put an observer here).
extern void (*OpenLinkDocument)(const char* target, const char* extension);
