// Chemin.h - the copy-path command: the mode "/c" of the command line, which puts the path
// that Explorer passes on the clipboard, and its verbs for files and folders.
#pragma once

// Sets the clipboard's text to argument 2, exactly as received.
void CopierLeChemin();

void InstallerCopierChemin();
void DesinstallerCopierChemin();
