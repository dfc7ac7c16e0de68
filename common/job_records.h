#pragma once
// Records that the print-job driver shares with the main program and the pass processor: the printer
// information with its usage block, and the descriptor of one prepared pass.
//
// Little-endian, fixed-width fields, natural alignment (every named offset is checked below, so nothing needs
// packing). Padding arrays (reservedN, at byte N) hold bytes that no one interprets; they are carried unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct tag_PRINT_TASKITEM;

// A date of the usage block.
struct tag_USAGE_DATE
{
    uint16_t wYear; // +0
    uint8_t bMonth; // +2
    uint8_t bDay;   // +3
};

static_assert(sizeof(tag_USAGE_DATE) == 4);
static_assert(offsetof(tag_USAGE_DATE, wYear) == 0);
static_assert(offsetof(tag_USAGE_DATE, bMonth) == 2);
static_assert(offsetof(tag_USAGE_DATE, bDay) == 3);

// The usage block (2,316 bytes): printed-area counters and dates, kept across runs in the usage file.
struct tag_USAGE_BLOCK
{
    uint8_t reserved0[1732];
    tag_USAGE_DATE FirstUse;  // +1732 date of the first use, set when no valid file existed
    tag_USAGE_DATE LastStart; // +1736 date of the last start
    uint8_t reserved1740[24];
    uint16_t wSession[16];  // +1764 cleared at each start of the main program
    uint32_t dwInkUse0[16]; // +1796 ink usage counter per ink channel
    uint32_t dwInkUse1[16]; // +1860 ink usage counter per ink channel
    uint8_t reserved1924[12];
    uint32_t dwLength0; // +1936 printed length over the printer's life (m)
    // +1940 counter in hundredths that the usage dialog shows; nothing in this system adds to it
    uint32_t dwCounter1940;
    uint32_t dwArea0; // +1944 printed area over the printer's life, hundredths of a square metre
    uint8_t reserved1948[24];
    uint32_t dwSession1972; // +1972 cleared at each start of the main program; nothing else writes it
    // +1976 printed area since the main program started, hundredths of a square metre
    uint32_t dwArea1;
    // +1980 printed length since the main program started, hundredths of a metre (the usage dialog's reading, like
    // the area counters)
    uint32_t dwLength1;
    uint8_t reserved1984[24];
    uint32_t dwInkUse2[16]; // +2008 ink usage counter per ink channel
    uint32_t dwInkUse3[16]; // +2072 ink usage counter per ink channel
    // +2136 what the counters above hold below their unit, so that jobs smaller than a unit add up: square
    // millimetres below a hundredth of a square metre (life-time and session area), millimetres below a metre
    // (life-time length) and below a hundredth of a metre (session length). Bytes that no Part gives a use; the
    // counters keep their units and places.
    uint32_t dwArea0Rest;
    uint32_t dwArea1Rest;
    uint32_t dwLength0Rest;
    uint32_t dwLength1Rest;
    uint8_t reserved2152[160];
    // +2312 usage file check word: byte sum of bytes 0..2311 plus the program's addend
    uint32_t dwCheck;
};

static_assert(sizeof(tag_USAGE_BLOCK) == 2316);
static_assert(offsetof(tag_USAGE_BLOCK, FirstUse) == 1732);
static_assert(offsetof(tag_USAGE_BLOCK, LastStart) == 1736);
static_assert(offsetof(tag_USAGE_BLOCK, wSession) == 1764);
static_assert(offsetof(tag_USAGE_BLOCK, dwInkUse0) == 1796);
static_assert(offsetof(tag_USAGE_BLOCK, dwInkUse1) == 1860);
static_assert(offsetof(tag_USAGE_BLOCK, dwLength0) == 1936);
static_assert(offsetof(tag_USAGE_BLOCK, dwCounter1940) == 1940);
static_assert(offsetof(tag_USAGE_BLOCK, dwArea0) == 1944);
static_assert(offsetof(tag_USAGE_BLOCK, dwSession1972) == 1972);
static_assert(offsetof(tag_USAGE_BLOCK, dwArea1) == 1976);
static_assert(offsetof(tag_USAGE_BLOCK, dwLength1) == 1980);
static_assert(offsetof(tag_USAGE_BLOCK, dwArea0Rest) == 2136);
static_assert(offsetof(tag_USAGE_BLOCK, dwInkUse2) == 2008);
static_assert(offsetof(tag_USAGE_BLOCK, dwInkUse3) == 2072);
static_assert(offsetof(tag_USAGE_BLOCK, dwCheck) == 2312);

