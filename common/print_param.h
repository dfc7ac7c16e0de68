#pragma once
// The print and machine parameter block shared by the main program, the print-job driver, the pass processor
// and the pattern generator, and stored as the system parameter file. Head layout: a machine prints colours
// (rows of heads), each with up to 8 groups stacked along the feed, each head's jets split into split parts.
//
// Little-endian, fixed-width fields, natural alignment (every named offset is checked below, so nothing needs
// packing). Padding arrays (reservedN, at byte N) hold bytes that no one interprets; they are carried unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/board_records.h"

// Block size, the size of an older block still accepted as a parameter file, and where the checksum sits.
constexpr uint32_t kPrintParamSize = 132120;
constexpr uint32_t kPrintParamOldSize = 131272;
constexpr uint32_t kPrintParamSumOffset = 132116;
// Inside the ink curve: a word that every load of the parameter file clears.
constexpr uint32_t kPrintParamInkCurveFixOffset = 57564;
// The motion part at +44 has the layout of tag_MOV_CONFIG.
constexpr uint32_t kPrintParamMotionOffset = 44;

// The print and machine parameter block (132,120 bytes).
struct tag_PRINT_PARAM
{
    // +0 machine X resolution (dpi) = encoder counts per inch of the carriage; X positions are counts
    float fXDpi;
    // +4 machine Y resolution (dpi) of the current head configuration; Y feed units are 48 per dot row
    float fYDpi;
    // +8 maximum synchronisation offset of a two-motor Y axis (mm; motion page 1137)
    float fYSyncMaxOffset;
    // +12 print speed level 1..3 (level - 1, at most 2, indexes the speed tables); the driver also bounds the X speed
    // index of printing by it (4 = no bound) and moves to the clean position at it
    uint32_t nSpeedLevel;
    // +16 Y speed index of the driver's feeds and of the move to the roll position
    int32_t nYSpeedIndex;
    // +20 X jog distance in dots (motion page 1051); the driver's X travel (counts) and the scan distance of the media
    // measurement
    uint32_t nXJogDots;
    uint8_t reserved24[4];
    // +28 motion distance in dots (motion page 1054): position of the X zero signal relative to home (counts)
    int32_t nXZeroOffset;
    // +32 clean position (mm from home), start distance of the media scan (motion page 1058)
    float fCleanPosMm;
    // +36 X ramp (margin) before and after a printed pass, in dots (print options 1009)
    int32_t nXRampDots;
    int32_t nFeatherType; // +40 default feather type (no print mode)
    // +44 X speed table in dots (motion page 1215, 1095, 1216..1218); words 1..3 are also the scan widths of speed
    // levels 1..3
    uint32_t dwXSpeed[5];
    uint32_t dwYSpeed[5]; // +64 Y speed table in dots x 48 (motion page 1219..1223)
    float fXMoveScale;    // +84 X move scale (motion page 1238); the driver's X divider factor
    // +88 Y step scale factor (motion page 1239, step calibration); the driver's Y divider factor
    float fYStepScale;
    int32_t nXDividerMm; // +92 motion length in mm (motion page 1242): X divider length
    int32_t nYDividerMm; // +96 motion length in mm (motion page 1244): Y divider length
    // +100 motion flags: bit 7 detector direction (0x80 also doubles the carriage-height motor counts), bit 6 =
    // configuration option bit 4, bits 20..23 = OEM value 22, 0x800 from +34908
    uint32_t dwMotionFlags;
    // +104 motion page 1063, media step factor: Y encoder pulses per feed unit
    float fYFeedScale;
    // +108 step factor for one pass (calibration page); the motion record's factor for Y speed indices other than 0
    float fPassStepFactor;
    float fYRollScale;       // +112 motion page 1065; the motion record's Y scale in roll work mode
    float fWiperPulsesPerMm; // +116 wiper axis pulses per mm (OEM value 18 at each load)
    float fWiperSpeed;       // +120 wiper speed, mm/s (OEM value 17 at each load)
    float fCapPulsesPerMm;   // +124 cap axis pulses per mm (OEM value 21 at each load)
    float fCapSpeed;         // +128 cap axis speed, mm/s (OEM value 20 at each load)
    // +132 double-print sizes (dialog 1226, 1227, 1221, 1222), copied into task settings +1236, +1232, +1224, +1228
    float fDoublePrint[4];
    float fMaxXShiftMm; // +148 maximum X shift per pass (mm; double-print dialog 1223)
    // +152 how far the vertical image offset may move in one pass (mm; double-print dialog 1225)
    float fDoubleYLimitMm;
    // +156 1 after each configuration load: the colour plane of colour r is taken from +76416
    uint32_t bColourPlaneMap;
    // +160 capping depth (capping height = reference height - this; print options 1025)
    float fCappingDepthMm;
    // +164 control groups of the configuration header (1, or 2..4): print engines; at least 1
    uint32_t nHeadGroups;
    // +168 print-options value (page control 1192), kept at 100.0 or above by the page; nothing else in the system
    // reads it
    float fPrintOpt168;
    float fInkCycleTimeB; // +172 ink circulation time B (s; print options 1224)
    // +176 media measurement; kept when a parameter backup is restored; +176/+180/+184 also start positions and travel
    // of pattern passes
    tag_MATERIAL_INFO Media;
    // +192 print-options value (page control 1194) stored in thousandths; only the print options page shows it
    uint32_t nPrintOpt192;
    // +196 media start in mm on machine type 1; the driver's X start distance of a type-1 pattern pass
    float fMediaStartMm;
    // +200 media width in mm on machine type 1 (print options 1035/1034); the driver reads it as its lead-in (mm)
    float fMediaWidthMm;
    float fRollFlatYMm; // +204 Y position (mm) of the change between roll and flat mode
    // +208 how far up (mm) the height detection searches for the medium; the media-thickness dialog edits it (control
    // 1176)
    float fHeightSearchMm;
    float fLoadFixed212; // +212 set to 0.588 by every load of the parameter file; nothing reads it
    uint8_t reserved216[4];
    // +220 default white repeat factor; 1.0 when the configuration has no UV lamp control
    float fWhiteRepeat;
    int32_t nWhiteDensity; // +224 default white density
    // +228 second X reference term (counts), subtracted from measured media edges (motion page 1056)
    int32_t nEdgeOffset;
    // +232 derived X offset pairs (colour, group, split, direction), encoder dots, relative to their minimum
    int32_t nChannelXOffset[16][8][16][2];
    // +16616 derived Y offsets (colour, group) in 1/48 dot row, relative to their minimum
    int32_t nHeadYOffset[16][8];
    // +17128 bidirectional offsets of calibration set 0 (words 1..3 low, middle, high speed)
    int32_t nBidirOffset0[5];
    float fStepFactor[24]; // +17148 step factor per pass count 1..24
    // +17244 pass-table rows of the current head configuration; pass count n allowed when word n - 1 is not 0
    uint32_t dwPassTable[24];
    // +17340 double-print option bits 0..3 (checks 1112..1115); copied into the task settings
    uint32_t dwDoublePrintBits;
    // +17344 1 = jobs print colour bars (print options list 1099 picks one of three sides, the fourth entry turns them
    // off); becomes bit 2 of each task's processing flags
    uint32_t bColourBars;
    uint32_t bFixedDirection; // +17348 fixed-direction printing on
    uint32_t nFixedDirection; // +17352 the fixed direction, 0 or 1
    uint32_t bTrimPasses;     // +17356 trim passes to their data columns (print options 1069)
    // +17360 colour-bar width (mm, print options 1091), copied into each task; the driver also takes it as the length
    // of the purge pattern
    float fColourBarWidthMm;
    float fColourBarGapMm;   // +17364 colour-bar gap (mm, print options 1093), copied into each task
    float fColourBarPitchMm; // +17368 colour-bar pitch (mm, print options 1005), copied into each task
    // +17372 height of the printed task label (mm, print options 1015); tasks take it in whole millimetres
    float fLabelHeightMm;
    // +17376 gap of the printed task label (mm, print options 1046); tasks take it in whole millimetres
    float fLabelGapMm;
    uint32_t dwCaptionOption; // +17380 0 after every print options apply; the driver writes 15
    // +17384 application type (configuration header +164); the driver's machine kind (1 selects the pump-driven
    // variants)
    uint32_t nAppType;
    // +17388 start-position mode, 1-based (2 = from the carriage); 2 on machine types 1 and 2 after each load
    uint32_t nStartMode;
    // +17392 print start X (mm), task fStartX; also the X offset of the height detector
    float fStartX;
    float fLeadInMm;        // +17396 lead-in distance (mm; print options 1007)
    uint32_t nColours;      // +17400 colours ("Support Colors", 1..16)
    uint32_t nGroups;       // +17404 groups ("Groups", 1..8)
    uint32_t nJetsPerGroup; // +17408 jets per group ("Jets Per Group")
    uint32_t nSplitCount;   // +17412 split count ("Split Count", 1..16)
    uint32_t nCombType;     // +17416 combination type word
    // +17420 configuration option word: 0x4 home on the right, 0x10 carriage-height axis (with height detector), 0x20
    // groups independent, 0x40 roll mode available (the driver: keep the external notify signal), 0x100 cleaning,
    // 0x200 capping (by lowering the carriage-height axis), 0x400 media detection, 0x800 media exception monitor,
    // 0x1000 UV lamps, 0x2000 double print, 0x4000 step adjust by print length, 0x8000 PLC link
    uint32_t dwConfigOptions;
    uint32_t nDataLines;      // +17424 data lines: nozzle data rows per channel
    uint32_t nDataLineOffset; // +17428 data line offset: first data row of a head
    // +17432 board channel of (colour, group, split); 256 or more (or not below the channel count) = none
    uint32_t dwChannelMap[16][8][16];
    uint32_t dwChannelMap2[16][8][16]; // +25624 second channel map of the same form
    uint32_t dwChannelOn[256];         // +33816 channel flags: non-zero = the channel prints
    float fDetectorOffsetMm;           // +34840 carriage-height detector offset (mm; head height page 1125)
    // +34844 wipe stroke (mm), also the roll-clip jog speed (print options 1022)
    float fWipeStrokeMm;
    int32_t nWipeCount; // +34848 wipe count (print options 1020)
    // +34852 idle interval (s) of the automatic cleaning, active above 30 (print options 1027)
    int32_t nCleanIntervalS;
    float fIdleFlashHz; // +34856 idle flash frequency (Hz; print options 1029)
    // +34860 print option word: bit 0 clean before printing, 1 lead-in by the margin, 2 copy the task name, 3 both
    // axes home after the last job, 5 ink sensors, 6..7 and 26 into the task settings, 10 feed check, 13 push ink at
    // initialisation, 15 high flash after a pause / before the capping-height step, 16 over-travel feed, 17 idle flash
    // while paused, 20..23 UV lamp selection, 25 idle flash follows the capped state, 27 default alternating halves,
    // 28 roll/flat mode, 29 wide handed-over jobs, set for an older 131,272-byte block (the driver reads it as the
    // default X resolution halving)
    uint32_t dwPrintOptions;
    // +34864 media thickness default, the print gap above the medium (mm; head height page 1119)
    float fPrintGapMm;
    // +34868 detector reference height (mm from carriage-height zero to the table; head height page 1124)
    float fRefHeightMm;
    float fMediaThicknessMm; // +34872 media thickness (mm)
    // +34876 detector counts per mm, direction 0 (carriage-height motor counts per mm)
    float fHeightCountsPerMm;
    float fHeightJogMm; // +34880 head height jog distance (mm); the carriage-height travel
    float fHeightSpeed; // +34884 head height jog speed (mm/s)
    // +34888 counts per mm, direction 1 (carriage-height encoder counts per mm)
    float fHeightCountsPerMm1;
    uint8_t nVarnishMode;    // +34892 default varnish mode
    uint8_t nVarnishDensity; // +34893 default varnish density
    uint8_t reserved34894[2];
    // +34896 machine type (configuration header +172): 0 plotter, 1 flatbed, 2 roll
    uint32_t nMachineType;
    int32_t nFlashOnTime; // +34900 flash on-time (ms; print options 1023 edits it in seconds)
    int32_t nFlashPeriod; // +34904 flash period (ms; print options 1028 edits it in seconds)
    // +34908 non-zero: the driver sets motion flag 0x800 (+100) when it builds the motion record
    uint32_t dwMotionOpt800;
    uint8_t reserved34912[4];
    // +34916 physical data channel count (configuration header +44, at most 256); channels at or above it are off
    uint32_t nChannelCount;
    int32_t nXButtonStep;     // +34920 X step of the left/right buttons, dots (motion page 1240)
    uint32_t nYButtonStep;    // +34924 Y step of the feed buttons, dots x 48 (motion page 1241)
    uint32_t nMaxFireHz;      // +34928 maximum fire frequency with one bit a dot, at least 1000
    int32_t nPurgeTime;       // +34932 purge time (ms; print options 1040 edits it in seconds)
    float fPurgeSettleS;      // +34936 settle time after a purge (s; print options 1039)
    int32_t nProtectedPos;    // +34940 protected-position offset (counts from home; motion page 1061)
    uint32_t nFirePulseWidth; // +34944 head fire pulse width (configuration header +24)
    // +34948 head table: drive voltage, first set, per channel (an entry of at least 1 overrides the base)
    float fVoltage[256];
    uint8_t reserved35972[2048];
    // +38020 per-channel temperature set values taken by the board initialisation
    float fTempSetValue[256];
    uint8_t reserved39044[4096];
    // +43140 per-channel voltage defaults (printer information +3236 at the first initialisation)
    float fVoltageDefault[256];
    // +44164 per-channel temperature defaults (printer information +4260 at the first initialisation)
    float fTempDefault[256];
    uint8_t reserved45188[4096];
    float fMaxVoltage; // +49284 head table: maximum voltage accepted by the head page
    uint8_t reserved49288[16];
    // +49304 head table: temperature set point per channel; read by the driver as 16 bytes per driver board, the first
    // float its target head temperature
    float fTempSetPoint[256];
    // +50328 head table: drive voltage, second set, per channel; the driver's voltage offset per channel
    float fVoltage2[256];
    uint8_t reserved51352[1024];
    uint32_t nPulseWidthNs[256]; // +52376 head table: pulse width per channel (ns)
    uint8_t reserved53400[2544];
    // +55944 selected ink curve configuration (tag_InkCurveCfg); +57564 is cleared at each load
    uint8_t InkCurve[1752];
    // +57696 stacked groups overlap / group alignment on (configuration option bit 2 clear)
    uint32_t bGroupJoint;
    uint8_t bHeadTypeOptions; // +57700 bits 0..2 with head type 15 add its margin
    uint8_t reserved57701[3];
    float fCalibDpi; // +57704 calibration dpi: X resolution written into adjust files
    uint8_t reserved57708[12];
    uint32_t nInkSupplyCount;  // +57720 ink supply count (configuration header +180)
    float fScraperSpeed;       // +57724 scraper-lifter speed (mm/s)
    float fScraperPulsesPerMm; // +57728 scraper-lifter pulses per mm
    uint8_t reserved57732[4];
    float fPurgeLiftMm;      // +57736 purge lift (mm)
    uint32_t nUvShadeSpeed;  // +57740 UV shade axis speed (pulses/s)
    uint32_t nUvShadeTravel; // +57744 UV shade axis travel (pulses)
    // +57748 maximum fire frequency with two or more bits a dot, at least 1000
    uint32_t nGreyFireHz;
    float fPurgeNearMm;         // +57752 distance from home to the near end of the purge pattern (mm)
    int32_t nStationDivider[4]; // +57756 divider values of station axes 1 to 4
    uint8_t reserved57772[8];
    float fXOffsetCorr;    // +57780 double-print value G; the driver's X offset correction factor
    uint32_t bXOffsetCorr; // +57784 double-print switch H; the driver's X offset correction enable
    float fOverTravelMm;   // +57788 over-travel feed (mm; print options 1024)
    uint8_t reserved57792[32];
    // +57824 0x150E0707 after each load: the four byte drop weights of the ink estimate (all zero: 7, 7, 14, 21)
    uint32_t dwDropWeights;
    uint32_t nTailMm; // +57828 tail distance (mm; print options 1016)
    uint8_t reserved57832[4];
    // +57836 clamp time (s; tile dialog 1235); above 10.0 becomes 1.0 at load
    float fTileClampS;
    // +57840 release distance (mm; tile dialog 1237); above 100.0 becomes 10.0 at load
    float fTileReleaseMm;
    uint32_t nTileClampCycles; // +57844 clamp cycles (tile dialog 1236); 6 or more becomes 3 at load
    uint8_t reserved57848[4];
    uint32_t bTileOption; // +57852 tile dialog 1115
    int32_t nHt15Margin;  // +57856 head-type-15 margin (columns)
    uint8_t reserved57860[12];
    uint32_t nVcomExtra; // +57872 OEM value 24 after each load; Vcom extra flag
    uint8_t reserved57876[4];
    // +57880 tile-conveyor value (tile dialog 1238) that no part of the system reads; a load turns values above 500.0
    // into 100.0
    float fTileValue57880;
    uint8_t reserved57884[4];
    float fTileTransferMm;    // +57888 transfer distance (mm; tile dialog 1239)
    float fNoDataRaiseMm;     // +57892 carriage raise for runs without data (mm; print options 1010)
    float fTileClampS2;       // +57896 second clamp time (s; tile dialog 1240)
    int32_t nBidirBaseOffset; // +57900 sum of the two minima of the per-channel offset pairs
    uint8_t reserved57904[4];
    uint32_t nEncoderSource; // +57908 print encoder source (configuration header +184; 0 = encoder 1)
    // +57912 slant of the running job's print mode (its fSlant), truncated to a whole number at each print start
    uint32_t nPrintModeSlant;
    uint8_t reserved57916[1368];
    // +59284 check the capping height after cleaning, high flash at the flash height (print options 1124)
    int32_t bCapCheckAfterClean;
    // +59288 calibration set switch: 0 set 0 (1-bit jobs), 1 set 1 (multi-bit jobs)
    uint32_t nCalibSet;
    uint32_t nJetRate; // +59292 jet rate 1..2 ("Jet Rate"; never 0)
    // +59296 flash time before a nozzle pattern, and the high-flash time (ms; print options 1045 edits it in seconds)
    uint32_t nFlashBeforePatternMs;
    // +59300 option word V: 0x1 flash after the clean, 0x2 purge, 0x4 wipe by carriage strokes
    uint32_t dwCleanOptions;
    uint8_t reserved59304[4];
    int32_t nHeadBase[16][8]; // +59308 per-head base offsets (head Y values) per (colour, group)
    // +59820 calibration set 0: X offset pair (direction 0, 1) per speed row and physical channel; the main program
    // uses rows 0..2
    int32_t nCalib0[4][256][2];
    int32_t nCalib1[4][256][2]; // +68012 calibration set 1 (multi-bit jobs), same form
    int32_t nBidirOffset1[5];   // +76204 bidirectional offsets of calibration set 1
    float fStepFactor2[24];     // +76224 1.0 each with defaults
    uint32_t nHeadType;         // +76320 head type (configuration header +156); profile RePrint\\AppID
    float fWipeDepthMm;         // +76324 wipe depth (mm; print options 1021)
    // +76328 configuration option bit 3 (vertical data reverse): heads mounted flipped
    uint32_t bHeadsFlipped;
    float fHeadSpanMm;       // +76332 OEM value 19 / 10 after each load: head span (mm)
    int32_t nFeatherNozzles; // +76336 default feather nozzles
    float fHighFlashHz;      // +76340 high-flash and pattern flash frequency (Hz; print options 1043)
    // +76344 carriage home on the right (configuration option bit 6); the driver's direction inversion
    uint32_t bHomeRight;
    // +76348 default white mode; 0 when the configuration has no UV lamp control
    uint32_t nWhiteMode;
    int32_t nUvWindowExt; // +76352 UV window extension (dots; print options 1013)
    float fInkCycleTimeA; // +76356 ink circulation time A (s; print options 1225)
    // +76360 spot colour count ("Spot Color count": the last colours, white and varnish)
    uint32_t nSpotColours;
    // +76364 Y distance, dots x 48 (motion page 1010); vertical-step group limit
    uint32_t nYTravel;
    float fStartY;          // +76368 print start Y (mm), task fStartY
    int32_t nUvLamp1Offset; // +76372 UV lamp 1 offset (dots; print options 1011)
    int32_t nUvLamp2Offset; // +76376 UV lamp 2 offset (dots; print options 1012)
    int32_t nCapXOffset;    // +76380 capping X offset (counts from home; motion page 1057)
    uint8_t ColourKind[16]; // +76384 colour-slot kind: bit 0 colour, bit 1 white, bit 2 varnish
    // +76400 ink channel (0..15) of each colour; the configuration's global ink ids
    uint8_t InkChannel[16];
    // +76416 colour plane of each colour (with +156); the configuration's data indices
    uint8_t ColourPlane[16];
    // +76432 value column of the ink-id table per slot; per colour code its purge-output bit
    uint8_t PurgeBit[16];
    int32_t nLayerDefaults[9];  // +76448 default layer settings
    uint32_t dwWaveHead;        // +76484 head waveform block (51,712 bytes to +128195) starts here
    uint8_t WaveSets[3][12876]; // +76488 three waveform sets (tag_GHWAVETIMESEG each)
    uint8_t reserved115116[12948];
    char szWaveName[128]; // +128064 waveform configuration name
    // +128192 last word of the waveform block: its check word, which changes with the waveform data
    uint32_t dwWaveStamp;
    uint8_t reserved128196[3248];
    float fDetectorXOffsetMm; // +131444 detector X offset (mm; head height page 1139)
    float fDetectorYOffsetMm; // +131448 detector Y offset (mm; head height page 1144)
    // +131452 ink supply count, at least 4 (above 8 sets bit 2 of the application control word)
    uint32_t nInkSupplyCount4;
    uint8_t reserved131456[176];
    float fLargePassStep[2][16]; // +131632 large-pass step factors
    uint8_t reserved131760[356];
    uint32_t dwChecksum; // +132116 CalcParamSum of the first 132,116 bytes
};

