// panne.cpp - linked only into RavelinPanne.exe, a build of Ravelin for the tests: the
// environment variable RAVELIN_PANNE names one call that fails, and this file puts a faulty
// stand-in into the program's table of calls before the program starts.
//   ecrire:N   the N-th write of the erase fails (a full disk)
//   court:N    the N-th write of the erase writes only half of what it was given
//   vider      flushing the overwritten file fails
//   verrou     locking the clipboard memory fails
//   deposer    the clipboard refuses the text
// Any other call goes through as in Ravelin.exe.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "Effaceur.h"
#include "forms/Clipboard.h"

namespace {

char appel[16];
int rang = 1;
int ecritures = 0;

bool Est(const char* nom)
{
    return std::strcmp(appel, nom) == 0;
}

BOOL WINAPI EcrireEnPanne(HANDLE f, LPCVOID data, DWORD count, LPDWORD done, LPOVERLAPPED overlap)
{
    if (++ecritures == rang) {
        if (Est("ecrire")) {
            *done = 0;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        if (Est("court"))
            return WriteFile(f, data, count / 2, done, overlap);
    }
    return WriteFile(f, data, count, done, overlap);
}

BOOL WINAPI ViderEnPanne(HANDLE f)
{
    if (Est("vider")) {
        SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    return FlushFileBuffers(f);
}

LPVOID WINAPI VerrouillerEnPanne(HGLOBAL memory)
{
    return Est("verrou") ? nullptr : GlobalLock(memory);
}

HANDLE WINAPI DeposerEnPanne(UINT format, HANDLE memory)
{
    return Est("deposer") ? nullptr : SetClipboardData(format, memory);
}

struct Installation {
    Installation()
    {
        char valeur[32];
        const DWORD n = GetEnvironmentVariableA("RAVELIN_PANNE", valeur, sizeof valeur);
        if (n == 0 || n >= sizeof valeur)
            return;
        const char* deux = std::strchr(valeur, ':');
        const size_t longueur = deux ? static_cast<size_t>(deux - valeur) : std::strlen(valeur);
        if (longueur >= sizeof appel)
            return;
        std::memcpy(appel, valeur, longueur);
        if (deux)
            rang = std::atoi(deux + 1);
        gAppelsDisque = {EcrireEnPanne, ViderEnPanne};
        forms::gAppelsPressePapiers = {VerrouillerEnPanne, DeposerEnPanne};
    }
} installation;

}  // namespace