// The printer information record (28,200 bytes), shared in place between the driver and the main program.
struct tag_Printer_Info
{
    uint32_t dwLoadMark;    // +0 set to 8192 when the print-job library loads
    uint32_t dwHeadBoardId; // +4 head-board identification word (6, 8, 23 select variant behaviours)
    // +8 main-board FPGA version; the main program shows it as u8 +8, u8 +9, u16 +10
    uint32_t dwMainFpgaVer;
    uint32_t dwMovFpgaVer[2]; // +12 FPGA version of each motion card
    uint8_t reserved20[8];
    uint32_t dwMcuId;     // +28 main-board microcontroller identity word
    uint32_t dwVersion32; // +32 a further version word of the main board, shown by the main program
    uint8_t reserved36[8];
    uint32_t dwUsbVersion; // +44 USB version of the board link
    uint8_t reserved48[4];
    uint32_t nJobStatus;     // +52 0 idle, 1 printing, 2 paused
    int32_t bManualYMoved;   // +56 set by a manual Y move; the next lead-in then feeds nothing
    int32_t nJobsDone;       // +60 jobs whose pass loop ran to its end since load
    int32_t nLastSideWord;   // +64 side word of the last job (task +2064)
    int32_t bYCountValid;    // +68 Y count bookkeeping: count valid
    int32_t bSuperDevice;    // +72 1 on a high-speed (USB 3) link; the extended-device flag
    int32_t nLastRawY;       // +76 Y count bookkeeping: last raw Y
    int32_t nYCountSum;      // +80 Y count bookkeeping: accumulated Y count
    int32_t nYFeedCommanded; // +84 total Y feed commanded in the running job (feed counts)
    int32_t nYFeedMeasured;  // +88 total Y feed measured in the running job
    int32_t nLastYDelta;     // +92 Y count bookkeeping: last Y delta
    uint8_t reserved96[4];
    float fYCountTenthMm;      // +100 tenths of a millimetre per Y count
    int32_t nLinesToImageZero; // +104 feed lines between the last printed pass and the image zero
    int32_t nLastPassCount;    // +108 pass-count word of the last task (task +1148)
    int32_t nTotalPasses;      // +112 total passes of the running job
    int32_t nCurrentPass;      // +116 index of the pass being printed
    int32_t nLastYStep;        // +120 Y step of the last media feed (counts); 1,000 when the library loads
    int32_t nLastTaskId;       // +124 id of the last task
    // +128 carriage-height count where the detector triggered (0x8000 when the library loads); the position count the
    // main program shows
    int32_t nHeightTrigger;
    uint8_t HeadBoardEntry[64][16]; // +132 16-byte entry of head-driver board b, read by the main program
    uint8_t reserved1156[32];
    // +1188 head status per channel, entry 4 x board + head; the main program reads it as the temperature (float) of
    // data channel n
    int32_t nHeadStatus[256];
    uint8_t reserved2212[1024];
    // +3236 head readings per channel (the voltage measurement and the main program read them as floats: first voltage
    // table)
    int32_t nHeadReading[256];
    // +4260 second reading table per channel (the main program reads floats: second voltage table)
    uint32_t dwHeadReading2[256];
    // +5284 head flags per channel: bit 0 board not linked at the last waveform download, 2 status read failed, 8
    // waveform CRC mismatch, 9 download refused; the main program treats bits 0xFF7FF as faults
    int32_t nHeadFlags[256];
    uint8_t reserved6308[1024];
    uint32_t dwChannelClear[256]; // +7332 cleared at board initialisation
    uint8_t reserved8356[12];
    uint32_t dwDrvLinkMask;    // +8368 head-driver board link mask at the last driver connect
    uint32_t dwDrvInfo[256];   // +8372 per head-driver board: information word (firmware version)
    uint32_t dwDrvVcom[256];   // +9396 per head-driver board: Vcom state (board state word)
    uint32_t dwDrvMcuVer[256]; // +10420 per head-driver board: microcontroller version
    // +11444 per head-driver board: 1 when it reports kind 0x160, whose voltages and Vcom output are set up apart;
    // entry 16 is set to 16 when the library loads
    uint32_t dwDrvKind160[256];
    uint8_t reserved12468[13380];
    // +25848 set to 1 by the driver when the board link is lost during a pass
    int32_t nReconnectRequest;
    int32_t nReconnectDone; // +25852 set to 1 by the main program after a successful reconnect
    uint8_t reserved25856[8];
    int32_t nTileStage; // +25864 tile-conveyor transfer stage (0..5)
    uint8_t reserved25868[4];
    union {                               // +25872 task record of the running job
        tag_PRINT_TASKITEM* pRunningTask; // the caller's task record of the running job
        uint64_t qwRunningTaskSlot;       // keeps the slot 8 bytes wide on every word size
    };
    tag_USAGE_BLOCK Usage; // +25880 usage block, saved by the main program in its usage file
    uint8_t reserved28196[4];
};

