// The setup archive the installer runs with: the records of the archive library's walk
// (archive/), kept in the installer's state, the current language, and the reader over the
// program file (Win32).
//
// Index
//   Archive, LanguageCount          retained records (read-only after loading)
//   CurrentTexts, FileRecords/Count the current language (SelectLanguage)
//   GetText                         text g.i of the current language, never fails
//   StartArchive, AdoptArchive,
//   LoadArchive                     a walk into Archive, its results into the program state
//   FreeArchive                     frees everything the reader retained
//   ReadArchive, FindArchiveStart   the reader over the program file
//   InitialDestination,
//   MatchFolderCase                 a language's initial destination folder
#pragma once

#include "archive/archive_state.h"
#include "archive/archive_walk.h"

// ---- retained records -------------------------------------------------------------------
extern ArchiveRecords Archive;
extern uint32_t LanguageCount;

// ---- current language -------------------------------------------------------------------
extern const LanguageTexts* CurrentTexts;  // null until a language is selected
extern unsigned char* FileRecords;         // first record of the current file list
extern uint32_t FileCount;

// Text `index` of group `group` of the current language; "" when absent. Never fails;
// valid until FreeArchive.
const char* GetText(int group, int index);

// Makes language `index` current: remembers InstallDir in the language that was current,
// then takes the new language's texts, file list and destination folder. Returns false,
// changing nothing, for a language the archive does not hold.
bool SelectLanguage(int index);

// Picture `number` of the WizardPictureBlock (BITMAPINFOHEADER), or null.
const unsigned char* GetWizardPicture(int number);
// The retained backdrop picture's BITMAPINFOHEADER (after the BMP file header), or null.
const unsigned char* GetBackdropPicture();
// The current language's RegistryListBlock and its size, or null.
const unsigned char* CurrentRegistryList(uint32_t* size);
// The current language's ChunkListBlock (chunks.h), or null: its file data is per record.
const unsigned char* CurrentChunkList();

// ---- loading ----------------------------------------------------------------------------
// Starts a walk into Archive. `initialDestination` computes a language's initial
// destination folder into InstallDir (null leaves InstallDir as it is); the language keeps
// a copy of InstallDir as its destination.
void StartArchive(ReaderState* state, bool postRestart, int32_t screenWidth, int32_t screenHeight,
                  void (*initialDestination)(const LanguageTexts* texts));
// Takes the results of the walk that ended with `code` into the program state (LanguageCount,
// PreviewMode, PreviewPage, the file data's place) and, when the archive
// is usable or only incomplete, selects the preview language (the first one when the
// archive does not hold it). Returns `code`.
int AdoptArchive(const ReaderState* state, int code);
// StartArchive, the walk from `start`, AdoptArchive. The walk's code; the records stay
// (the caller frees a refused archive).
int LoadArchive(ArchiveSource* source, uint32_t start, bool postRestart, int32_t screenWidth,
                int32_t screenHeight, void (*initialDestination)(const LanguageTexts* texts));

// Frees every retained record and the search buffer; the archive is empty again and no
// language is current.
void FreeArchive();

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
