#pragma once
// Records of one print task on its way from the main program through the print-job driver to the pass
// processor: the task record with its image entries and settings block, the print mode, and the job's
// image-processing mode. The task record and the print mode are also file formats.
//
// Little-endian, fixed-width fields, natural alignment (every named offset is checked below, so nothing needs
// packing). Padding arrays (reservedN, at byte N) hold bytes that no one interprets; they are carried unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/image_records.h"

// One image entry of a task (272 bytes).
struct tag_TASK_IMAGE
{
    // +0 1 a print file on disk chosen by the operator, 0 a live job handed over by a RIP or a pattern file; bit 2
    // stored bottom-up (read from the end)
    uint32_t nMode;
    uint32_t dwReserved4; // +4 0 in every task this system builds; nothing reads it
    uint32_t dwReserved8; // +8 0 in every task this system builds; nothing reads it
    char szPath[260];     // +12 full path of the print file
};

static_assert(sizeof(tag_TASK_IMAGE) == 272);
static_assert(offsetof(tag_TASK_IMAGE, nMode) == 0);
static_assert(offsetof(tag_TASK_IMAGE, dwReserved4) == 4);
static_assert(offsetof(tag_TASK_IMAGE, dwReserved8) == 8);
static_assert(offsetof(tag_TASK_IMAGE, szPath) == 12);

// The 36 data bytes of a layer layout: layer count and eight layer words.
struct tag_LAYER_DATA
{
    uint32_t nLayerCount; // +0 layer count, 1..8
    // +4 layer words: bits 0, 1, 2 colour, white, varnish; 255 = the task's own colour/white/varnish settings decide
    uint32_t dwLayer[8];
};

static_assert(sizeof(tag_LAYER_DATA) == 36);
static_assert(offsetof(tag_LAYER_DATA, nLayerCount) == 0);
static_assert(offsetof(tag_LAYER_DATA, dwLayer) == 4);

// The settings block of a task (880 bytes, task +1104), copied whole into the image-processing mode +0.
// Offsets below are within the block.
struct tag_TASK_SETTINGS
{
    // +0 bit 0 repeat (tiling), bit 1 crop, bit 2 colour bars (from parameter +17344), bits 4..5 colour-bar side
    // (parameter option bits 6..7), bit 6 colour-bar mask (option bit 26)
    uint32_t dwProcFlags;
    float fRepeatX;  // +4 copies side by side in X (at least 1.0; may be fractional)
    float fRepeatY;  // +8 copies in Y (at least 1.0)
    float fGapX;     // +12 gap between copies in X (mm)
    float fGapY;     // +16 gap between copies in Y (mm)
    float fCropX0;   // +20 crop window start, mm from the image's right edge
    float fCropY0;   // +24 crop window start, mm from the image's bottom edge
    float fCropX1;   // +28 crop window end from the right edge
    float fCropY1;   // +32 crop window end from the bottom edge
    float fScale;    // +36 1.0; the line readers' Y stretch factor
    float fStretchX; // +40 X stretch factor of the line readers
    // +44 passes per print swath (a follow-up layer's pass count replaces it; the pass processor multiplies it by the
    // white repeat)
    uint32_t nPassCount;
    float fMachXDpi; // +48 machine X resolution (parameter +0); the target X resolution
    float fMachYDpi; // +52 machine Y resolution (parameter +4); the Y resolution per pass
    uint8_t reserved56[4];
    // +60 1 = the line readers mirror the image across X (task dialog check 1138)
    uint32_t bMirror;
    // +64 1 = the line readers take the image's lines in reverse order (task dialog check 1102)
    uint32_t bReverseRead;
    uint32_t bFeatherEdge; // +68 feather edge flag
    // +72 1 = the line readers keep the exact Y line scale instead of rounding it to a whole number; the pass processor
    // copies it from bit 5 of the job's mode flags
    uint32_t bExactLineScale;
    uint32_t bInkVolume; // +76 0 as built; the ink-volume flag
    uint8_t reserved80[4];
    uint32_t bNoColour;      // +84 0 the colour layer prints, 1 no colour
    uint32_t bFeather;       // +88 1 as built; the feather flag
    float fColourBarWidthMm; // +92 colour-bar width (mm), from the parameter block's fColourBarWidthMm
    float fColourBarGapMm;   // +96 colour-bar gap (mm), from the parameter block's fColourBarGapMm
    float fColourBarPitchMm; // +100 colour-bar pitch (mm), from the parameter block's fColourBarPitchMm
    uint32_t nLabelGapMm;    // +104 label gap in whole mm, from the parameter block's fLabelGapMm
    uint32_t nLabelHeightMm; // +108 label height in whole mm, from the parameter block's fLabelHeightMm
    uint32_t bStepPrint;     // +112 0 as built; the step-print flag
    // +116 double print (task dialog check 1117); the driver reads it as scale strip on (no lead-in)
    uint32_t bDoublePrint;
    // +120 parameter +140, +144, +136, +132; the line readers' scale block size, strip gap, bottom and top blank (mm),
    // written back with the strip sizes
    float fDoublePrint[4];
    uint32_t dwDoublePrintBits; // +136 parameter +17340; the strip channel mask
    uint32_t nWhiteEdgeMode;    // +140 0 as built; white-edge mode
    uint32_t bCaption;          // +144 the driver composes the caption into szCaption (task dialog check 1010)
    // +148 calibration builders: 1 when the pattern uses more than one group; the high-resolution flag under head-area
    // control
    uint32_t nPatternFlag;
    // +152 layer layout (default one layer, all words 255); nLayerCount is the layer select
    tag_LAYER_DATA Layers;
    uint32_t nWhiteMode;   // +188 white layer mode: 0 none, 1, 2, 3 or 5
    uint32_t nVarnishMode; // +192 varnish setting 0..5 (also enables the follow-up layers)
    uint32_t nLayerValue;  // +196 task dialog 1141 (default 1); the print-mode word
    // +200 calibration builders: pattern repeat count; the head-area pass divider
    uint32_t nPatternRepeat;
    // +204 written by the driver: the task name is printed as a label (bar code on)
    uint32_t bNameLabel;
    char szFont[32];      // +208 font face of printed texts
    char szLabel[256];    // +240 name copy and bar-code text (written by the driver)
    char szCaption[256];  // +496 caption (written by the driver; the last byte is always 0)
    uint32_t bYOffsetRef; // +752 Y offset reference flag of the pass processor
    uint8_t reserved756[124];
};

