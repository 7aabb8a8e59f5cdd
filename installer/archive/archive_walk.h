// The block walk of the setup archive over a small reading interface: finding the magic,
// reading each block header, reading and decoding payloads (ReadBlock), and handing every
// record to the reading rules (archive_state.h). The installer walks its program file
// through a file source (core/archive_reader.cpp); the tests, the fuzz target and the
// packager's `verify` walk bytes in memory with exactly the same code.
// Pure logic: no windows.h.
#pragma once

#include <cstdint>

#include "archive/archive_state.h"

// Where archive bytes come from. Each routine returns 0 on success.
struct ArchiveSource {
    // Reads exactly `count` bytes at the current position and moves past them.
    int (*read)(void* context, void* buffer, uint32_t count);
    // The same for the coded bytes that the decoder reads; null: `read`. (The installer's
    // decoder reads through ReadData, which also lets window messages run.)
    int (*readCoded)(void* context, void* buffer, uint32_t count);
    // Moves the current position to `position` bytes from the start.
    int (*seek)(void* context, uint32_t position);
    void* context;
    uint64_t size;  // the size of the whole source (the program file)
};

// Bytes in memory as a source. The cursor must outlive the source.
struct MemoryCursor {
    const unsigned char* data;
    uint64_t size;
    uint64_t position;
};
void OpenMemorySource(ArchiveSource* source, MemoryCursor* cursor, const unsigned char* data,
                      uint64_t size);

// No record is larger than this. The decoded size of a coded record is taken from the
// archive before anything is decoded: a damaged size must not make the reader ask for
// gigabytes (and a 64-bit build might get them). A larger claim is reported as the
// allocation failure it would be on a 32-bit system (code 5).
constexpr uint32_t MaxRecordSize = 64u << 20;

// Finds the magic in the search window and sets *archiveStart to the position of the first
// block header. `buffer` holds ArchiveSearchSkip + ArchiveSearchLength bytes. True when
// found.
bool FindArchiveMagic(ArchiveSource* source, unsigned char* buffer, uint32_t* archiveStart);

// What ReadBlock read: the record, in a new allocation that the caller frees (null after
// a failure), and what its header and its decoder said.
struct BlockRecord {
    unsigned char* record;
    uint32_t size;         // the record's size (a coded one's announced size; a stream
                           // shorter than announced leaves zeros)
    uint32_t codecStatus;  // the decoder's status (DecodeTarget::status; 0 when stored)
};

// Reads (and decodes) the payload after `header`, read just before, into `out`. 0, 1 read
// failed, 5 no memory (or a size beyond MaxRecordSize), 31 damaged (a coded payload too
// short for its header and method byte, or a stream that does not decode).
int ReadBlock(ArchiveSource* source, const unsigned char* header, BlockRecord* out);

// What a caller may want to see of the walk (both calls optional): each block header as it
// is read, with the action the rules chose (`length` 0 headers included, as SkipBlock), and
// each record as ReadBlock returned it, before the rules take it.
struct WalkObserver {
    void (*block)(void* context, uint32_t offset, uint16_t kind, uint16_t flags, uint32_t length,
                  BlockAction action);
    void (*record)(void* context, uint16_t kind, const unsigned char* record, uint32_t size);
    void* context;
};

// Walks the blocks from `start` up to the FileDataBlock with the rules of `state` (set up
// by StartReading), then FinishReading. Returns 0 when the archive is usable; the walk's
// code (1 a header or payload cannot be read, 5, 12, 31) or FinishReading's result
// (ArchiveIncomplete, RecordDamaged) otherwise. The retained records stay in the caller's
// ArchiveRecords: on failure the caller frees them (after showing message 7.31, which
// needs the texts).
int WalkArchive(ArchiveSource* source, uint32_t start, ReaderState* state,
                const WalkObserver* observer);
