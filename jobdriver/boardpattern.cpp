/*
 * Prints patterns that live in the board's own memory: a purge pattern of solid columns and the
 * nozzle status pattern. Each one has the pattern generator build the whole board image, programs
 * the layout's column lengths and print rate, writes the image to a bank through the memory
 * writer, waits for that write, and then arms the engines. Bit e of the generator's engine mask
 * selects engine e, for engines 0 to 3. The purge fires in place from bank 3. The nozzle status is
 * written to bank 0 and printed in one carriage pass, which checks positions, sets the UV lamp
 * windows and then homes the carriage.
 */
#include "jobdriver/internal/boardpattern.h"

#include <algorithm>

#include "common/channel_map.h"
#include "jobdriver/adjust/adj_pattern_gen.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

namespace {

constexpr const char* kModule = "boardpattern";

// Truncates toward zero. Callers add 0.45 first, so a value rounds up only from .55: 10.55 gives
// 11 and 10.54 gives 10.
int Truncate(double v)
{
    return int(v);
}

// Stops the engines, sets each used engine's parameters and starts them again. False when one is refused.
bool ArmEngines(const BrindleApi& dev, const CAdjPatternGen& gen, int bank, int startX, int direction)
{
    // The engines are stopped with print state 0, and only the engines in the mask get parameters.
    // Arming stops at the first refusal, so later engines keep their old parameters. This function
    // never sets state 1; the caller starts the engines.
    const BoardLayout& l = gen.Layout();
    const unsigned mask = gen.EngineMask();
    dev.SYS_SetAlarmFlag(0);
    dev.IMG_SetFlashPrint(0, 1.0f, 1.0f, 3);
    dev.IMG_SetPrintState(0, mask);
    for (int e = 0; e < 4; ++e) {
        if (!(mask & (1u << e))) continue;
        if (dev.IMG_SetPrintParams(bank, l.passWidth, startX, direction, e, uint32_t(l.bankOffset[e])) == 0) {
            Logf(LogLevel::Error, kModule, "engine %d refused the pattern's print parameters", e);
            return false;
        }
    }
    return true;
}

} // namespace

void ProgramBoardLayout(const BrindleApi& dev, const CAdjPatternGen& gen)
{
    const BoardLayout& l = gen.Layout();
    for (int e = 0; e < 4; ++e)
        if (gen.EngineMask() & (1u << e)) dev.IMG_SetColDataLen(l.columnLength[e], e);
    // The divisor passed here is the layout's X divisor, so the board fires one column every
    // xDivisor counts.
    dev.IMG_SetPrintRate(l.xDivisor, 15);
}

