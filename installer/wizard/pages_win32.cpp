// The page handlers of the seven page types.
// (Placeholder until the pages are written: each page is the bare base page.)
#include "wizard/wizard.h"

INT_PTR CALLBACK WelcomePageProc(HWND p, UINT m, WPARAM w, LPARAM l) { return BasePageProc(p, m, w, l); }
INT_PTR CALLBACK InformationPageProc(HWND p, UINT m, WPARAM w, LPARAM l) { return BasePageProc(p, m, w, l); }
INT_PTR CALLBACK LicencePageProc(HWND p, UINT m, WPARAM w, LPARAM l) { return BasePageProc(p, m, w, l); }
INT_PTR CALLBACK DestinationPageProc(HWND p, UINT m, WPARAM w, LPARAM l) { return BasePageProc(p, m, w, l); }
INT_PTR CALLBACK ConfirmationPageProc(HWND p, UINT m, WPARAM w, LPARAM l) { return BasePageProc(p, m, w, l); }
INT_PTR CALLBACK ProgressPageProc(HWND p, UINT m, WPARAM w, LPARAM l) { return BasePageProc(p, m, w, l); }
INT_PTR CALLBACK EndPageProc(HWND p, UINT m, WPARAM w, LPARAM l) { return BasePageProc(p, m, w, l); }
