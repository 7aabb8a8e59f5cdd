// The setup archive over the program file (Win32): ReadArchive, the archive search, a
// language's initial destination folder. The records, the reading rules and the block walk
// are the archive library's (archive/).
//
// Index
//   ReadArchive, FindArchiveStart   the reader over the program file
//   InitialDestination,
//   MatchFolderCase                 a language's initial destination folder
#pragma once

#include "archive/archive_state.h"
#include "archive/archive_walk.h"

// ---- the reader (Win32) -----------------------------------------------------------------
// Reads the archive of ProgramPath (through DataFilePath). True when every retained block
// is in memory, a language is selected and the archive is complete; false otherwise, with
// message 7.31 shown (through the user interface table) when the file data is missing.
bool ReadArchive();
// Finds the magic and records ArchiveStart. True when found.
bool FindArchiveStart(FileHandle file);
// A source over an open file, read through ReadData (archive_walk.h's ReadBlock takes it).
void OpenFileSource(ArchiveSource* source, FileHandle file);

// The language's initial destination folder into InstallDir (registry, INI, "#parent#",
// macros).
void InitialDestination(const LanguageTexts* texts);
// Rewrites a folder path with the letter case and long names stored on disk; leaves it
// unchanged when some part cannot be found.
void MatchFolderCase(char* path);
