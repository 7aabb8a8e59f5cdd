// Ravelin.cpp - the program entry. Started with at most one argument, Ravelin shows its
// configuration window; started by Explorer through one of its verbs, it carries out one
// command on the path given and ends:
//
//   Ravelin.exe /e /f <file>     secure erase of a file
//   Ravelin.exe /e /d <folder>   secure erase of a folder and everything in it
//   Ravelin.exe /c <path>        the path to the clipboard, as text
//
// A switch matches only as a whole argument, byte for byte and case included; anything else
// with two or more arguments does nothing. The exit code is always 0.
#include <windows.h>

#include "About.h"
#include "Chemin.h"
#include "Effaceur.h"
#include "Principal.h"
#include "forms/Forms.h"
#include "forms/SysUtils.h"

using forms::Application;
using forms::ParamCount;
using forms::ParamStr;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Every exception of the library and of the program derives from std::exception; one that
    // escapes is shown in the application's exception report, and the exit code stays 0.
    try {
        Application->Initialize();
        if (ParamCount() <= 1) {
            Application->Title = "Ravelin";
            Application->CreateForm(Form1);
            Application->CreateForm(dlgAbout);
        }
        // Without a form (command mode) the loop returns at once.
        Application->Run();
        if (ParamCount() >= 2) {
            if (ParamStr(1) == "/e")
                Annihiler();
            else if (ParamStr(1) == "/c")
                CopierLeChemin();
        }
    } catch (const std::exception& e) {
        Application->ShowException(e.what());
    }
    return 0;
}
