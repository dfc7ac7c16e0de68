#pragma once
// Readers of the two older formats of the printer configuration set, ".cfg" (164-byte header, 4,168-byte
// records) and ".hln" (first word 0x20051016, 196-byte header, 13,960-byte records). Both hold at most 8 colours,
// 4 groups and 4 splits a record (".hln" keeps room for 8 splits, of which 4 are taken) and store nozzle positions
// in dots at the header's X resolution; the readers spread the tables into the 16 x 8 x 16 tables of the current
// record and convert the positions to micrometres.
//
// Both have the shape of CPcsSet::Importer: they get the bytes after the file's first word, read the older
// header, the records and the stored byte sum into a set of their own, and replace the caller's set only when
// everything was there and the sum matched (1); otherwise the caller's set stays exactly as it was (0).
#include <cstddef>
#include <cstdint>

#include "common/pcs_file.h"

constexpr uint32_t kHlnMagicWord = 0x20051016;

// The layout of an older format: the sizes and the offsets that are taken.
struct OldFormatLayout
{
    size_t headerSize;
    size_t recordSize;
    size_t headTypeAt, machineTypeAt; // in the header
    size_t splitStride;               // splits kept per (colour, group) in the record's tables
    size_t channelsAt, blockAt, posAAt, yAt, posBAt, headWordAt, commentsAt, namesAt, coloursAt, nameAt;
};
extern const OldFormatLayout kCfgLayout;
extern const OldFormatLayout kHlnLayout;

int ImportCfg(CPcsSet& set, const uint8_t* rest, size_t size);
int ImportHln(CPcsSet& set, const uint8_t* rest, size_t size);

// Dots at an X resolution to micrometres: rounded half away from zero to 0.1 mm, held as a single-precision
// millimetre value, then truncated to whole micrometres in double precision (0.7 mm gives 699).
int32_t OldDotsToMicrometres(int32_t dots, float xDpi);
