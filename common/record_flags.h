#pragma once
// Named bits of the flag words in the shared records, one set per word, so that every room tests the same bit
// by the same name. The records themselves stay as they are; these only name their bits. Where a word holds a
// small number rather than single bits (a side, a lamp selection, a speed level), a function takes it out.
#include <cstdint>

// tag_PRINT_PARAM::dwConfigOptions, the machine's configuration option word.
namespace config_opt {
constexpr uint32_t kHomeRight = 1u << 2;          // home is on the right
constexpr uint32_t kHeightDetector = 1u << 4;     // carriage-height axis with a height detector
constexpr uint32_t kGroupsIndependent = 1u << 5;  // head groups run independently
constexpr uint32_t kKeepNotify = 1u << 6;         // roll mode; the external notify signal is left as it is
constexpr uint32_t kCleaning = 1u << 8;           // head cleaning station
constexpr uint32_t kCapByHeight = 1u << 9;        // heads capped by lowering the carriage-height axis
constexpr uint32_t kMediaDetection = 1u << 10;    // media detection
constexpr uint32_t kMediaMonitor = 1u << 11;      // media exception monitor
constexpr uint32_t kUvLamps = 1u << 12;           // UV lamps
constexpr uint32_t kDoublePrint = 1u << 13;       // double print
constexpr uint32_t kStepByPrintLength = 1u << 14; // step adjust by print length
constexpr uint32_t kPlcLink = 1u << 15;           // PLC link
} // namespace config_opt

// tag_PRINT_PARAM::dwPrintOptions, the print option word.
namespace print_opt {
constexpr uint32_t kCleanBeforePrint = 1u << 0;     // clean the heads before a job
constexpr uint32_t kLeadInByMargin = 1u << 1;       // lead-in feed by the print-start margin
constexpr uint32_t kCopyTaskName = 1u << 2;         // print the task name as a label
constexpr uint32_t kHomeAfterLastJob = 1u << 3;     // both axes home after the last job
constexpr uint32_t kInkSensors = 1u << 5;           // ink sensors
constexpr uint32_t kFeedCheck = 1u << 10;           // media feed check
constexpr uint32_t kFeedTimeoutCleared = 1u << 11;  // the bit a refused Y-stop timeout clears with the feed check
constexpr uint32_t kPushInkAtInit = 1u << 13;       // push ink at initialisation
constexpr uint32_t kHighFlashAfterPause = 1u << 15; // high flash after a pause and before a pattern
constexpr uint32_t kOverTravelFeed = 1u << 16;      // over-travel feed after a job and a 10 mm lead-in
constexpr uint32_t kIdleFlashPaused = 1u << 17;     // idle flash while paused
constexpr uint32_t kUvLampMask = 0xFu << 20;        // UV lamp selection, bits 20..23
constexpr uint32_t kFlashWhileCapped = 1u << 25;    // the idle flash follows the capped state
constexpr uint32_t kKeepOutsideBlank = 1u << 26;    // colour-bar mask; handed to the line readers
constexpr uint32_t kAltHalves = 1u << 27;           // default alternating halves
constexpr uint32_t kRollFlat = 1u << 28;            // roll/flat mode
constexpr uint32_t kHighResolution = 1u << 29;      // default X resolution halving of wide jobs
constexpr uint32_t kColourBarSideMask = 3u << 6;    // colour-bar side handed into each task's settings
// The UV lamp selection, 0..15 (0: no lamp, and the print direction may stay).
constexpr uint32_t UvLampSelection(uint32_t options)
{
    return (options & kUvLampMask) >> 20;
}
} // namespace print_opt