int PrintBufferPasses(const BrindleApi& dev, const CAdjPatternGen& gen, const tag_PRINT_PARAM& p, int reverse,
                      int speed)
{
    const KeBoardPassResult result = [&] {
        const BoardLayout& l = gen.Layout();
        const unsigned mask = gen.EngineMask();
        // fStartX is given in mm and is converted to dots at fXDpi.
        const int64_t margin = Truncate(double(p.fStartX) * p.fXDpi / 25.4 + 0.45);
        const int64_t length = int64_t(l.xDivisor) * l.passWidth;
        int64_t run = length + 2 * int64_t(p.nXRampDots);
        // Machine type 1 measures the start back from home by fMediaStartMm. Other types take the
        // media's start edge in dots. Either way the pass begins one margin short of that point
        // and prints toward lower X.
        int64_t start = p.nMachineType == 1
                            ? kBoardPatternHomeX - Truncate(double(p.fMediaStartMm) * p.fXDpi / 25.4 + 0.45) - margin
                            : int64_t(p.Media.nStartEdge) - margin;
        const int64_t end = start - length;
        // The carriage speeds up over nXRampDots, so it begins one ramp before the first column.
        // These two checks come before any board or motor call, so a bad layout moves nothing.
        int64_t approach = start + p.nXRampDots;
        if (approach > kBoardPatternHomeX) return KeBoardPassResult::StartBeyondHome;
        if (end - p.nXRampDots < kBoardPatternHomeX - int64_t(p.nXJogDots)) return KeBoardPassResult::BeyondTravel;
        int64_t printStart = start, printEnd = end;
        // A reverse pass prints from the low end up to the high end and approaches one ramp below
        // the end. With start 79,000,000 and 1,000 columns, it prints from 78,999,000 and
        // approaches from 78,998,900.
        if (reverse) {
            printStart = end;
            printEnd = start;
            approach = end - p.nXRampDots;
        }
        dev.SYS_SetAlarmFlag(0);
        dev.IMG_SetFlashPrint(0, 1.0f, 1.0f, 3);
        dev.IMG_SetPrintState(0, mask);
        for (int e = 0; e < 4; ++e) {
            if (!(mask & (1u << e))) continue;
            // Only bank 0 is armed here, which is why PrintNozzleStatus writes its image there.
            if (dev.IMG_SetPrintParams(0, l.passWidth, int(printStart), reverse, e, uint32_t(l.bankOffset[e])) == 0)
                return KeBoardPassResult::EngineRefused;
        }
        dev.IMG_SetPrintState(1, mask);

        // This is a relative move by the carriage's distance from the approach point. The engines
        // are held at state 0 while the carriage settles, and the position is then read back to
        // check it.
        dev.MOV_MoveX(0, 1, int(int64_t(dev.MOV_GetXPosition()) - approach), 1);
        Sleep(500);
        dev.IMG_SetPrintState(0, mask);
        Sleep(500);
        const int64_t x = dev.MOV_GetXPosition();
        if (reverse && x > printStart) return KeBoardPassResult::BeyondStart;
        if (!reverse && x < printStart) return KeBoardPassResult::ShortOfStart;
        dev.MOV_WaitUntilYStop();
        dev.IMG_SetPrintState(1, mask);
        // This keeps the reverse run from carrying the carriage past home.
        if (reverse) run = std::min(run, kBoardPatternHomeX - int64_t(dev.MOV_GetXPosition()));

        SetUvWindows(dev, gen, p, reverse, int(printStart), int(printEnd));
        dev.UV_SetLampDoor(1, 1, 1);
        dev.MOV_MoveX(reverse, speed, int(run), 0);
        Sleep(1000);
        dev.MOV_WaitUntilXStop();
        Sleep(500);
        // These are the windows for the return stroke, with the opposite direction and the ends
        // swapped.
        SetUvWindows(dev, gen, p, !reverse, int(printEnd), int(printStart));

        dev.MOV_MoveX(1, 1, int(kBoardPatternHomeX - int64_t(dev.MOV_GetXPosition())), 0);
        Sleep(100);
        // The carriage is polled every 10 ms until it stops. If it overshoots home it is stopped
        // there, and both cases end the pass as Done.
        for (;;) {
            int direction = 0;
            if (!dev.MOV_XIsMoving(&direction)) return KeBoardPassResult::Done;
            if (int64_t(dev.MOV_GetXPosition()) > kBoardPatternHomeX) {
                dev.MOV_StopXMove(1);
                return KeBoardPassResult::Done;
            }
            Sleep(10);
        }
    }();
    return KeCallerCode(result);
}

void SetUvWindows(const BrindleApi& dev, const CAdjPatternGen& gen, const tag_PRINT_PARAM& p, int reverse, int from,
                  int to)
{
    // k is the layout's offset span in dots. In both directions the first bound is built from the
    // low end plus k and the second from the high end. nUvWindowExt widens the window at the end
    // where the pass begins. Lamp 1 is shifted down by its offset and lamp 2 up by its offset. For
    // example, a forward pass from 79,000,000 to 78,999,000 with k 0, o1 100 and x 50 gives lamp 1
    // the range 78,998,900 to 78,999,950.
    const int k = gen.Layout().offsetSpan * gen.Layout().xDivisor;
    const int o1 = p.nUvLamp1Offset, o2 = p.nUvLamp2Offset, x = p.nUvWindowExt;
    if (reverse) {
        dev.UV_SetLamp1WorkRange(uint32_t(from + k - o1 - x), uint32_t(to - o1));
        dev.UV_SetLamp2WorkRange(uint32_t(from + o2 + k - x), uint32_t(to + o2));
    } else {
        dev.UV_SetLamp1WorkRange(uint32_t(to + k - o1), uint32_t(from + x - o1));
        dev.UV_SetLamp2WorkRange(uint32_t(to + o2 + k), uint32_t(from + o2 + x));
    }
}