static_assert(sizeof(tag_TASK_SETTINGS) == 880);
static_assert(offsetof(tag_TASK_SETTINGS, dwProcFlags) == 0);
static_assert(offsetof(tag_TASK_SETTINGS, fRepeatX) == 4);
static_assert(offsetof(tag_TASK_SETTINGS, fRepeatY) == 8);
static_assert(offsetof(tag_TASK_SETTINGS, fGapX) == 12);
static_assert(offsetof(tag_TASK_SETTINGS, fGapY) == 16);
static_assert(offsetof(tag_TASK_SETTINGS, fCropX0) == 20);
static_assert(offsetof(tag_TASK_SETTINGS, fCropY0) == 24);
static_assert(offsetof(tag_TASK_SETTINGS, fCropX1) == 28);
static_assert(offsetof(tag_TASK_SETTINGS, fCropY1) == 32);
static_assert(offsetof(tag_TASK_SETTINGS, fScale) == 36);
static_assert(offsetof(tag_TASK_SETTINGS, fStretchX) == 40);
static_assert(offsetof(tag_TASK_SETTINGS, nPassCount) == 44);
static_assert(offsetof(tag_TASK_SETTINGS, fMachXDpi) == 48);
static_assert(offsetof(tag_TASK_SETTINGS, fMachYDpi) == 52);
static_assert(offsetof(tag_TASK_SETTINGS, bMirror) == 60);
static_assert(offsetof(tag_TASK_SETTINGS, bReverseRead) == 64);
static_assert(offsetof(tag_TASK_SETTINGS, bFeatherEdge) == 68);
static_assert(offsetof(tag_TASK_SETTINGS, bExactLineScale) == 72);
static_assert(offsetof(tag_TASK_SETTINGS, bInkVolume) == 76);
static_assert(offsetof(tag_TASK_SETTINGS, bNoColour) == 84);
static_assert(offsetof(tag_TASK_SETTINGS, bFeather) == 88);
static_assert(offsetof(tag_TASK_SETTINGS, fColourBarWidthMm) == 92);
static_assert(offsetof(tag_TASK_SETTINGS, fColourBarGapMm) == 96);
static_assert(offsetof(tag_TASK_SETTINGS, fColourBarPitchMm) == 100);
static_assert(offsetof(tag_TASK_SETTINGS, nLabelGapMm) == 104);
static_assert(offsetof(tag_TASK_SETTINGS, nLabelHeightMm) == 108);
static_assert(offsetof(tag_TASK_SETTINGS, bStepPrint) == 112);
static_assert(offsetof(tag_TASK_SETTINGS, bDoublePrint) == 116);
static_assert(offsetof(tag_TASK_SETTINGS, fDoublePrint) == 120);
static_assert(offsetof(tag_TASK_SETTINGS, dwDoublePrintBits) == 136);
static_assert(offsetof(tag_TASK_SETTINGS, nWhiteEdgeMode) == 140);
static_assert(offsetof(tag_TASK_SETTINGS, bCaption) == 144);
static_assert(offsetof(tag_TASK_SETTINGS, nPatternFlag) == 148);
static_assert(offsetof(tag_TASK_SETTINGS, Layers) == 152);
static_assert(offsetof(tag_TASK_SETTINGS, nWhiteMode) == 188);
static_assert(offsetof(tag_TASK_SETTINGS, nVarnishMode) == 192);
static_assert(offsetof(tag_TASK_SETTINGS, nLayerValue) == 196);
static_assert(offsetof(tag_TASK_SETTINGS, nPatternRepeat) == 200);
static_assert(offsetof(tag_TASK_SETTINGS, bNameLabel) == 204);
static_assert(offsetof(tag_TASK_SETTINGS, szFont) == 208);
static_assert(offsetof(tag_TASK_SETTINGS, szLabel) == 240);
static_assert(offsetof(tag_TASK_SETTINGS, szCaption) == 496);
static_assert(offsetof(tag_TASK_SETTINGS, bYOffsetRef) == 752);

