#pragma once
// Printing the patterns that lie whole in board memory (nozzle status, purge): programming the board for the
// generator's layout, the one printed pass and its UV lamp windows, and the purge pattern. Runs on the caller's
// thread through the device API table in force (the purge pattern: the caller's); the driver must not be printing
// a job.
#include <cstdint>

#include "common/print_param.h"

class CAdjPatternGen;
struct BrindleApi;

// The driver's path into board image memory.
class IBoardMemoryWriter
{
  public:
    virtual ~IBoardMemoryWriter() = default;
    // Hands length bytes to the board for the memory bank; non-zero when accepted.
    virtual int WritePrintData(int bank, const uint8_t* data, uint32_t length) = 0;
    // Waits until the board has taken the last write; 0 on time-out.
    virtual int WaitWriteDataOver(int wait) = 0;
};

// X counts run down from home. Each pattern goes through the caller's device table.
constexpr int64_t kBoardPatternHomeX = 80000000;

// Column lengths per used engine and the print rate of the generator's current layout.
void ProgramBoardLayout(const BrindleApi& dev, const CAdjPatternGen& gen);

// Prints the buffer already in board memory in one pass at the X speed index and brings the carriage home. The
// result is a KeBoardPassResult's code (0 printed, negative: where the pass could not start).
int PrintBufferPasses(const BrindleApi& dev, const CAdjPatternGen& gen, const tag_PRINT_PARAM& param, int reverse,
                      int speed);

// The UV lamps' work ranges for a pass from..to.
void SetUvWindows(const BrindleApi& dev, const CAdjPatternGen& gen, const tag_PRINT_PARAM& param, int reverse, int from,
                  int to);

// Lays out a solid pattern of length mm for every channel, writes it to bank 3 and arms the engines to print it
// as the caller moves the carriage over startX, through the caller's device table. Non-zero when the engines were
// armed; 0 on failure.
int PrintPurgePattern(const BrindleApi& dev, CAdjPatternGen& gen, const tag_PRINT_PARAM& param,
                      IBoardMemoryWriter& writer, int startX, unsigned bitsPerDot, float lengthMm, int direction,
                      int speed);

// The nozzle-status pattern: one page per head placed into the board image (titled with the clock's local time),
// written to bank 0 and printed in one pass in the direction at the X speed index. 1 done; 0 when the pattern
// could not be laid out, the write did not finish in time or the pass could not be printed.
int PrintNozzleStatus(const BrindleApi& dev, CAdjPatternGen& gen, const tag_PRINT_PARAM& param,
                      IBoardMemoryWriter& writer, unsigned bitsPerDot, int direction, int speed);