// tag_PRINT_PARAM::dwMotionFlags, the motion flag word (also tag_MOV_CONFIG::dwFlags).
namespace motion_flag {
constexpr uint32_t kXReverse = 1u << 0;            // X axis direction reversed
constexpr uint32_t kYReverse = 1u << 1;            // Y axis (feed) direction reversed
constexpr uint32_t kHeightCountsDoubled = 1u << 7; // detector direction; carriage-height motor counts doubled
constexpr uint32_t kFromOption800 = 1u << 11;      // mirrored from tag_PRINT_PARAM::dwMotionOpt800
constexpr uint32_t kXStartBit18 = 1u << 13;        // X initialisation bit 18; set when the device layer loads
} // namespace motion_flag

// The application control word: the option word the driver hands the device layer with the head type.
namespace app_ctl {
constexpr uint32_t kRollMode = 1u << 0;  // roll mode available (the roll dual-axis check)
constexpr uint32_t kHomeRight = 1u << 1; // home on the right
constexpr uint32_t kManyInks = 1u << 2;  // more than 8 ink supplies: the 10-bit ink supply and its outputs
} // namespace app_ctl

// tag_PRINT_PARAM::dwCleanOptions, what a head cleaning does besides its wiping.
namespace clean_opt {
constexpr uint32_t kFlashAfter = 1u << 0;  // flash after the clean
constexpr uint32_t kPurge = 1u << 1;       // purge
constexpr uint32_t kWipeStrokes = 1u << 2; // wipe by carriage strokes
} // namespace clean_opt

// tag_TASK_SETTINGS::dwProcFlags, the processing flags of a task's settings.
namespace proc_flag {
constexpr uint32_t kTiling = 1u << 0;     // repeat copies
constexpr uint32_t kCrop = 1u << 1;       // crop window
constexpr uint32_t kColourBars = 1u << 2; // colour bars
constexpr uint32_t kColourBarSideMask = 3u << 4;
constexpr uint32_t kColourBarMask = 1u << 6; // colour-bar mask
// The colour-bar side, 0..3.
constexpr uint32_t ColourBarSide(uint32_t flags)
{
    return (flags & kColourBarSideMask) >> 4;
}
} // namespace proc_flag

// tag_PRTMODE_PARAM::dwFlags, a print mode's flags.
namespace prtmode_flag {
constexpr uint32_t kStepPrint = 1u << 0;       // step print
constexpr uint32_t kBoardOptionMask = 3u << 2; // the task's board option (either bit)
constexpr uint32_t kWhiteOnly = 1u << 4;       // white layer alone
constexpr uint32_t kPairedPasses = 1u << 5;    // paired passes
constexpr uint32_t kNoOverlap = 1u << 7;       // stacked heads do not overlap; group row rule of the feed
constexpr uint32_t kDividedAllowed = 1u << 8;  // divided mode permitted
constexpr uint32_t kExtraNozzle = 1u << 10;    // extra nozzle
} // namespace prtmode_flag

// tag_PRTMODE_PARAM::dwChecks: bits 0..3 double-print checks; in a job's copy the UV lamp selection, bit 8
// marking a selection the driver took from the print options for a task with its own layer settings.
namespace prtmode_checks {
constexpr uint32_t kLampMask = 0xFu;
constexpr uint32_t kLampsFromOptions = 1u << 8;
} // namespace prtmode_checks

