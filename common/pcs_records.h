#pragma once
// The printer configuration set: its 200-byte header and one record per head configuration, written by the
// configuration manager and read by the main program. Identical in 32- and 64-bit builds (no pointers inside).
//
// Little-endian, fixed-width fields, natural alignment (every named offset is checked below, so nothing needs
// packing). Padding arrays (reservedN, at byte N) hold bytes that no one interprets; they are carried unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

// The set file: u32 magic, the header, N records, u32 checksum over header and records (magic excluded).
constexpr uint32_t kPcsMagic = 0x20160101;
// The format version the configuration manager writes on every store.
constexpr uint32_t kPcsVersion = 0x20180115;
// Below this version the position tables hold hundredths of a millimetre instead of micrometres.
constexpr uint32_t kPcsVersionMicrometres = 0x20160501;

// Option bits of the header (dwOptions): the machine's optional equipment and ways of printing.
constexpr uint32_t kPcsOptSpotHalfFire = 0x1;     // spot colours fire at half rate
constexpr uint32_t kPcsOptLifterBackHeight = 0x2; // the lifter goes back to the print height
constexpr uint32_t kPcsOptGroupIndependent = 0x4; // head groups print independently (no group alignment)
constexpr uint32_t kPcsOptVerticalReverse = 0x8;  // heads mounted flipped: nozzle data in reverse row order
constexpr uint32_t kPcsOptPhaseReverse = 0x10;    // print phase reversed
constexpr uint32_t kPcsOptCarriageLift = 0x20;    // carriage lift enabled
constexpr uint32_t kPcsOptHomeRight = 0x40;       // carriage home on the right side
constexpr uint32_t kPcsOptRollAndFlat = 0x80;     // the machine prints both roll and flatbed media
constexpr uint32_t kPcsOptClean = 0x100;          // head cleaning station present
constexpr uint32_t kPcsOptCapping = 0x200;        // capping station present
constexpr uint32_t kPcsOptMediaDetect = 0x400;    // media detection present
constexpr uint32_t kPcsOptMediaMonitor = 0x800;   // media faults are watched during printing
constexpr uint32_t kPcsOptUvLamp = 0x1000;        // UV lamps under the program's control
constexpr uint32_t kPcsOptDoublePrint = 0x2000;   // double printing offered
constexpr uint32_t kPcsOptStepByLength = 0x4000;  // the feed step is adjusted by the printed length
constexpr uint32_t kPcsOptPlc = 0x8000;           // the machine talks to a PLC

// Head types: the value of the header's nHeadType indexes this list.
constexpr int kPcsHeadTypeCount = 22;
inline const char* const kPcsHeadTypeNames[kPcsHeadTypeCount] = {
    "Xaar128", "Konica256", "Konica512", "Konica512-Gray", "Xaar382",  "X500",     "SPT510", "PQ512",
    "X1001",   "SPT508",    "Ricoh-G5",  "Ricoh-G4",       "Ricoh-GH", "KM-1024I", "SG1024", "KyJ4A/B",
    "GMA33",   "Samba",     "GMA99",     "X2001",          "QS256",    "M600"};

// The header of a printer configuration set (200 bytes, 50 words).
struct tag_PCSHeader
{
    // +0 format version; the configuration manager writes kPcsVersion on every store
    uint32_t dwVersion;
    // +4 device code; bit 0 asks the main program to derive nozzle positions from head and row offsets
    uint32_t dwDeviceCode;
    // +8 X resolution (dpi) of the print encoder, the machine's X resolution; default 720.0
    float fEncoderDpi;
    uint32_t nControlGroups;  // +12 control groups (print engines) sharing the channels; default 1
    uint32_t dwImported;      // +16 set to 1 by the importers; not otherwise read or written
    uint32_t nMaxFireHz;      // +20 highest head fire frequency (Hz) with one bit a dot
    uint32_t nFirePulseWidth; // +24 head fire pulse width, handed to the parameter block
    uint32_t dwKept28;        // +28 loaded and stored back unchanged; nothing reads it
    uint32_t dwZero32;        // +32 written as 0; nothing reads it
    uint32_t nRecordCount;    // +36 record count N
    uint32_t nCurrentRecord;  // +40 index of the current record; the configuration manager stores 0
    // +44 physical data channels of the board (at most 256); channels at or above it print nothing
    uint32_t nChannelCount;
    char szComment[16];       // +48 operator's comment, at most 15 characters and a terminating zero
    char szComment2[16];      // +64 second half of the 32-byte comment of the older formats; not shown
    uint32_t dwTankTable[16]; // +80 ink tank of each of the 16 colour slots
    uint32_t dwOptions;       // +144 option bits (kPcsOpt*); bits 16..31 stored back as loaded
    float fCalibDpi;          // +148 X resolution (dpi) written into calibration files; default 720.0
    uint32_t nHeadCount;      // +152 number of print heads
    uint32_t nHeadType;       // +156 print head type: index into the head type list
    float fZero160;           // +160 written as 0.0; nothing reads it
    uint32_t nAppType;        // +164 application type id; the driver's machine kind
    uint32_t nRowsUnit;       // +168 unit of the calibration rows (the importers set 1)
    uint32_t nMachineType;    // +172 machine type: 0 plotter, 1 flatbed, 2 roll
    uint32_t nGreyFireHz;     // +176 highest head fire frequency (Hz) with two or more bits a dot
    uint32_t nInkSupplyCount; // +180 number of ink supplies
    // +184 where the print encoder signal comes from: 0 main board, 1 printer board, 2 another source
    uint32_t nEncoderSource;
    uint8_t bZero188[12]; // +188 written as 0; nothing reads them
};

