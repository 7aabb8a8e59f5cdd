// Invite.h - the verb that opens a command prompt from a file's context menu. It starts the
// command interpreter, not this program.
#pragma once

void InstallerCommande();
void DesinstallerCommande();
