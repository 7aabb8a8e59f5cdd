// Ouvrir.h - the verb that opens any file with Notepad. It starts Notepad, not this program.
#pragma once

void InstallerOuvrirBN();
void DesinstallerOuvrirBN();