// One printer configuration (45,128 bytes): head layout, channel map, nozzle positions, colours, pass table.
// Indices: colour c 0..15, group g 0..7, split k 0..15; head h = c x 8 + g, entry e = h x 16 + k.
struct tag_PrintHeadOpt
{
    float fHeadDpi;     // +0 physical Y resolution (dpi) of the heads: the machine's Y resolution
    float fStdStep[24]; // +4 standard step of each pass-table row; default 508.0
    // +100 pass-table rows: bit 0 row enabled, bits 8..15 pass count; default (row + 1) << 8
    uint32_t dwPassRow[24];
    uint32_t nColours;        // +196 colours, 1..16; default 1
    uint32_t nGroups;         // +200 groups stacked along the feed, 1..8; default 1
    uint32_t nJetsPerGroup;   // +204 jets (nozzles) per group; default 128
    uint32_t nSplitCount;     // +208 data channels of one colour within a head, 1..16; default 1
    uint32_t nCombType;       // +212 combination type word; default 1 (the record editor stores 0)
    uint32_t nDataLines;      // +216 nozzle data rows per channel, 1..4096; default 128
    uint32_t nDataLineOffset; // +220 first data row of a head, 0..4096; default 0
    uint32_t dwChannel[2048]; // +224 physical data channel of each entry e = (c x 8 + g) x 16 + k
    // +8416 1 for each physical channel that an entry of the channel map uses; never cleared
    uint32_t dwChannelInUse[256];
    uint32_t nSpotColours; // +9440 spot colours: the last colours, which carry white and varnish
    // +9444 jet rate: 1 normal, 2 double nozzle mode (new records 0; the editor offers 1)
    uint32_t nJetRate;
    uint8_t bKept9448[512];    // +9448 carried unchanged; nothing reads them
    float fHeadXOffsetMm[128]; // +9960 X offset of each head h = c x 8 + g, mm
    // +10472 position table A: X position of each entry, um; word 0 for home on the right, word 1 for home on the left
    int32_t nPosA[2048][2];
    int32_t nHeadYOffset[128]; // +26856 Y offset of each head, nozzles
    // +27368 position table B: colour offset of each entry, um, same shape as table A
    int32_t nPosB[2048][2];
    // +43752 a word per head, carried from the older formats; the main program's per-head base offsets
    uint32_t dwHeadWord[128];
    char szPassComment[24][16]; // +44264 comment of each pass-table row (15 characters and a zero)
    // +44648 name of each colour slot (15 characters and a zero), drawn as a pattern label
    char szColourName[16][16];
    uint32_t dwColourRGB[16]; // +44904 display colour of each colour slot, 0x00BBGGRR
    uint8_t ColourKind[16];   // +44968 kind of each colour slot: 1 colour ink, 2 white, 4 varnish
    uint8_t InkId[16];        // +44984 global ink id of each colour slot (ink-id table)
    // +45000 data index of each colour slot; the number of the physical head that prints colour c
    uint8_t DataIndex[16];
    uint8_t bReserved45016[16]; // +45016 reserved, 0
    float fRowXOffsetMm[16];    // +45032 X offset of each nozzle row of the head type, mm (quick layout)
    char szName[32];            // +45096 configuration name, zero-terminated
};

