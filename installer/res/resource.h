/* Resource identifiers of the setup stub (shared by the .rc file and the code). */
#ifndef INSTALLER_RESOURCE_H
#define INSTALLER_RESOURCE_H

#define IDD_PAGE 112           /* frame (windowed), button bar, pages */
#define IDD_FRAME_BACKDROP 113 /* frame (backdrop mode) */
#define IDD_RESTART 131        /* restart question */
#define IDD_PANEL 132          /* header band, side panel */
#define IDI_SETUP 800          /* program icon group */
#define IDC_RESTART_TEXT 1000  /* restart question text */

#endif
