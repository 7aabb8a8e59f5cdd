// Resource identifiers of the uninstaller.
#pragma once

#define IDI_UNINSTALL 1
#define IDD_ASK 100
#define IDD_PROGRESS 101
#define IDC_ASK_ICON 200
#define IDC_ASK_TEXT 0xFFFF   // the text of a message box: test robots read it there
#define IDC_ANSWER_FIRST 210  // 210..213: the answers
#define IDC_PROGRESS_TEXT 220
#define IDC_PROGRESS_BAR 221