// A print mode (764 bytes); the ".pmc" file is the record itself. "editor" below is the print-mode editor
// dialog, the one place that writes the record; the control named keeps a field traceable to it.
struct tag_PRTMODE_PARAM
{
    uint32_t nId; // +0 assigned by the manager at each scan
    // +4 1 = record in use (set on every write); in a job's copy: a print mode is present
    uint32_t bInUse;
    // +8 bit 0 check 1282, 1 check 1283, 2..3 the task's board option, 4 white layer alone, 5 check 1103, 7 check 1101
    // (and the pass processor's 0x80, 0x100, 0x400)
    uint32_t dwFlags;
    uint32_t nFixedPass; // +12 fixed pass count 1..24, 0 none
    // +16 bits 0..3 checks 1112..1115; in a job's copy the UV lamp selection (bit 8: the task's own)
    uint32_t dwChecks;
    uint32_t dwZero20; // +20 written as 0 by the editor; nothing reads it
    // +24 print speed level 1..3 for jobs of this mode (editor combo 1083); 0 keeps the machine's level. The pass
    // motion takes it when the job's scan width allows that speed
    uint32_t nSpeedLevel;
    // +28 Y speed index 1..4 of the job's feeds (editor combo 1087, index + 1), used by the pass motion instead of the
    // machine's
    uint32_t nYSpeedIndex;
    uint32_t nMaskLineDiv;    // +32 image lines per mask row (editor combo 1124 index + 1)
    float fInkVolume;         // +36 ink-volume factor (editor combo 1126 value)
    uint32_t nFeatherType;    // +40 feather type (editor combo 1088 code)
    uint32_t nFeatherNozzles; // +44 feather nozzles (editor field 1256)
    uint32_t nWhiteMode;      // +48 white mode (editor combo 1121 value)
    uint32_t nWhiteRepeat;    // +52 white repeat (editor field 1141)
    float fWhiteDensity;      // +56 white density (editor field 1143)
    uint32_t bAltHalves;      // +60 alternating halves (editor check 1281)
    uint32_t bHighRes;        // +64 high-resolution flag (editor check 1017)
    uint32_t nCombo1084;      // +68 index 0..3 of editor combo 1084; carried, nothing reads it
    uint32_t nCombo1086;      // +72 index of editor combo 1086; carried, nothing reads it
    uint32_t nVarnishMode;    // +76 varnish mode (editor combo 1123 index, 0..5)
    uint32_t nMicroOption;    // +80 micro option (editor combo 1161 index, 0..1)
    // +84 value of editor field 1145 (1 in the built-in mode); carried, nothing reads it
    uint32_t nEdit1145;
    uint32_t nFollowLayer; // +88 follow-up layer pass count (combo 1009: 1..24, 0 none)
    // +92 second follow-up layer word (combo 1014); the driver reads it as the UV-off flag
    uint32_t nFollowLayer2;
    float fVarnishDensity; // +96 varnish density (editor field 1144)
    uint8_t reserved100[16];
    tag_LAYER_DATA Layers; // +116 layer layout (combo 1160; default one layer, all words 255)
    char szMedia[32];      // +152 media name (at most 30 characters from the medium)
    char szName[64];       // +184 print-mode name = file name without ".pmc"; byte 247 always 0
    uint8_t reserved248[16];
    // +264 strength of the edge dots of the shape feathering (used when below 100, else 0); the editor always saves 0
    uint32_t nEdgeDotStrength;
    // +268 bits 0..7: hidden checks 1284..1291; a shape-feather value of the pass processor
    uint32_t dwHiddenChecks;
    uint32_t nFeatherShape; // +272 feather shape
    float fDensityFactor;   // +276 density factor
    // +280 slant (editor field 1142); each print start takes it as a whole number into the parameter block's
    // nPrintModeSlant
    float fSlant;
    uint8_t reserved284[476];
    uint32_t dwSum; // +760 CalcByteSum of bytes 0..759
};