// tag_PRINT_TASKITEM::dwTaskFlags, a task's flag word.
namespace task_flag {
constexpr uint32_t kResume = 1u << 0;             // start at the stored pass and media position
constexpr uint32_t kPatternTask = 1u << 1;        // calibration or test pattern; lead-in of one head length
constexpr uint32_t kStepFactorOne = 1u << 2;      // step factor 1.0
constexpr uint32_t kSkipFirstReadyWait = 1u << 8; // skip the first external-ready wait
constexpr uint32_t kNoHeadAlign = 1u << 14;       // the print start leaves the head groups unaligned
constexpr uint32_t kBuiltFromFile = 1u << 15;     // set in every task built from a print file
constexpr uint32_t kSpeedLevelFixed = 1u << 16;   // the task fixes the print speed level
constexpr uint32_t kSpeedLevelMask = 7u << 17;    // print speed level 1..3
constexpr uint32_t kAlternateSide = 1u << 20;     // alternate the side word between follow-up layers
constexpr uint32_t kMoveMedia = 1u << 22;         // move-media flag; type-2 lead-in from the image
constexpr uint32_t kColourOffsetVariant = 1u << 23;
constexpr uint32_t kFixedStep = 1u << 25;     // fixed Y step from the step feed values
constexpr uint32_t kDeleteFile = 1u << 28;    // delete the print file with the task
constexpr uint32_t kScanOverLimit = 1u << 29; // scan width above the chosen speed level's limit
constexpr uint32_t kForceGray = 1u << 30;     // grey (multi-level) head mode
// The job options handed to the driver as one word: the image-processing mode's flags.
constexpr uint32_t ModeFlagsOf(uint32_t taskFlags)
{
    return (taskFlags >> 8) & 0xFF80FFu;
}
constexpr uint32_t SpeedLevel(uint32_t taskFlags)
{
    return (taskFlags & kSpeedLevelMask) >> 17;
}
} // namespace task_flag

// tag_IMGPROCMODE::dwModeFlags, a job's mode flags (task_flag::ModeFlagsOf of its task's flags; under head-area
// control a side file's control value may replace them, and only that can set bits 8..14).
namespace mode_flag {
constexpr uint32_t kHeadArea = 1u << 0;        // head-area control from the image's side file
constexpr uint32_t kYRelative = 1u << 1;       // head Y offsets relative to each stacked position
constexpr uint32_t kFlipDirection = 1u << 2;   // the direction toggles every pass, fixed direction or not
constexpr uint32_t kNoFeed = 1u << 3;          // feed steps suppressed
constexpr uint32_t kNoWhite = 1u << 4;         // no white layer
constexpr uint32_t kExactLineScale = 1u << 5;  // keep the exact Y line scale
constexpr uint32_t kNoDivide = 1u << 6;        // no overlap of stacked heads; group row rule of the feed
constexpr uint32_t kLayerChannels = 1u << 7;   // layers carried by the last (spot) channels
constexpr uint32_t kBandZeroLines = 1u << 13;  // zero lines in whole bands (a side file's control value only)
constexpr uint32_t kLastPlaneFirst = 1u << 15; // head-area planes: the last plane for the first stacked head
constexpr uint32_t kHeadAreaPlanes = 1u << 17; // head-area planes for every head row
constexpr uint32_t kHeadAreaLine = 1u << 18;   // head-area image line by stacked position
constexpr uint32_t kNoHalveX = 1u << 21;       // never halve the X resolution
constexpr uint32_t kKeepPlane = 1u << 23;      // head-area planes: keep the row's plane on later lines
} // namespace mode_flag

// Layer words (tag_LAYER_DATA::dwLayer) and the row kinds of tag_PRINT_PARAM::ColourKind.
namespace layer_kind {
constexpr uint32_t kColour = 1u << 0;
constexpr uint32_t kWhite = 1u << 1;
constexpr uint32_t kVarnish = 1u << 2;
constexpr uint32_t kKindMask = kColour | kWhite | kVarnish;
constexpr uint32_t kTaskDecides = 255; // a layer word: the task's own colour, white and varnish settings decide
// The image (0..3) that supplies a layer, bits 8..9 of its layer word.
constexpr uint32_t ImageOf(uint32_t layerWord)
{
    return (layerWord >> 8) & 3u;
}
} // namespace layer_kind

// tag_TASK_IMAGE::nMode, how an image entry is opened.
namespace image_mode {
constexpr uint32_t kSourceMask = 3u; // 1: a print file on disk; any other value: a live job
constexpr uint32_t kPrintFile = 1u;
constexpr uint32_t kBottomUp = 1u << 2; // stored bottom-up (read from the end)
constexpr bool IsPrintFile(uint32_t mode)
{
    return (mode & kSourceMask) == kPrintFile;
}
} // namespace image_mode