static_assert(sizeof(tag_PRINT_PARAM) == 132120);
static_assert(offsetof(tag_PRINT_PARAM, fXDpi) == 0);
static_assert(offsetof(tag_PRINT_PARAM, fYDpi) == 4);
static_assert(offsetof(tag_PRINT_PARAM, fYSyncMaxOffset) == 8);
static_assert(offsetof(tag_PRINT_PARAM, nSpeedLevel) == 12);
static_assert(offsetof(tag_PRINT_PARAM, nYSpeedIndex) == 16);
static_assert(offsetof(tag_PRINT_PARAM, nXJogDots) == 20);
static_assert(offsetof(tag_PRINT_PARAM, nXZeroOffset) == 28);
static_assert(offsetof(tag_PRINT_PARAM, fCleanPosMm) == 32);
static_assert(offsetof(tag_PRINT_PARAM, nXRampDots) == 36);
static_assert(offsetof(tag_PRINT_PARAM, nFeatherType) == 40);
static_assert(offsetof(tag_PRINT_PARAM, dwXSpeed) == 44);
static_assert(offsetof(tag_PRINT_PARAM, dwYSpeed) == 64);
static_assert(offsetof(tag_PRINT_PARAM, fXMoveScale) == 84);
static_assert(offsetof(tag_PRINT_PARAM, fYStepScale) == 88);
static_assert(offsetof(tag_PRINT_PARAM, nXDividerMm) == 92);
static_assert(offsetof(tag_PRINT_PARAM, nYDividerMm) == 96);
static_assert(offsetof(tag_PRINT_PARAM, dwMotionFlags) == 100);
static_assert(offsetof(tag_PRINT_PARAM, fYFeedScale) == 104);
static_assert(offsetof(tag_PRINT_PARAM, fPassStepFactor) == 108);
static_assert(offsetof(tag_PRINT_PARAM, fYRollScale) == 112);
static_assert(offsetof(tag_PRINT_PARAM, fWiperPulsesPerMm) == 116);
static_assert(offsetof(tag_PRINT_PARAM, fWiperSpeed) == 120);
static_assert(offsetof(tag_PRINT_PARAM, fCapPulsesPerMm) == 124);
static_assert(offsetof(tag_PRINT_PARAM, fCapSpeed) == 128);
static_assert(offsetof(tag_PRINT_PARAM, fDoublePrint) == 132);
static_assert(offsetof(tag_PRINT_PARAM, fMaxXShiftMm) == 148);
static_assert(offsetof(tag_PRINT_PARAM, fDoubleYLimitMm) == 152);
static_assert(offsetof(tag_PRINT_PARAM, bColourPlaneMap) == 156);
static_assert(offsetof(tag_PRINT_PARAM, fCappingDepthMm) == 160);
static_assert(offsetof(tag_PRINT_PARAM, nHeadGroups) == 164);
static_assert(offsetof(tag_PRINT_PARAM, fPrintOpt168) == 168);
static_assert(offsetof(tag_PRINT_PARAM, fInkCycleTimeB) == 172);
static_assert(offsetof(tag_PRINT_PARAM, Media) == 176);
static_assert(offsetof(tag_PRINT_PARAM, nPrintOpt192) == 192);
static_assert(offsetof(tag_PRINT_PARAM, fMediaStartMm) == 196);
static_assert(offsetof(tag_PRINT_PARAM, fMediaWidthMm) == 200);
static_assert(offsetof(tag_PRINT_PARAM, fRollFlatYMm) == 204);
static_assert(offsetof(tag_PRINT_PARAM, fHeightSearchMm) == 208);
static_assert(offsetof(tag_PRINT_PARAM, fLoadFixed212) == 212);
static_assert(offsetof(tag_PRINT_PARAM, fWhiteRepeat) == 220);
static_assert(offsetof(tag_PRINT_PARAM, nWhiteDensity) == 224);
static_assert(offsetof(tag_PRINT_PARAM, nEdgeOffset) == 228);
static_assert(offsetof(tag_PRINT_PARAM, nChannelXOffset) == 232);
static_assert(offsetof(tag_PRINT_PARAM, nHeadYOffset) == 16616);
static_assert(offsetof(tag_PRINT_PARAM, nBidirOffset0) == 17128);
static_assert(offsetof(tag_PRINT_PARAM, fStepFactor) == 17148);
static_assert(offsetof(tag_PRINT_PARAM, dwPassTable) == 17244);
static_assert(offsetof(tag_PRINT_PARAM, dwDoublePrintBits) == 17340);
static_assert(offsetof(tag_PRINT_PARAM, bColourBars) == 17344);
static_assert(offsetof(tag_PRINT_PARAM, bFixedDirection) == 17348);
static_assert(offsetof(tag_PRINT_PARAM, nFixedDirection) == 17352);
static_assert(offsetof(tag_PRINT_PARAM, bTrimPasses) == 17356);
static_assert(offsetof(tag_PRINT_PARAM, fColourBarWidthMm) == 17360);
static_assert(offsetof(tag_PRINT_PARAM, fColourBarGapMm) == 17364);
static_assert(offsetof(tag_PRINT_PARAM, fColourBarPitchMm) == 17368);
static_assert(offsetof(tag_PRINT_PARAM, fLabelHeightMm) == 17372);
static_assert(offsetof(tag_PRINT_PARAM, fLabelGapMm) == 17376);
static_assert(offsetof(tag_PRINT_PARAM, dwCaptionOption) == 17380);
static_assert(offsetof(tag_PRINT_PARAM, nAppType) == 17384);
static_assert(offsetof(tag_PRINT_PARAM, nStartMode) == 17388);
static_assert(offsetof(tag_PRINT_PARAM, fStartX) == 17392);
static_assert(offsetof(tag_PRINT_PARAM, fLeadInMm) == 17396);
static_assert(offsetof(tag_PRINT_PARAM, nColours) == 17400);
static_assert(offsetof(tag_PRINT_PARAM, nGroups) == 17404);
static_assert(offsetof(tag_PRINT_PARAM, nJetsPerGroup) == 17408);
static_assert(offsetof(tag_PRINT_PARAM, nSplitCount) == 17412);
static_assert(offsetof(tag_PRINT_PARAM, nCombType) == 17416);
static_assert(offsetof(tag_PRINT_PARAM, dwConfigOptions) == 17420);
static_assert(offsetof(tag_PRINT_PARAM, nDataLines) == 17424);
static_assert(offsetof(tag_PRINT_PARAM, nDataLineOffset) == 17428);
static_assert(offsetof(tag_PRINT_PARAM, dwChannelMap) == 17432);
static_assert(offsetof(tag_PRINT_PARAM, dwChannelMap2) == 25624);
static_assert(offsetof(tag_PRINT_PARAM, dwChannelOn) == 33816);
static_assert(offsetof(tag_PRINT_PARAM, fDetectorOffsetMm) == 34840);
static_assert(offsetof(tag_PRINT_PARAM, fWipeStrokeMm) == 34844);
static_assert(offsetof(tag_PRINT_PARAM, nWipeCount) == 34848);
static_assert(offsetof(tag_PRINT_PARAM, nCleanIntervalS) == 34852);
static_assert(offsetof(tag_PRINT_PARAM, fIdleFlashHz) == 34856);
static_assert(offsetof(tag_PRINT_PARAM, dwPrintOptions) == 34860);
static_assert(offsetof(tag_PRINT_PARAM, fPrintGapMm) == 34864);
static_assert(offsetof(tag_PRINT_PARAM, fRefHeightMm) == 34868);
static_assert(offsetof(tag_PRINT_PARAM, fMediaThicknessMm) == 34872);
static_assert(offsetof(tag_PRINT_PARAM, fHeightCountsPerMm) == 34876);
static_assert(offsetof(tag_PRINT_PARAM, fHeightJogMm) == 34880);
static_assert(offsetof(tag_PRINT_PARAM, fHeightSpeed) == 34884);
static_assert(offsetof(tag_PRINT_PARAM, fHeightCountsPerMm1) == 34888);
static_assert(offsetof(tag_PRINT_PARAM, nVarnishMode) == 34892);
static_assert(offsetof(tag_PRINT_PARAM, nVarnishDensity) == 34893);
static_assert(offsetof(tag_PRINT_PARAM, nMachineType) == 34896);
static_assert(offsetof(tag_PRINT_PARAM, nFlashOnTime) == 34900);
static_assert(offsetof(tag_PRINT_PARAM, nFlashPeriod) == 34904);
static_assert(offsetof(tag_PRINT_PARAM, dwMotionOpt800) == 34908);
static_assert(offsetof(tag_PRINT_PARAM, nChannelCount) == 34916);
static_assert(offsetof(tag_PRINT_PARAM, nXButtonStep) == 34920);
static_assert(offsetof(tag_PRINT_PARAM, nYButtonStep) == 34924);
static_assert(offsetof(tag_PRINT_PARAM, nMaxFireHz) == 34928);
static_assert(offsetof(tag_PRINT_PARAM, nPurgeTime) == 34932);
static_assert(offsetof(tag_PRINT_PARAM, fPurgeSettleS) == 34936);
static_assert(offsetof(tag_PRINT_PARAM, nProtectedPos) == 34940);
static_assert(offsetof(tag_PRINT_PARAM, nFirePulseWidth) == 34944);
static_assert(offsetof(tag_PRINT_PARAM, fVoltage) == 34948);
static_assert(offsetof(tag_PRINT_PARAM, fTempSetValue) == 38020);
static_assert(offsetof(tag_PRINT_PARAM, fVoltageDefault) == 43140);
static_assert(offsetof(tag_PRINT_PARAM, fTempDefault) == 44164);
static_assert(offsetof(tag_PRINT_PARAM, fMaxVoltage) == 49284);
static_assert(offsetof(tag_PRINT_PARAM, fTempSetPoint) == 49304);
static_assert(offsetof(tag_PRINT_PARAM, fVoltage2) == 50328);
static_assert(offsetof(tag_PRINT_PARAM, nPulseWidthNs) == 52376);
static_assert(offsetof(tag_PRINT_PARAM, InkCurve) == 55944);
static_assert(offsetof(tag_PRINT_PARAM, bGroupJoint) == 57696);
static_assert(offsetof(tag_PRINT_PARAM, bHeadTypeOptions) == 57700);
static_assert(offsetof(tag_PRINT_PARAM, fCalibDpi) == 57704);
static_assert(offsetof(tag_PRINT_PARAM, nInkSupplyCount) == 57720);
static_assert(offsetof(tag_PRINT_PARAM, fScraperSpeed) == 57724);
static_assert(offsetof(tag_PRINT_PARAM, fScraperPulsesPerMm) == 57728);
static_assert(offsetof(tag_PRINT_PARAM, fPurgeLiftMm) == 57736);
static_assert(offsetof(tag_PRINT_PARAM, nUvShadeSpeed) == 57740);
static_assert(offsetof(tag_PRINT_PARAM, nUvShadeTravel) == 57744);
static_assert(offsetof(tag_PRINT_PARAM, nGreyFireHz) == 57748);
static_assert(offsetof(tag_PRINT_PARAM, fPurgeNearMm) == 57752);
static_assert(offsetof(tag_PRINT_PARAM, nStationDivider) == 57756);
static_assert(offsetof(tag_PRINT_PARAM, fXOffsetCorr) == 57780);
static_assert(offsetof(tag_PRINT_PARAM, bXOffsetCorr) == 57784);
static_assert(offsetof(tag_PRINT_PARAM, fOverTravelMm) == 57788);
static_assert(offsetof(tag_PRINT_PARAM, dwDropWeights) == 57824);
static_assert(offsetof(tag_PRINT_PARAM, nTailMm) == 57828);
static_assert(offsetof(tag_PRINT_PARAM, fTileClampS) == 57836);
static_assert(offsetof(tag_PRINT_PARAM, fTileReleaseMm) == 57840);
static_assert(offsetof(tag_PRINT_PARAM, nTileClampCycles) == 57844);
static_assert(offsetof(tag_PRINT_PARAM, bTileOption) == 57852);
static_assert(offsetof(tag_PRINT_PARAM, nHt15Margin) == 57856);
static_assert(offsetof(tag_PRINT_PARAM, nVcomExtra) == 57872);
static_assert(offsetof(tag_PRINT_PARAM, fTileValue57880) == 57880);
static_assert(offsetof(tag_PRINT_PARAM, fTileTransferMm) == 57888);
static_assert(offsetof(tag_PRINT_PARAM, fNoDataRaiseMm) == 57892);
static_assert(offsetof(tag_PRINT_PARAM, fTileClampS2) == 57896);
static_assert(offsetof(tag_PRINT_PARAM, nBidirBaseOffset) == 57900);
static_assert(offsetof(tag_PRINT_PARAM, nEncoderSource) == 57908);
static_assert(offsetof(tag_PRINT_PARAM, nPrintModeSlant) == 57912);
static_assert(offsetof(tag_PRINT_PARAM, bCapCheckAfterClean) == 59284);
static_assert(offsetof(tag_PRINT_PARAM, nCalibSet) == 59288);
static_assert(offsetof(tag_PRINT_PARAM, nJetRate) == 59292);
static_assert(offsetof(tag_PRINT_PARAM, nFlashBeforePatternMs) == 59296);
static_assert(offsetof(tag_PRINT_PARAM, dwCleanOptions) == 59300);
static_assert(offsetof(tag_PRINT_PARAM, nHeadBase) == 59308);
static_assert(offsetof(tag_PRINT_PARAM, nCalib0) == 59820);
static_assert(offsetof(tag_PRINT_PARAM, nCalib1) == 68012);
static_assert(offsetof(tag_PRINT_PARAM, nBidirOffset1) == 76204);
static_assert(offsetof(tag_PRINT_PARAM, fStepFactor2) == 76224);
static_assert(offsetof(tag_PRINT_PARAM, nHeadType) == 76320);
static_assert(offsetof(tag_PRINT_PARAM, fWipeDepthMm) == 76324);
static_assert(offsetof(tag_PRINT_PARAM, bHeadsFlipped) == 76328);
static_assert(offsetof(tag_PRINT_PARAM, fHeadSpanMm) == 76332);
static_assert(offsetof(tag_PRINT_PARAM, nFeatherNozzles) == 76336);
static_assert(offsetof(tag_PRINT_PARAM, fHighFlashHz) == 76340);
static_assert(offsetof(tag_PRINT_PARAM, bHomeRight) == 76344);
static_assert(offsetof(tag_PRINT_PARAM, nWhiteMode) == 76348);
static_assert(offsetof(tag_PRINT_PARAM, nUvWindowExt) == 76352);
static_assert(offsetof(tag_PRINT_PARAM, fInkCycleTimeA) == 76356);
static_assert(offsetof(tag_PRINT_PARAM, nSpotColours) == 76360);
static_assert(offsetof(tag_PRINT_PARAM, nYTravel) == 76364);
static_assert(offsetof(tag_PRINT_PARAM, fStartY) == 76368);
static_assert(offsetof(tag_PRINT_PARAM, nUvLamp1Offset) == 76372);
static_assert(offsetof(tag_PRINT_PARAM, nUvLamp2Offset) == 76376);
static_assert(offsetof(tag_PRINT_PARAM, nCapXOffset) == 76380);
static_assert(offsetof(tag_PRINT_PARAM, ColourKind) == 76384);
static_assert(offsetof(tag_PRINT_PARAM, InkChannel) == 76400);
static_assert(offsetof(tag_PRINT_PARAM, ColourPlane) == 76416);
static_assert(offsetof(tag_PRINT_PARAM, PurgeBit) == 76432);
static_assert(offsetof(tag_PRINT_PARAM, nLayerDefaults) == 76448);
static_assert(offsetof(tag_PRINT_PARAM, dwWaveHead) == 76484);
static_assert(offsetof(tag_PRINT_PARAM, WaveSets) == 76488);
static_assert(offsetof(tag_PRINT_PARAM, szWaveName) == 128064);
static_assert(offsetof(tag_PRINT_PARAM, dwWaveStamp) == 128192);
static_assert(offsetof(tag_PRINT_PARAM, fDetectorXOffsetMm) == 131444);
static_assert(offsetof(tag_PRINT_PARAM, fDetectorYOffsetMm) == 131448);
static_assert(offsetof(tag_PRINT_PARAM, nInkSupplyCount4) == 131452);
static_assert(offsetof(tag_PRINT_PARAM, fLargePassStep) == 131632);
static_assert(offsetof(tag_PRINT_PARAM, dwChecksum) == 132116);