static_assert(sizeof(tag_PRTMODE_PARAM) == 764);
static_assert(offsetof(tag_PRTMODE_PARAM, nId) == 0);
static_assert(offsetof(tag_PRTMODE_PARAM, bInUse) == 4);
static_assert(offsetof(tag_PRTMODE_PARAM, dwFlags) == 8);
static_assert(offsetof(tag_PRTMODE_PARAM, nFixedPass) == 12);
static_assert(offsetof(tag_PRTMODE_PARAM, dwChecks) == 16);
static_assert(offsetof(tag_PRTMODE_PARAM, dwZero20) == 20);
static_assert(offsetof(tag_PRTMODE_PARAM, nSpeedLevel) == 24);
static_assert(offsetof(tag_PRTMODE_PARAM, nYSpeedIndex) == 28);
static_assert(offsetof(tag_PRTMODE_PARAM, nMaskLineDiv) == 32);
static_assert(offsetof(tag_PRTMODE_PARAM, fInkVolume) == 36);
static_assert(offsetof(tag_PRTMODE_PARAM, nFeatherType) == 40);
static_assert(offsetof(tag_PRTMODE_PARAM, nFeatherNozzles) == 44);
static_assert(offsetof(tag_PRTMODE_PARAM, nWhiteMode) == 48);
static_assert(offsetof(tag_PRTMODE_PARAM, nWhiteRepeat) == 52);
static_assert(offsetof(tag_PRTMODE_PARAM, fWhiteDensity) == 56);
static_assert(offsetof(tag_PRTMODE_PARAM, bAltHalves) == 60);
static_assert(offsetof(tag_PRTMODE_PARAM, bHighRes) == 64);
static_assert(offsetof(tag_PRTMODE_PARAM, nCombo1084) == 68);
static_assert(offsetof(tag_PRTMODE_PARAM, nCombo1086) == 72);
static_assert(offsetof(tag_PRTMODE_PARAM, nVarnishMode) == 76);
static_assert(offsetof(tag_PRTMODE_PARAM, nMicroOption) == 80);
static_assert(offsetof(tag_PRTMODE_PARAM, nEdit1145) == 84);
static_assert(offsetof(tag_PRTMODE_PARAM, nFollowLayer) == 88);
static_assert(offsetof(tag_PRTMODE_PARAM, nFollowLayer2) == 92);
static_assert(offsetof(tag_PRTMODE_PARAM, fVarnishDensity) == 96);
static_assert(offsetof(tag_PRTMODE_PARAM, Layers) == 116);
static_assert(offsetof(tag_PRTMODE_PARAM, szMedia) == 152);
static_assert(offsetof(tag_PRTMODE_PARAM, szName) == 184);
static_assert(offsetof(tag_PRTMODE_PARAM, nEdgeDotStrength) == 264);
static_assert(offsetof(tag_PRTMODE_PARAM, dwHiddenChecks) == 268);
static_assert(offsetof(tag_PRTMODE_PARAM, nFeatherShape) == 272);
static_assert(offsetof(tag_PRTMODE_PARAM, fDensityFactor) == 276);
static_assert(offsetof(tag_PRTMODE_PARAM, fSlant) == 280);
static_assert(offsetof(tag_PRTMODE_PARAM, dwSum) == 760);