int PrintPurgePattern(const BrindleApi& dev, CAdjPatternGen& gen, const tag_PRINT_PARAM& p, IBoardMemoryWriter& writer,
                      int startX, unsigned bitsPerDot, float lengthMm, int direction, int speed)
{
    // The flash rate is limited to the 1-bit or grey fire limit, and otherwise raised to 1,000 Hz.
    // The limit is checked first, so a limit below 1,000 wins.
    int64_t f = int64_t(p.fHighFlashHz);
    const int64_t limit = bitsPerDot == 1 ? p.nMaxFireHz : p.nGreyFireHz;
    if (f > limit)
        f = limit;
    else if (f < 1000)
        f = 1000;
    // Speeds 0 to 4 are indices into dwXSpeed, and other values are taken as raw speeds. The
    // divisor is speed over frequency, clamped to 1..126: speed 100,000 at 2,000 Hz gives 50, and
    // 720 dpi / 50 is 14.4 dpi.
    if (speed >= 0 && speed < 5) speed = int(p.dwXSpeed[speed]);
    const int divisor = int(std::clamp<int64_t>(int64_t(speed) / f, 1, 126));
    const float resolution = p.fXDpi / float(divisor);
    const int width = Truncate(double(lengthMm) * resolution / 25.4);
    gen.PrepareBoardLayout(width, bitsPerDot, speed, resolution);
    // An empty buffer means the layout could not be prepared, and 0 is returned before the board
    // is touched.
    if (gen.BoardBuffer().empty()) return 0;
    ProgramBoardLayout(dev, gen);

    const BoardLayout& l = gen.Layout();
    std::vector<uint8_t>& buffer = gen.BoardBuffer();
    // Index 1 of the layout's column offsets is used for any nonzero direction.
    const int dir = direction != 0 ? 1 : 0;
    for (const MappedChannel& m : ChannelMap(p).All()) {
        const uint32_t ch = m.channel;
        const int e = gen.EngineOf(int(ch));
        const int64_t base =
            l.bankOffset[e] + int64_t(gen.CompactIndex(int(ch)) - gen.EngineFirstChannel(e)) * l.lineBytes;
        for (int col = 0; col < width; ++col) {
            // A column's line for a channel sits at the engine's bank offset, plus the channel's
            // place within the engine times lineBytes, plus the shifted column times the engine's
            // stride. Lines that fall outside the buffer are skipped, not clipped.
            const int64_t at = base + int64_t(l.columnStride[e]) * (l.offset[dir][ch] + col);
            if (at < 0 || at + l.lineBytes > int64_t(buffer.size())) continue;
            std::fill_n(buffer.begin() + at, l.lineBytes, uint8_t(0xFF));
        }
    }
    writer.WritePrintData(3, buffer.data(), uint32_t(l.bufferSize));
    Sleep(1000);
    // If the write does not finish in time, the engines are never armed.
    if (!writer.WaitWriteDataOver(1)) {
        Log(LogLevel::Error, kModule, "purge pattern: the board did not take the pattern in time");
        return 0;
    }
    if (!ArmEngines(dev, gen, 3, startX, direction)) return 0;
    // The purge is started at startX without moving the carriage, and the result of starting the
    // engines is returned.
    return dev.IMG_SetPrintState(1, gen.EngineMask());
}

int PrintNozzleStatus(const BrindleApi& dev, CAdjPatternGen& gen, const tag_PRINT_PARAM& p, IBoardMemoryWriter& writer,
                      unsigned bitsPerDot, int direction, int speed)
{
    // The pattern is stamped with the local time.
    if (!gen.PlaceNozzleStatus(bitsPerDot, direction, speed, GetLocalTm()) || gen.BoardBuffer().empty()) return 0;
    ProgramBoardLayout(dev, gen);
    writer.WritePrintData(0, gen.BoardBuffer().data(), uint32_t(gen.Layout().bufferSize));
    Sleep(1000);
    if (!writer.WaitWriteDataOver(1)) {
        Log(LogLevel::Error, kModule, "nozzle status: the board did not take the pattern in time");
        return 0;
    }
    // Done and any other non-negative pass code give 1, and every negative code gives 0.
    return PrintBufferPasses(dev, gen, p, direction, speed) >= 0 ? 1 : 0;
}