static_assert(sizeof(tag_PCSHeader) == 200);
static_assert(offsetof(tag_PCSHeader, dwVersion) == 0);
static_assert(offsetof(tag_PCSHeader, dwDeviceCode) == 4);
static_assert(offsetof(tag_PCSHeader, fEncoderDpi) == 8);
static_assert(offsetof(tag_PCSHeader, nControlGroups) == 12);
static_assert(offsetof(tag_PCSHeader, dwImported) == 16);
static_assert(offsetof(tag_PCSHeader, nMaxFireHz) == 20);
static_assert(offsetof(tag_PCSHeader, nFirePulseWidth) == 24);
static_assert(offsetof(tag_PCSHeader, dwKept28) == 28);
static_assert(offsetof(tag_PCSHeader, dwZero32) == 32);
static_assert(offsetof(tag_PCSHeader, nRecordCount) == 36);
static_assert(offsetof(tag_PCSHeader, nCurrentRecord) == 40);
static_assert(offsetof(tag_PCSHeader, nChannelCount) == 44);
static_assert(offsetof(tag_PCSHeader, szComment) == 48);
static_assert(offsetof(tag_PCSHeader, szComment2) == 64);
static_assert(offsetof(tag_PCSHeader, dwTankTable) == 80);
static_assert(offsetof(tag_PCSHeader, dwOptions) == 144);
static_assert(offsetof(tag_PCSHeader, fCalibDpi) == 148);
static_assert(offsetof(tag_PCSHeader, nHeadCount) == 152);
static_assert(offsetof(tag_PCSHeader, nHeadType) == 156);
static_assert(offsetof(tag_PCSHeader, fZero160) == 160);
static_assert(offsetof(tag_PCSHeader, nAppType) == 164);
static_assert(offsetof(tag_PCSHeader, nRowsUnit) == 168);
static_assert(offsetof(tag_PCSHeader, nMachineType) == 172);
static_assert(offsetof(tag_PCSHeader, nGreyFireHz) == 176);
static_assert(offsetof(tag_PCSHeader, nInkSupplyCount) == 180);
static_assert(offsetof(tag_PCSHeader, nEncoderSource) == 184);
static_assert(offsetof(tag_PCSHeader, bZero188) == 188);
static_assert(sizeof(tag_PrintHeadOpt) == 45128);
static_assert(offsetof(tag_PrintHeadOpt, fHeadDpi) == 0);
static_assert(offsetof(tag_PrintHeadOpt, fStdStep) == 4);
static_assert(offsetof(tag_PrintHeadOpt, dwPassRow) == 100);
static_assert(offsetof(tag_PrintHeadOpt, nColours) == 196);
static_assert(offsetof(tag_PrintHeadOpt, nGroups) == 200);
static_assert(offsetof(tag_PrintHeadOpt, nJetsPerGroup) == 204);
static_assert(offsetof(tag_PrintHeadOpt, nSplitCount) == 208);
static_assert(offsetof(tag_PrintHeadOpt, nCombType) == 212);
static_assert(offsetof(tag_PrintHeadOpt, nDataLines) == 216);
static_assert(offsetof(tag_PrintHeadOpt, nDataLineOffset) == 220);
static_assert(offsetof(tag_PrintHeadOpt, dwChannel) == 224);
static_assert(offsetof(tag_PrintHeadOpt, dwChannelInUse) == 8416);
static_assert(offsetof(tag_PrintHeadOpt, nSpotColours) == 9440);
static_assert(offsetof(tag_PrintHeadOpt, nJetRate) == 9444);
static_assert(offsetof(tag_PrintHeadOpt, bKept9448) == 9448);
static_assert(offsetof(tag_PrintHeadOpt, fHeadXOffsetMm) == 9960);
static_assert(offsetof(tag_PrintHeadOpt, nPosA) == 10472);
static_assert(offsetof(tag_PrintHeadOpt, nHeadYOffset) == 26856);
static_assert(offsetof(tag_PrintHeadOpt, nPosB) == 27368);
static_assert(offsetof(tag_PrintHeadOpt, dwHeadWord) == 43752);
static_assert(offsetof(tag_PrintHeadOpt, szPassComment) == 44264);
static_assert(offsetof(tag_PrintHeadOpt, szColourName) == 44648);
static_assert(offsetof(tag_PrintHeadOpt, dwColourRGB) == 44904);
static_assert(offsetof(tag_PrintHeadOpt, ColourKind) == 44968);
static_assert(offsetof(tag_PrintHeadOpt, InkId) == 44984);
static_assert(offsetof(tag_PrintHeadOpt, DataIndex) == 45000);
static_assert(offsetof(tag_PrintHeadOpt, bReserved45016) == 45016);
static_assert(offsetof(tag_PrintHeadOpt, fRowXOffsetMm) == 45032);
static_assert(offsetof(tag_PrintHeadOpt, szName) == 45096);