// One print task (2,312 bytes). Also a file format (history, side file, print records, profile value).
struct tag_PRINT_TASKITEM
{
    uint32_t nTaskID; // +0 task id
    // +4 1: the task's layer words (settings +152..+199) override the print mode's
    uint32_t bOwnLayers;
    uint32_t nState;              // +8 0 waiting, 1 printing, 2 paused
    uint32_t nImageCount;         // +12 used image entries (1..4)
    tag_TASK_IMAGE Images[4];     // +16 image entries
    tag_TASK_SETTINGS Settings;   // +1104 copied whole into the image-processing mode +0
    tag_PRT_IMAGE_HEAD ImageInfo; // +1984 the first 48 bytes of the file's image information
    // +2032 flag word: bit 0 resume, 1 pattern task, 8..15 and 23..31 job options, 16..19 speed level, 20, 22, 25 feed
    // values valid, 28 delete file, 30 grey mode
    uint32_t dwTaskFlags;
    uint32_t nLastResult; // +2036 result of the last run: non-zero resumes
    // +2040 media position kept when the run stopped; the driver reads it as the step to feed before the resume pass
    float fResumeY;
    uint32_t nStartPass; // +2044 pass at which the driver starts (0 = first); the resume pass
    // +2048 scan width value of the configuration converted to the image X resolution; the driver's speed word (bounds
    // the X speed index)
    uint32_t nScanDots;
    uint32_t nTotalPasses; // +2052 written by the driver
    uint32_t nCopies;      // +2056 copies to print (at least 1)
    uint32_t bWhiteOnly;   // +2060 written by the driver: the job prints its white layer alone
    // +2064 task dialog check 1100 (machine types 1 and 2); the driver's side word, toggled by its tail process and
    // read by the pass processor as a reverse-order request
    uint32_t nSideOption;
    // +2068 written by the driver from the image-processing mode: the X resolution divider
    uint32_t nProcResult;
    // +2072 step-pattern feed value (with flag bit 25): fixed Y step (counts)
    uint32_t nFeedA;
    uint32_t nFeedB; // +2076 second step-pattern feed value: fixed-step count
    float fStartY;   // +2080 Y start position (mm)
    float fStartX;   // +2084 X start position (mm)
    uint8_t reserved2088[4];
    uint32_t bModeWhiteOnly; // +2092 print-mode flag bit 4; the driver's white-only request
    // +2096 1 when the print mode's flag bits 2 or 3 are set; the driver's UV power mode
    uint32_t nModeBoardOpt;
    // +2100 1 = measure the media thickness before the job starts (task dialog check 1101)
    uint32_t bDetectThickness;
    char szName[64];        // +2104 task name, at most 63 characters
    uint32_t nFollowLayer;  // +2168 pass count of the first follow-up layer (print-mode +88)
    uint32_t nFollowLayer2; // +2172 second follow-up word (print-mode +92)
    // +2176 work-ready dialog value, cleared once the driver accepted the task
    uint32_t nReadyValue;
    uint32_t bFollowRun;             // +2180 written by the driver: the task runs as a follow-up layer job
    union {                          // +2184 print mode of the task; meaningless in a stored copy
        tag_PRTMODE_PARAM* pPrtMode; // in memory: the print mode, or null
        uint64_t qwPrtModeSlot;      // keeps the slot 8 bytes wide on every word size
    };
    uint8_t reserved2192[72];
    uint32_t nStartCount; // +2264 incremented each time the driver accepted the task
    uint8_t reserved2268[8];
    uint32_t bNoReadyWait; // +2276 start at once at the end of a job (task dialog check 1112)
    uint8_t reserved2280[32];
};