// The motion part lines up with tag_MOV_CONFIG field by field.
static_assert(offsetof(tag_PRINT_PARAM, dwXSpeed) - kPrintParamMotionOffset == offsetof(tag_MOV_CONFIG, dwXSpeed));
static_assert(offsetof(tag_PRINT_PARAM, dwYSpeed) - kPrintParamMotionOffset == offsetof(tag_MOV_CONFIG, dwYSpeed));
static_assert(offsetof(tag_PRINT_PARAM, fXMoveScale) - kPrintParamMotionOffset == offsetof(tag_MOV_CONFIG, fXScale));
static_assert(offsetof(tag_PRINT_PARAM, fYStepScale) - kPrintParamMotionOffset == offsetof(tag_MOV_CONFIG, fYScale));
static_assert(offsetof(tag_PRINT_PARAM, nXDividerMm) - kPrintParamMotionOffset == offsetof(tag_MOV_CONFIG, dwXDivider));
static_assert(offsetof(tag_PRINT_PARAM, nYDividerMm) - kPrintParamMotionOffset == offsetof(tag_MOV_CONFIG, dwYDivider));
static_assert(offsetof(tag_PRINT_PARAM, dwMotionFlags) - kPrintParamMotionOffset == offsetof(tag_MOV_CONFIG, dwFlags));
static_assert(offsetof(tag_PRINT_PARAM, fPassStepFactor) - kPrintParamMotionOffset ==
              offsetof(tag_MOV_CONFIG, fYSpeedScale));