static_assert(sizeof(tag_Printer_Info) == 28200);
static_assert(offsetof(tag_Printer_Info, dwLoadMark) == 0);
static_assert(offsetof(tag_Printer_Info, dwHeadBoardId) == 4);
static_assert(offsetof(tag_Printer_Info, dwMainFpgaVer) == 8);
static_assert(offsetof(tag_Printer_Info, dwMovFpgaVer) == 12);
static_assert(offsetof(tag_Printer_Info, dwMcuId) == 28);
static_assert(offsetof(tag_Printer_Info, dwVersion32) == 32);
static_assert(offsetof(tag_Printer_Info, dwUsbVersion) == 44);
static_assert(offsetof(tag_Printer_Info, nJobStatus) == 52);
static_assert(offsetof(tag_Printer_Info, bManualYMoved) == 56);
static_assert(offsetof(tag_Printer_Info, nJobsDone) == 60);
static_assert(offsetof(tag_Printer_Info, nLastSideWord) == 64);
static_assert(offsetof(tag_Printer_Info, bYCountValid) == 68);
static_assert(offsetof(tag_Printer_Info, bSuperDevice) == 72);
static_assert(offsetof(tag_Printer_Info, nLastRawY) == 76);
static_assert(offsetof(tag_Printer_Info, nYCountSum) == 80);
static_assert(offsetof(tag_Printer_Info, nYFeedCommanded) == 84);
static_assert(offsetof(tag_Printer_Info, nYFeedMeasured) == 88);
static_assert(offsetof(tag_Printer_Info, nLastYDelta) == 92);
static_assert(offsetof(tag_Printer_Info, fYCountTenthMm) == 100);
static_assert(offsetof(tag_Printer_Info, nLinesToImageZero) == 104);
static_assert(offsetof(tag_Printer_Info, nLastPassCount) == 108);
static_assert(offsetof(tag_Printer_Info, nTotalPasses) == 112);
static_assert(offsetof(tag_Printer_Info, nCurrentPass) == 116);
static_assert(offsetof(tag_Printer_Info, nLastYStep) == 120);
static_assert(offsetof(tag_Printer_Info, nLastTaskId) == 124);
static_assert(offsetof(tag_Printer_Info, nHeightTrigger) == 128);
static_assert(offsetof(tag_Printer_Info, HeadBoardEntry) == 132);
static_assert(offsetof(tag_Printer_Info, nHeadStatus) == 1188);
static_assert(offsetof(tag_Printer_Info, nHeadReading) == 3236);
static_assert(offsetof(tag_Printer_Info, dwHeadReading2) == 4260);
static_assert(offsetof(tag_Printer_Info, nHeadFlags) == 5284);
static_assert(offsetof(tag_Printer_Info, dwChannelClear) == 7332);
static_assert(offsetof(tag_Printer_Info, dwDrvLinkMask) == 8368);
static_assert(offsetof(tag_Printer_Info, dwDrvInfo) == 8372);
static_assert(offsetof(tag_Printer_Info, dwDrvVcom) == 9396);
static_assert(offsetof(tag_Printer_Info, dwDrvMcuVer) == 10420);
static_assert(offsetof(tag_Printer_Info, dwDrvKind160) == 11444);
static_assert(offsetof(tag_Printer_Info, nReconnectRequest) == 25848);
static_assert(offsetof(tag_Printer_Info, nReconnectDone) == 25852);
static_assert(offsetof(tag_Printer_Info, nTileStage) == 25864);
static_assert(offsetof(tag_Printer_Info, pRunningTask) == 25872);
static_assert(offsetof(tag_Printer_Info, qwRunningTaskSlot) == 25872);
static_assert(offsetof(tag_Printer_Info, Usage) == 25880);