static_assert(sizeof(tag_PRINT_TASKITEM) == 2312);
static_assert(offsetof(tag_PRINT_TASKITEM, nTaskID) == 0);
static_assert(offsetof(tag_PRINT_TASKITEM, bOwnLayers) == 4);
static_assert(offsetof(tag_PRINT_TASKITEM, nState) == 8);
static_assert(offsetof(tag_PRINT_TASKITEM, nImageCount) == 12);
static_assert(offsetof(tag_PRINT_TASKITEM, Images) == 16);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings) == 1104);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo) == 1984);
static_assert(offsetof(tag_PRINT_TASKITEM, dwTaskFlags) == 2032);
static_assert(offsetof(tag_PRINT_TASKITEM, nLastResult) == 2036);
static_assert(offsetof(tag_PRINT_TASKITEM, fResumeY) == 2040);
static_assert(offsetof(tag_PRINT_TASKITEM, nStartPass) == 2044);
static_assert(offsetof(tag_PRINT_TASKITEM, nScanDots) == 2048);
static_assert(offsetof(tag_PRINT_TASKITEM, nTotalPasses) == 2052);
static_assert(offsetof(tag_PRINT_TASKITEM, nCopies) == 2056);
static_assert(offsetof(tag_PRINT_TASKITEM, bWhiteOnly) == 2060);
static_assert(offsetof(tag_PRINT_TASKITEM, nSideOption) == 2064);
static_assert(offsetof(tag_PRINT_TASKITEM, nProcResult) == 2068);
static_assert(offsetof(tag_PRINT_TASKITEM, nFeedA) == 2072);
static_assert(offsetof(tag_PRINT_TASKITEM, nFeedB) == 2076);
static_assert(offsetof(tag_PRINT_TASKITEM, fStartY) == 2080);
static_assert(offsetof(tag_PRINT_TASKITEM, fStartX) == 2084);
static_assert(offsetof(tag_PRINT_TASKITEM, bModeWhiteOnly) == 2092);
static_assert(offsetof(tag_PRINT_TASKITEM, nModeBoardOpt) == 2096);
static_assert(offsetof(tag_PRINT_TASKITEM, bDetectThickness) == 2100);
static_assert(offsetof(tag_PRINT_TASKITEM, szName) == 2104);
static_assert(offsetof(tag_PRINT_TASKITEM, nFollowLayer) == 2168);
static_assert(offsetof(tag_PRINT_TASKITEM, nFollowLayer2) == 2172);
static_assert(offsetof(tag_PRINT_TASKITEM, nReadyValue) == 2176);
static_assert(offsetof(tag_PRINT_TASKITEM, bFollowRun) == 2180);
static_assert(offsetof(tag_PRINT_TASKITEM, pPrtMode) == 2184);
static_assert(offsetof(tag_PRINT_TASKITEM, qwPrtModeSlot) == 2184);
static_assert(offsetof(tag_PRINT_TASKITEM, nStartCount) == 2264);
static_assert(offsetof(tag_PRINT_TASKITEM, bNoReadyWait) == 2276);

// The image-processing mode of one job (2,860 bytes), built by the driver, read and completed by the pass
// processor.
struct tag_IMGPROCMODE
{
    tag_TASK_SETTINGS Settings; // +0 task +1104..+1983
    tag_TASK_IMAGE Images[4];   // +880 task +16..+1103
    uint32_t nImageCount;       // +1968 task +12
    uint32_t dwModeFlags;       // +1972 (task flags >> 8) & 0xFF80FF
    uint32_t nSideWord;         // +1976 task +2064: reverse-order request
    // +1980 task +1984; replaced by the first image's information, X dpi, bytes per line and width adjusted
    tag_PRT_IMAGE_HEAD ImageInfo;
    uint32_t nPrintRate;      // +2028 X step x X divider, for IMG_SetPrintRate
    uint32_t nBandPasses;     // +2032 pass count / white repeat factor (1..24 for the pass motion)
    uint32_t nNozzlesPerPass; // +2036 nozzles used per pass
    uint32_t nXDivider;       // +2040 X resolution divider, 1 or 2 (copied back to task +2068)
    uint32_t nStartPass;      // +2044 start pass of the readers (never written by the driver)
    uint8_t bUnused2048[8];   // +2048 not used
    uint32_t nColourBarCols;  // +2056 colour-bar width in columns
    uint32_t nColourBarSide;  // +2060 colour-bar side
    uint32_t nGrayMode;       // +2064 bits per pixel of the first image; 1 before the start
    uint32_t dwUnused2068;    // +2068 not used by the driver
    uint32_t bPairedPass;     // +2072 paired-pass flag
    uint32_t bStepPrint;      // +2076 step-print flag
    uint32_t bReplay;         // +2080 replay request (never written by the driver)
    uint32_t nPassesPerBand;  // +2084 passes per band
    uint32_t dwUnused2088;    // +2088 not used by the driver
    // +2092 copy of the task's print mode; without one only PrtMode.bInUse is cleared
    tag_PRTMODE_PARAM PrtMode;
    uint32_t nWhiteRepeat; // +2856 white repeat factor (at least 1)
};

