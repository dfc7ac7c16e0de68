#pragma once
// The machine's state as the driver's callers read it: what the machine control's subsystems share and the driver's
// other threads read (homed, capped, printing, initialised, the height scale and X tolerance, the manual moves, the
// head groups, the head drive, the tile line's switches, the per-channel head tables), and what the tile line reads
// of the print-job driver.
#include "common/job_records.h"

#include "jobdriver/kestrin_export.h"
#include <atomic>
#include <cstdint>
#include <mutex>

KESTRIN_INTERFACE_BEGIN

struct tag_WaveVolAdjLKT;

// X home position, in encoder counts.
constexpr uint32_t kXHome = 80000000;

// The machine's own state, shared by its subsystems and read by the driver's other threads.
struct KeMachineState
{
    std::atomic<int> homed{0};
    std::atomic<int> capped{0};
    std::atomic<int> printing{0};
    std::atomic<int> initialised{0};
    float heightScale = 0.1f; // carriage-height millimetres per count
    int xTolerance = 180;     // X counts within which a correcting move takes the carriage as there
    int rollModeAvailable = 0;

    // Manual motion: the direction value of the last manual move of X, Y and the carriage-height axis (read by
    // the motion state), the roll's manual hold, whether the tile line may move Y, the lead-in the next job skips.
    std::atomic<int> manualX{0};
    std::atomic<int> manualY{0};
    std::atomic<int> manualHeight{0};
    int rollHold = 0;
    int tcmYMoveAllowed = 1;
    int skipNextLeadIn = 0;
    std::recursive_mutex yCountLock; // the Y count bookkeeping of the printer information

    // Head groups (print engines) and their data.
    uint32_t channelsPerGroup[4] = {};
    uint32_t validDataMask[4] = {};
    uint32_t colDataLen[4] = {}; // column data length per group, 32-bit words
    uint32_t groupsInUse = 0;
    uint32_t headGroupDivisor = 0; // channels per head group

    // Head drive.
    uint32_t grayMode = 1;
    int waveReloadForced = 0;
    int waveAlreadyLoaded = 0;
    std::atomic<int> voltageRecalcRunning{0};
    int vcomState = 0;
    int board160[32] = {};  // head-driver board of the 0x160 kind
    int boardKind[32] = {}; // 1, or 2 for the 0x160 kind
    float stdVoltage[256] = {};
    tag_WaveVolAdjLKT* voltageTable = nullptr;
    uint32_t failedDriverBoards = 0;

    // The tile line's switches.
    int tileLineState = 0;
    int tileYXRun = 1;
    int tileHeightSafe = 1;

    // Per-channel head tables, set up as the board is initialised: index and mask of each channel, its
    // temperature set value, its two factors and three words.
    int32_t chanIndex[256];
    int32_t chanMask[256];
    float tempSetValue[256];
    float chanFactorA[256];
    float chanFactorB[256];
    int32_t chanWords[3][256] = {};

    KeMachineState()
    {
        for (int c = 0; c < 256; ++c) {
            chanIndex[c] = -1;
            chanMask[c] = 0xFFFFFF;
            tempSetValue[c] = 20.0f;
            chanFactorA[c] = 0.12f;
            chanFactorB[c] = 0.07f;
        }
    }
};

// What the tile line reads of the print-job driver: the line switches, the tile transfer distance and the head
// length (Y counts), and whether a job prints.
struct KeTileDriverState
{
    int lineState = 0;
    int yxRun = 1;
    int64_t transferDistance = 0;
    int64_t headLength = 0;
    bool printing = false;
};

KESTRIN_INTERFACE_END