// One prepared pass (216 bytes), handed from the pass processor to the driver.
struct tag_PASSIMG_DES
{
    uint32_t nPassIndex; // +0 the value given to ProcessPass
    uint32_t nState;     // +4 0 none, 1 being prepared, 2 prepared and not sent, 3 sent
    uint32_t nDirection; // +8 print direction, 0 or 1
    int32_t nFeed;       // +12 media feed before this pass, motion counts (48 per nozzle row)
    int32_t nImageLine;  // +16 image line under nozzle 0
    int32_t nFirstCol;   // +20 first column that holds data
    int32_t nLastCol;    // +24 last column that holds data
    uint32_t nLineWidth; // +28 width of a pass line in columns
    uint32_t nBank;      // +32 image-memory bank, 0 or 1
    uint8_t reserved36[4];
    union { // +40 pass data buffer
        uint8_t* pData;
        uint64_t qwDataSlot;
    };
    union { // +48 pass buffer A of the double buffer
        uint8_t* pBufA;
        uint64_t qwBufASlot;
    };
    union { // +56 pass buffer B of the double buffer
        uint8_t* pBufB;
        uint64_t qwBufBSlot;
    };
    uint32_t nBufIndex;       // +64 double-buffer half in use
    uint32_t bTrimmed;        // +68 1 when the pass is trimmed to its data columns
    uint32_t nBufSize;        // +72 data size of a pass buffer
    uint32_t nEndOffset;      // +76 bytes of the pass buffer up to which data is sent
    uint32_t bNotSent;        // +80 1 when no write-data callback was set
    int32_t nFeedPos;         // +84 image line under nozzle 0 / pass count, clamped
    uint32_t nXPhaseOffset;   // +88 X offset of the column phase when X is halved (the printed image's phase)
    uint32_t bNoFeed;         // +92 feed steps suppressed
    uint32_t bEmpty;          // +96 the pass holds no data
    uint32_t bStepGroupFirst; // +100 first pass of a step group
    uint32_t dwGroupMask;     // +104 bit g: head group g carries channels
    uint32_t nHeadGroups;     // +108 head-group count of the configuration
    uint32_t nStartOffset;    // +112 start offset of the first data column (single head group)
    uint32_t nGroupStart[4];  // +116 per head group: start offset of the first data column in its area
    // +132 per head group: offset of its area in the pass buffer (64 KiB aligned)
    uint32_t nGroupArea[4];
    float fInk[16]; // +148 estimated ink of the pass per ink channel
    uint8_t reserved212[4];
};