static_assert(sizeof(tag_IMGPROCMODE) == 2860);
static_assert(offsetof(tag_IMGPROCMODE, Settings) == 0);
static_assert(offsetof(tag_IMGPROCMODE, Images) == 880);
static_assert(offsetof(tag_IMGPROCMODE, nImageCount) == 1968);
static_assert(offsetof(tag_IMGPROCMODE, dwModeFlags) == 1972);
static_assert(offsetof(tag_IMGPROCMODE, nSideWord) == 1976);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo) == 1980);
static_assert(offsetof(tag_IMGPROCMODE, nPrintRate) == 2028);
static_assert(offsetof(tag_IMGPROCMODE, nBandPasses) == 2032);
static_assert(offsetof(tag_IMGPROCMODE, nNozzlesPerPass) == 2036);
static_assert(offsetof(tag_IMGPROCMODE, nXDivider) == 2040);
static_assert(offsetof(tag_IMGPROCMODE, nStartPass) == 2044);
static_assert(offsetof(tag_IMGPROCMODE, bUnused2048) == 2048);
static_assert(offsetof(tag_IMGPROCMODE, nColourBarCols) == 2056);
static_assert(offsetof(tag_IMGPROCMODE, nColourBarSide) == 2060);
static_assert(offsetof(tag_IMGPROCMODE, nGrayMode) == 2064);
static_assert(offsetof(tag_IMGPROCMODE, dwUnused2068) == 2068);
static_assert(offsetof(tag_IMGPROCMODE, bPairedPass) == 2072);
static_assert(offsetof(tag_IMGPROCMODE, bStepPrint) == 2076);
static_assert(offsetof(tag_IMGPROCMODE, bReplay) == 2080);
static_assert(offsetof(tag_IMGPROCMODE, nPassesPerBand) == 2084);
static_assert(offsetof(tag_IMGPROCMODE, dwUnused2088) == 2088);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode) == 2092);
static_assert(offsetof(tag_IMGPROCMODE, nWhiteRepeat) == 2856);