static_assert(offsetof(tag_PRINT_PARAM, fYRollScale) - kPrintParamMotionOffset ==
              offsetof(tag_MOV_CONFIG, fRollYScale));
static_assert(offsetof(tag_PRINT_PARAM, fWiperPulsesPerMm) - kPrintParamMotionOffset ==
              offsetof(tag_MOV_CONFIG, bCarried72));
static_assert(kPrintParamInkCurveFixOffset >= offsetof(tag_PRINT_PARAM, InkCurve) &&
              kPrintParamInkCurveFixOffset + 4 <=
                  offsetof(tag_PRINT_PARAM, InkCurve) + sizeof(tag_PRINT_PARAM::InkCurve));
static_assert(sizeof(tag_PRINT_PARAM) == kPrintParamSize &&
              offsetof(tag_PRINT_PARAM, dwChecksum) == kPrintParamSumOffset);
static_assert(offsetof(tag_PRINT_PARAM, Media.nFarEdge) == 176);
static_assert(offsetof(tag_PRINT_PARAM, Media.nStartEdge) == 180);
static_assert(offsetof(tag_PRINT_PARAM, Media.nWidth) == 184);
static_assert(offsetof(tag_PRINT_PARAM, Media.nThickness) == 188);

// The motion part as the record handed to the device layer (before the dividers are recomputed).
inline tag_MOV_CONFIG MovConfigOf(const tag_PRINT_PARAM& p)
{
    tag_MOV_CONFIG m;
    std::memcpy(&m, reinterpret_cast<const uint8_t*>(&p) + kPrintParamMotionOffset, sizeof m);
    return m;
}