static_assert(sizeof(tag_PASSIMG_DES) == 216);
static_assert(offsetof(tag_PASSIMG_DES, nPassIndex) == 0);
static_assert(offsetof(tag_PASSIMG_DES, nState) == 4);
static_assert(offsetof(tag_PASSIMG_DES, nDirection) == 8);
static_assert(offsetof(tag_PASSIMG_DES, nFeed) == 12);
static_assert(offsetof(tag_PASSIMG_DES, nImageLine) == 16);
static_assert(offsetof(tag_PASSIMG_DES, nFirstCol) == 20);
static_assert(offsetof(tag_PASSIMG_DES, nLastCol) == 24);
static_assert(offsetof(tag_PASSIMG_DES, nLineWidth) == 28);
static_assert(offsetof(tag_PASSIMG_DES, nBank) == 32);
static_assert(offsetof(tag_PASSIMG_DES, pData) == 40);
static_assert(offsetof(tag_PASSIMG_DES, qwDataSlot) == 40);
static_assert(offsetof(tag_PASSIMG_DES, pBufA) == 48);
static_assert(offsetof(tag_PASSIMG_DES, qwBufASlot) == 48);
static_assert(offsetof(tag_PASSIMG_DES, pBufB) == 56);
static_assert(offsetof(tag_PASSIMG_DES, qwBufBSlot) == 56);
static_assert(offsetof(tag_PASSIMG_DES, nBufIndex) == 64);
static_assert(offsetof(tag_PASSIMG_DES, bTrimmed) == 68);
static_assert(offsetof(tag_PASSIMG_DES, nBufSize) == 72);
static_assert(offsetof(tag_PASSIMG_DES, nEndOffset) == 76);
static_assert(offsetof(tag_PASSIMG_DES, bNotSent) == 80);
static_assert(offsetof(tag_PASSIMG_DES, nFeedPos) == 84);
static_assert(offsetof(tag_PASSIMG_DES, nXPhaseOffset) == 88);
static_assert(offsetof(tag_PASSIMG_DES, bNoFeed) == 92);
static_assert(offsetof(tag_PASSIMG_DES, bEmpty) == 96);
static_assert(offsetof(tag_PASSIMG_DES, bStepGroupFirst) == 100);
static_assert(offsetof(tag_PASSIMG_DES, dwGroupMask) == 104);
static_assert(offsetof(tag_PASSIMG_DES, nHeadGroups) == 108);
static_assert(offsetof(tag_PASSIMG_DES, nStartOffset) == 112);
static_assert(offsetof(tag_PASSIMG_DES, nGroupStart) == 116);
static_assert(offsetof(tag_PASSIMG_DES, nGroupArea) == 132);
static_assert(offsetof(tag_PASSIMG_DES, fInk) == 148);

// Usage counters as the main program addresses them inside the printer information.
static_assert(offsetof(tag_Printer_Info, Usage.FirstUse) == 27612);
static_assert(offsetof(tag_Printer_Info, Usage.LastStart) == 27616);
static_assert(offsetof(tag_Printer_Info, Usage.wSession) == 27644);
static_assert(offsetof(tag_Printer_Info, Usage.dwInkUse0) == 27676);
static_assert(offsetof(tag_Printer_Info, Usage.dwInkUse1) == 27740);
static_assert(offsetof(tag_Printer_Info, Usage.dwLength0) == 27816);
static_assert(offsetof(tag_Printer_Info, Usage.dwCounter1940) == 27820);
static_assert(offsetof(tag_Printer_Info, Usage.dwArea0) == 27824);
static_assert(offsetof(tag_Printer_Info, Usage.dwSession1972) == 27852);
static_assert(offsetof(tag_Printer_Info, Usage.dwArea1) == 27856);
static_assert(offsetof(tag_Printer_Info, Usage.dwLength1) == 27860);
static_assert(offsetof(tag_Printer_Info, Usage.dwInkUse2) == 27888);
static_assert(offsetof(tag_Printer_Info, Usage.dwInkUse3) == 27952);
static_assert(offsetof(tag_Printer_Info, Usage.dwCheck) == 28192);
static_assert(offsetof(tag_Printer_Info, Usage.FirstUse.wYear) == 27612);
static_assert(offsetof(tag_Printer_Info, Usage.FirstUse.bMonth) == 27614);
static_assert(offsetof(tag_Printer_Info, Usage.FirstUse.bDay) == 27615);

// Hands one prepared pass to the board: the argument set with the callback, bank, data, length; 0 means the pass
// was not taken.
typedef int (*WriteDataCallBack)(void* user, int bank, unsigned char* data, unsigned len);
// Called once per pass when its image lines are ready, with the argument set with the callback, the working
// descriptor and the stop flag.
typedef int (*StartPassCallBack)(void* user, tag_PASSIMG_DES* pass, int* stop);