// Where the embedded records land in the task and in the image-processing mode.
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.dwProcFlags) == 1104);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fRepeatX) == 1108);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fRepeatY) == 1112);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fGapX) == 1116);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fGapY) == 1120);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fCropX0) == 1124);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fCropY0) == 1128);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fCropX1) == 1132);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fCropY1) == 1136);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fScale) == 1140);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fStretchX) == 1144);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nPassCount) == 1148);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fMachXDpi) == 1152);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fMachYDpi) == 1156);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bMirror) == 1164);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bReverseRead) == 1168);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bFeatherEdge) == 1172);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bExactLineScale) == 1176);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bInkVolume) == 1180);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bNoColour) == 1188);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bFeather) == 1192);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fColourBarWidthMm) == 1196);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fColourBarGapMm) == 1200);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fColourBarPitchMm) == 1204);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nLabelGapMm) == 1208);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nLabelHeightMm) == 1212);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bStepPrint) == 1216);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bDoublePrint) == 1220);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.fDoublePrint) == 1224);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.dwDoublePrintBits) == 1240);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nWhiteEdgeMode) == 1244);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bCaption) == 1248);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nPatternFlag) == 1252);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.Layers) == 1256);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nWhiteMode) == 1292);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nVarnishMode) == 1296);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nLayerValue) == 1300);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.nPatternRepeat) == 1304);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bNameLabel) == 1308);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.szFont) == 1312);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.szLabel) == 1344);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.szCaption) == 1600);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.bYOffsetRef) == 1856);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.Layers.nLayerCount) == 1256);
static_assert(offsetof(tag_PRINT_TASKITEM, Settings.Layers.dwLayer) == 1260);
static_assert(offsetof(tag_PRINT_TASKITEM, Images[0].nMode) == 16);
static_assert(offsetof(tag_PRINT_TASKITEM, Images[0].dwReserved4) == 20);
static_assert(offsetof(tag_PRINT_TASKITEM, Images[0].dwReserved8) == 24);
static_assert(offsetof(tag_PRINT_TASKITEM, Images[0].szPath) == 28);
static_assert(offsetof(tag_PRINT_TASKITEM, Images[1]) == 288);
static_assert(offsetof(tag_PRINT_TASKITEM, Images[2]) == 560);
static_assert(offsetof(tag_PRINT_TASKITEM, Images[3]) == 832);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.dwSignature) == 1984);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.nXDpi) == 1988);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.nYDpi) == 1992);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.nBytesPerLine) == 1996);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.nHeight) == 2000);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.nWidth) == 2004);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.nPlanes) == 2012);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.nBitsPerPixel) == 2020);
static_assert(offsetof(tag_PRINT_TASKITEM, ImageInfo.dwFlags) == 2028);
static_assert(offsetof(tag_PRTMODE_PARAM, Layers.nLayerCount) == 116);
static_assert(offsetof(tag_PRTMODE_PARAM, Layers.dwLayer) == 120);
static_assert(offsetof(tag_IMGPROCMODE, Images[0].nMode) == 880);
static_assert(offsetof(tag_IMGPROCMODE, Images[0].dwReserved4) == 884);
static_assert(offsetof(tag_IMGPROCMODE, Images[0].dwReserved8) == 888);
static_assert(offsetof(tag_IMGPROCMODE, Images[0].szPath) == 892);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.dwSignature) == 1980);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.nXDpi) == 1984);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.nYDpi) == 1988);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.nBytesPerLine) == 1992);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.nHeight) == 1996);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.nWidth) == 2000);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.nPlanes) == 2008);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.nBitsPerPixel) == 2016);
static_assert(offsetof(tag_IMGPROCMODE, ImageInfo.dwFlags) == 2024);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nId) == 2092);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.bInUse) == 2096);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.dwFlags) == 2100);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nFixedPass) == 2104);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.dwChecks) == 2108);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.dwZero20) == 2112);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nSpeedLevel) == 2116);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nYSpeedIndex) == 2120);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nMaskLineDiv) == 2124);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.fInkVolume) == 2128);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nFeatherType) == 2132);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nFeatherNozzles) == 2136);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nWhiteMode) == 2140);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nWhiteRepeat) == 2144);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.fWhiteDensity) == 2148);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.bAltHalves) == 2152);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.bHighRes) == 2156);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nCombo1084) == 2160);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nCombo1086) == 2164);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nVarnishMode) == 2168);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nMicroOption) == 2172);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nEdit1145) == 2176);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nFollowLayer) == 2180);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nFollowLayer2) == 2184);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.fVarnishDensity) == 2188);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.Layers) == 2208);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.szMedia) == 2244);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.szName) == 2276);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nEdgeDotStrength) == 2356);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.dwHiddenChecks) == 2360);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.nFeatherShape) == 2364);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.fDensityFactor) == 2368);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.fSlant) == 2372);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.dwSum) == 2852);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.Layers.nLayerCount) == 2208);
static_assert(offsetof(tag_IMGPROCMODE, PrtMode.Layers.dwLayer) == 2212);

// A task as it is stored (history, side file, print records, profile value): the print-mode slot holds no
// address, so a stored copy never carries one into a file and a reloaded copy never points anywhere.
inline tag_PRINT_TASKITEM TaskForStorage(const tag_PRINT_TASKITEM& task)
{
    tag_PRINT_TASKITEM stored;
    std::memcpy(&stored, &task, sizeof stored);
    stored.qwPrtModeSlot = 0;
    return stored;
}
