// Head settings by head family: parameters in nanoseconds, hundredths and volts turned into the fixed command
// words of the sub-boards and head-driver boards.
#include "board/brindle/brindle.h"
#include "board/brindle/internal/board_calls.h"
#include "board/brindle/state.h"
#include "common/record_flags.h"
#include "platform/kernel/clock.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace brindle;

namespace {

// The guard argument of the head-board power command, which the sub-board firmware expects.
constexpr uint32_t kPhbPowerGuard = 0xA55A3C;

uint32_t VcomCommand(bool on, bool option1, bool option2)
{
    // Off still sends the guard word with 0x80. On adds bit 0 and the option bits 4 and 8, so on
    // with option 1 ends in 0x85.
    uint32_t word = 0x1A000000u | quandle::kVcomGuard << 8 | 0x80u;
    if (on) word |= 1u | (option1 ? 4u : 0u) | (option2 ? 8u : 0u);
    return word;
}

bool ValidDriver(int g)
{
    // Global driver numbers cover two sub-boards of 16 drivers each.
    return g >= 0 && g < 32;
}

// A command to global driver g: sent only when g is linked; an unlinked driver counts as done.
int ToDriver(int g, uint32_t command)
{
    if (!DriverLinked(g)) return 1;
    // Global driver g is driver g % 16 of sub-board g / 16, so driver 18 is driver 2 of board 1.
    return DRV_SendCommand(g / 16, g % 16, command);
}

// Runs fn on each present board of mask; 1 only when every board handled succeeded.
int EachPresentBoard(uint32_t mask, const std::function<int(int)>& fn)
{
    // Only bits 0 and 1 of the present mask are looked at. With none set, nothing runs and the
    // result is 1.
    const uint32_t boards = PresentIn(mask);
    int ok = 1;
    // Every board is tried even after an earlier one has failed.
    for (int b = 0; b < 2; ++b)
        if (boards >> b & 1u && !fn(b)) ok = 0;
    return ok;
}

// Sends the words in order, stopping at the first that fails.
int SendAll(int board, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        if (!PRT_SendCommand(board, w)) return 0;
    return 1;
}

int DriverSendAll(int g, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        if (!ToDriver(g, w)) return 0;
    return 1;
}

// The sub-board words of a gray setting: the column data length and the level count the drivers are set to.
int SendGrayHeader(int board, uint32_t dataLength, uint32_t levels)
{
    // Only 10 bits of the length are kept. Ricoh with 2 levels gives length 320, so the words are
    // 0x8F000140 and 0x8E020000.
    return SendAll(board, {0x8F000000u | (dataLength & 0x3FF), 0x8E000000u | levels << 16});
}

// Runs fn(g) on each linked driver g of board with the driver's setting mode open, closing it again after; stops
// with 0 at the first driver for which fn fails.
template <class F> int EachLinkedDriverInSetting(int board, F fn)
{
    // Board b owns global drivers 16b to 16b + 15.
    for (int g = board * 16; g < board * 16 + 16; ++g) {
        if (!DriverLinked(g)) continue;
        DRV_EnableDrvSet(g, 1);
        const int ok = fn(g);
        // Setting mode is closed before the result is checked, so a failed driver is never left
        // open.
        DRV_EnableDrvSet(g, 0);
        if (!ok) return 0;
    }
    return 1;
}

// A gray level as the mode words take it: one less when above 0, limited to 0..3.
uint32_t Level(int level)
{
    // Level 0 and level 1 both give 0, level 4 gives 3, anything above 4 is capped at 3, and
    // negatives give 0.
    return uint32_t(std::clamp(level > 0 ? level - 1 : level, 0, 3));
}

// The timed gray-mode word of Km heads on base: the time (or the default 0x650 for 0) and the level.
uint32_t KmTimedModeWord(uint32_t base, int time, int level)
{
    // Time goes in bits 0 to 11, the level in bits 12 and 13, and bit 14 marks timed mode. Level 3
    // with time 0 on 0x0E000000 gives 0x0E006650.
    return base | 0x4000u | (time ? uint32_t(time) & 0xFFF : 0x650u) | Level(level) << 12;
}

// Values 28 to 63 of a fire-parameter array in units of 50 ns, 9 bits each.
std::array<uint32_t, 36> FireSteps(const uint16_t* values)
{
    std::array<uint32_t, 36> v{};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint32_t(values[28 + i] / 50) & 0x1FF;
    return v;
}

// ---- Ricoh channels: channel ch is channel ch mod 4 of global driver ch / 4.

int RicohSelect(int channel)
{
    // Channel 9 sends 0xC1000010 to driver 2. The channel is remembered whatever the send
    // returned.
    const int ok = ToDriver(channel / 4, 0xC1000000u | uint32_t(channel % 4) << 4);
    GetState().ricohChannel = channel;
    return ok;
}

int RicohSelectWhenNeeded(int channel)
{
    // The select word is skipped when this channel was the last one selected.
    if (GetState().ricohChannel.load() == channel) return 1;
    return RicohSelect(channel);
}

uint32_t RicohVoltageWord(int first, int second)
{
    // First is limited to 0 to 1023 in bits 12 to 21, and second to 0 to 1008 in bits 0 to 9. For
    // 20 V and 30 V, 930 = 0x3A2 and 1395 becomes 1008 = 0x3F0, giving 0x8E3A23F0.
    return 0x8E000000u | uint32_t(std::clamp(first, 0, 1023)) << 12 | uint32_t(std::clamp(second, 0, 1008));
}

int RicohVoltage(int channel, int first, int second)
{
    const int g = channel / 4;
    if (!DriverLinked(g)) return 1;
    DRV_GetInfo(g / 16, g % 16, 14); // read before a voltage change; the value is not used
    // This select always runs, and the remembered channel is reset to -1 after the word, so the
    // next wave step selects again.
    RicohSelect(channel);
    const int ok = ToDriver(g, RicohVoltageWord(first, second));
    GetState().ricohChannel = -1;
    return ok;
}

// The step word of a waveform step: command 0x8F, step index, rising bit, duration count and a 5.3 fixed-point
// slope magnitude.
uint32_t RicohStepWord(int step, bool rising, int count, float magnitude)
{
    // A negative product is clamped to 0, and magnitude 10 gives 80.
    const uint32_t m = uint32_t(std::clamp(TruncToInt(magnitude * 8.0f), 0, 252)); // at most 31.5
    return 0x8F000000u | uint32_t(step & 63) << 18 | (rising ? 1u << 17 : 0u) | uint32_t(count & 0x1FF) << 8 | m;
}

int RicohStepCount(int step, float duration)
{
    // Counts are in 1/40 of a duration unit, so 2.0 gives 80. Zero gives 0, which is raised to 3,
    // or to 20 for steps 7, 15, 23 and so on. The cap is 511.
    const int n = TruncToInt(duration * 40.0f + 0.1f);
    const int least = step % 8 == 7 ? 20 : 3; // the last step of a phase holds longer
    return std::clamp(n, least, 511);
}

int RicohSendStep(int channel, uint32_t word, uint32_t* stepWord)
{
    // Only the low 18 bits are handed back: slope, count, rising bit and step index, without the
    // 0x8F opcode. Step 7 with slope 0 and duration 0 gives 1 << 17 | 20 << 8.
    if (stepWord) *stepWord = word & 0x3FFFF;
    RicohSelectWhenNeeded(channel);
    const int g = channel / 4;
    // With the word handed back the caller is building a CRC image: the word goes out whatever the link says.
    if (stepWord) return ValidDriver(g) ? DRV_SendCommand(g / 16, g % 16, word) : 0;
    // Without a word to hand back, the step follows the usual rule, in which an unlinked driver
    // counts as done.
    return ToDriver(g, word);
}

} // namespace

extern "C" {

// ---- Enabling and general driver settings

int SYS_EnableMovSet(int on, uint32_t boardMask)
{
    // Opening adds the guard word; closing sends the bare opcode.
    const uint32_t word = on ? 0x5F000000u | quandle::kSettingGuard : 0x5F000000u;
    return EachPresentBoard(boardMask, [word](int b) { return PRT_SendCommand(b, word); });
}

int SYS_SetPHBPower(int on, uint32_t boardMask)
{
    GetState().phbPower = on;
    // The power state is stored for every family, but the word goes out only on Km heads and only
    // when turning on. Every other case reports 1.
    if (GetState().headType.load() != kHeadKm || !on) return 1;
    return EachPresentBoard(boardMask, [](int b) { return PRT_SendCommand(b, 0x5A000000u | kPhbPowerGuard); });
}

int SYS_MovCardInit(uint32_t boardMask)
{
    // The word is 0x8100000B when the motion record's doubled-height flag is set, and 0x8100010B
    // otherwise.
    const uint32_t word = GetMovConfig().dwFlags & motion_flag::kHeightCountsDoubled ? 0x8100000Bu : 0x8100010Bu;
    return EachPresentBoard(boardMask, [word](int b) { return PRT_SendCommand(b, word); });
}

int SYS_EnableDrvSet(int driver, int on)
{
    return DRV_EnableDrvSet(driver, on);
}

int SYS_EnableDrvCom(int driver, int on)
{
    if (!ValidDriver(driver)) return 0;
    // On sends the output state last stored by SYS_EnableDrvVcomOut, without its options, and off
    // sends 0x1B000000. Here the word goes straight to the driver with no link check.
    const uint32_t word = on ? VcomCommand(GetState().vcomOn[size_t(driver)].load() != 0, false, false) : 0x1B000000u;
    return DRV_SendCommand(driver / 16, driver % 16, word);
}

int SYS_EnableDrvVcomOut(int driver, int on, int option1, int option2)
{
    if (!ValidDriver(driver)) return 0;
    const int ok = ToDriver(driver, VcomCommand(on != 0, option1 != 0, option2 != 0));
    // The stored state changes only when ToDriver returns 1, which includes an unlinked driver.
    if (ok) GetState().vcomOn[size_t(driver)] = on ? 1 : 0;
    return ok;
}

int SYS_GetDrvVcomState(int driver)
{
    // Keeps status bits 0 to 7 and 16 to 17.
    return DRV_GetStatus(driver / 16, driver % 16) & 0x300FF;
}

int SYS_SetDrvDelay(int driver, int on)
{
    const std::initializer_list<uint32_t> onWords = {0x85000000u, 0x85001002u};
    const std::initializer_list<uint32_t> offWords = {0x85000001u, 0x85001003u, 0x85002001u, 0x85003003u};
    int result = 0;
    // On sends two words and off sends four, each through ToDriver. The result is that of the last
    // word sent.
    for (uint32_t w : on ? onWords : offWords)
        result = ToDriver(driver, w);
    return result;
}

int SYS_SetDrvDataLen(int length, uint32_t boardMask)
{
    int ok = 1;
    // The mask is not filtered by presence here, so each of bits 0 and 1 set gets the word. The
    // length keeps 10 bits, so 0x456 is sent as 0x056.
    for (int b = 0; b < 2; ++b)
        if (boardMask >> b & 1u && !PRT_SendCommand(b, 0x8F000000u | (uint32_t(length) & 0x3FF))) ok = 0;
    return ok;
}

int SYS_LoadWaveForm(const char* path, int driver, int grayLevels, int waveIndex, const float* voltages,
                     uint32_t channelMask)
{
    // Gives 0 for an unlinked driver and -1 for a non-positive per-card count. Otherwise the
    // download's own result is returned, with the driver split by the per-card count.
    if (!DriverLinked(driver)) return 0;
    const int perCard = CTL_GetMovDrvMaxCount();
    if (perCard <= 0) return -1;
    return DRV_DownLoadWaveForm(path, driver / perCard, driver % perCard, grayLevels, waveIndex, voltages, channelMask);
}

int SYS_SetCorvelGrayParam(int grayLevels, int mode, uint32_t timing, uint32_t boardMask)
{
    return EachPresentBoard(boardMask, [=](int b) {
        const uint32_t linked = GetState().linkedDrivers.load();
        // Board 0 takes the low 16 bits of the linked mask and board 1 the high 16. A board
        // succeeds only when the returned mask covers all of its linked drivers, so a board with
        // none linked succeeds.
        const uint32_t drivers = b == 0 ? linked & 0xFFFF : linked >> 16;
        const uint32_t done = DRV_SetGrayParam(b, drivers, uint32_t(grayLevels), uint32_t(mode), timing);
        return (done & drivers) == drivers ? 1 : 0;
    });
}

int SYS_SetPrintPulseWidth(int width, float factor, int width2, double, uint32_t boardMask)
{
    // The family is read once, before any board is handled.
    const int type = GetState().headType;
    return EachPresentBoard(boardMask, [=](int b) {
        // Type 0 sends tens of ns in 8 bits, so 1234 gives 0x7B. Type 7 limits the width to 20 to
        // 800, so 5 gives 20 and 1000 gives 800.
        if (type == 0) return PRT_SendCommand(b, 0x03000000u | (uint32_t(width / 10) & 0xFF));
        if (type == 7) return PRT_SendCommand(b, 0x83000000u | uint32_t(std::clamp(width, 20, 800)));
        if (type == kHeadKm) {
            // Km widths are in units of 50 ns and go into both the 10-bit field at bit 10 and the
            // 9-bit field. The second word uses width2 when it is non-zero: 1000 gives 20 and 2000
            // gives 40.
            const uint32_t a = uint32_t(width / 50);
            if (!PRT_SendCommand(b, 0xC0000000u | (a & 0x3FF) << 10 | (a & 0x1FF))) return 0;
            const uint32_t c = uint32_t((width2 ? width2 : width) / 50);
            return PRT_SendCommand(b, 0xC0800000u | (c & 0x3FF) << 10 | (c & 0x1FF));
        }
        // The factor is truncated and limited to 1 to 7, in bits 9 to 11. The width is taken at
        // least 1000, in hundreds. A non-zero width2 in hundreds fills the upper half with the
        // same factor; otherwise the upper half repeats p. Width 3000 with factor 2.5 gives k 2, p
        // 0x41E and the word 0x4041E41E.
        const uint32_t k = uint32_t(std::clamp(TruncToInt(factor), 1, 7)) & 7;
        const uint32_t p = (uint32_t(std::max(width, 1000) / 100) & 0x1FF) | k << 9;
        const uint32_t q = uint32_t(width2 / 100) & 0x1FF;
        return PRT_SendCommand(b, 0x40000000u | p | (q ? q | k << 9 : p) << 12);
    });
}

int SYS_AdvSetPWParam(int code, int first, int second, int third, uint32_t boardMask)
{
    // The code goes in bits 24 to 26. The first word carries second/100 in 10 bits at bit 9 and
    // first/100 in 9 bits. The second word sets bit 23 and carries third/100 in 12 bits. Code 5
    // with 1500, 2500 and 3600 gives 0x4500320F and 0x45800024.
    const uint32_t h = 0x40000000u | (uint32_t(code) & 7) << 24;
    return EachPresentBoard(boardMask, [=](int b) {
        return SendAll(b, {h | (uint32_t(second / 100) & 0x3FF) << 9 | (uint32_t(first / 100) & 0x1FF),
                           h | 0x800000u | (uint32_t(third / 100) & 0xFFF)});
    });
}

// ---- KJ heads

int SYS_SetKJPrtTickInterVal(int board, uint32_t interval)
{
    // Interval 0 sends the bare word. Otherwise bit 16 is set and the interval keeps 16 bits, so
    // 0x12345 gives 0x21012345.
    return PRT_SendCommand(board, interval ? 0x21010000u | (interval & 0xFFFF) : 0x21000000u);
}

int SYS_SetKjTickingColData(int board, int channel, uint32_t data)
{
    // The channel keeps 3 bits and the data 16, so channel 9 with 0x1FFFF gives 0x2001FFFF.
    return PRT_SendCommand(board, 0x20000000u | (uint32_t(channel) & 7) << 16 | (data & 0xFFFF));
}

int SYS_SetKJGrayMode(int modeFlag, int board, uint32_t value)
{
    uint32_t w, m;
    // Flag set: the low 12 bits of value go in as they are. Flag clear: the gray g from bits 12 to
    // 14 fills bits 3 to 11 and the low 3 bits stay, so 0x5003 gives g 5 and the word 0x0EFFFB6B.
    if (modeFlag) {
        w = 0x0EFFF000u | (value & 0xFFF);
        m = 0x0F000020u;
    } else {
        const uint32_t g = value >> 12 & 7;
        w = 0x0EFFF000u | g << 9 | g << 6 | g << 3 | (value & 7);
        m = 0x0F000010u;
    }
    int ok = 1;
    // Indexes 0 to 5 each get an index word, then the same mode and gray words. Every word is
    // tried, and any failure gives 0.
    for (uint32_t i = 0; i < 6; ++i)
        for (uint32_t word : {0x92000000u | i, m, w})
            if (!PRT_SendCommand(board, word)) ok = 0;
    return ok;
}

// ---- Km heads

int SYS_SetKmGrayMode(int modeFlag, int board, int secondFlag, int level1, int level2, int time1, int time2)
{
    // Other head families send nothing and report success.
    if (GetState().headType.load() != kHeadKm) return 1;
    uint32_t g, f;
    if (modeFlag) {
        // Level1 and time1 go to the 0x0E00 word, level2 and time2 to the 0x0E01 word. Levels 3
        // and 5 with times 0 and 0x123 give 0x0E006650 and 0x0E017123.
        g = KmTimedModeWord(0x0E000000u, time1, level1);
        f = KmTimedModeWord(0x0E010000u, time2, level2);
    } else if (secondFlag) {
        g = 0x0E001490u;
        // Only level2 picks the second word: levels up to 1 give 0x0E010490.
        f = level2 < 2 ? 0x0E010490u : 0x0E011490u;
    } else {
        g = 0x0E000248u;
        f = 0x0E010248u;
    }
    return SendAll(board, {g, f});
}

int SYS_SetKmDrvGrayMode(int driver, int modeFlag, int secondFlag, int level, int time)
{
    if (GetState().headType.load() != kHeadKm) return 1;
    // The level goes into the mode word limited to 3 and into the second word as its low two bits.
    int l = level > 0 ? level - 1 : level;
    uint32_t c;
    if (modeFlag) {
        c = KmTimedModeWord(0x06000000u, time, level);
    } else if (secondFlag) {
        // l < 2 means a level of at most 2.
        c = l < 2 ? 0x06000490u : 0x06001490u;
    } else {
        l = 0;
        c = 0x06000248u;
    }
    // Bit 4 of the second word marks timed mode. Level 3 timed with time 0x77 gives 0x06006077 and
    // 0x07000012.
    return DriverSendAll(driver, {c, 0x07000000u | (uint32_t(l) & 3) | (modeFlag ? 0x10u : 0u)});
}

int SYS_SetKmFireParam(int board, const int* values)
{
    if (!values) return 0;
    uint32_t a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = uint32_t(values[i] / 50);
    // Lower limits are 80 for a0 and a1 and 40 for a2 and a3. a6 and a7 are taken at least a0 and
    // a1, in 10 bits.
    a[0] = std::max(a[0], 80u) & 0x1FF;
    a[1] = std::max(a[1], 80u) & 0x1FF;
    a[2] = std::max(a[2], 40u) & 0x1FF;
    a[3] = std::max(a[3], 40u) & 0x1FF;
    a[4] &= 0xFF;
    a[5] &= 0xFF;
    a[6] = std::max(a[6], a[0]) & 0x3FF;
    a[7] = std::max(a[7], a[1]) & 0x3FF;
    // When a4 or a5 is below 9, a6 or a7 becomes 9, overriding the lower limit. All zeros
    // therefore give 9, 9, 40, 40, 0, 0, 80 and 80.
    if (a[4] < 9) a[6] = 9;
    if (a[5] < 9) a[7] = 9;
    return SendAll(board, {0xC0000000u | a[6] << 9 | a[2], 0xC0800000u | a[7] << 9 | a[3],
                           0xC1000000u | a[5] << 8 | a[4], 0xC2000000u | a[1] << 12 | a[0]});
}

int SYS_SetKmFireParam3(int board, const uint16_t* values)
{
    if (!values) return 0;
    // v[0..17] is group a and v[18..35] is group b. Pass k uses six entries of each.
    const auto v = FireSteps(values);
    // Three passes of seven words, each starting with its index word 0xC4000000 | k: 21 words in
    // all, stopping at the first failure.
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t* a = &v[6 * k];
        const uint32_t* b = &v[18 + 6 * k];
        if (!SendAll(board, {0xC4000000u | k, 0xC2000000u | b[0] << 12 | a[0],
                             0xC3000000u | (a[2] & 0xFF) << 8 | (a[1] & 0xFF),
                             0xC3800000u | (b[2] & 0xFF) << 8 | (b[1] & 0xFF), 0xC0000000u | a[5] << 9 | a[3],
                             0xC0800000u | b[5] << 9 | b[3], 0xC1000000u | (b[4] & 0xFF) << 8 | (a[4] & 0xFF)}))
            return 0;
    }
    return 1;
}

int SYS_SetKmDrvFireWave(int driver, const uint16_t* values, int group)
{
    // group picks the first or second 18 of the 36 steps. Any other group gives 0 before anything
    // is sent.
    if (!values || (group != 0 && group != 1)) return 0;
    const auto v = FireSteps(values);
    // If this first word fails, nothing else is sent. Then three passes of five words follow, 16
    // words in all.
    if (!ToDriver(driver, 0x05000020u)) return 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t* s = &v[size_t(18 * group) + 6 * k];
        if (!DriverSendAll(driver,
                           {0xA5000000u | k, 0xA3000000u | s[0], 0xA4000000u | (s[2] & 0xFF) << 8 | (s[1] & 0xFF),
                            0xA1000000u | (s[5] & 0x7FF) << 9 | s[3], 0xA2000000u | s[4]}))
            return 0;
    }
    return 1;
}

// ---- SG heads

int SYS_SetSGGrayParam(int grayLevels, int mode, uint32_t timing, int fireValue, uint32_t segments, uint32_t boardMask)
{
    return EachPresentBoard(boardMask, [=](int b) {
        // The check runs inside the per-board call, so a bad argument gives 0 only when some board
        // of the mask is present.
        if (grayLevels < 1 || mode < 1) return 0;
        // The level count sent is limited to 2, with a data length of 128 per requested level: 2
        // levels give 0x100.
        const uint32_t two = uint32_t(std::min(grayLevels, 2));
        if (!SendGrayHeader(b, uint32_t(grayLevels) * 128, two)) return 0;
        const uint32_t fire = uint32_t(fireValue) & 0xFF;
        return EachLinkedDriverInSetting(b, [=](int g) {
            // Mode 3 with 2 levels gives 0x0800020A. The fire value is sent twice, after
            // 0x0F000000 and after 0x0F000001.
            int ok =
                DriverSendAll(g, {0x08000200u | two << 2 | (uint32_t(mode - 1) & 3), 0x07000000u | (timing & 0xFFF),
                                  0x0F000000u, 0x0A000000u | fire, 0x0F000001u, 0x0A000000u | fire});
            for (uint32_t i = 0; ok && i < 8; ++i)
                ok = ToDriver(g, 0x0D000800u | i << 8 | (i < 4 ? segments >> (8 * i) & 0xFF : 0));
            return ok;
        });
    });
}

int SYS_SetSGFirePluseWidth(const int* widths, int count, uint32_t mode)
{
    // The widths last sent are remembered per index; a count beyond what is remembered is refused.
    if (count > State::kSgWidths) return 0;
    // A null array with a count of 0 or less sends nothing and returns 1.
    if (count > 0 && !widths) return 0;
    State& s = GetState();
    int open = -1, result = 1;
    for (int i = 0; i < count; ++i) {
        // A width equal to the stored one is skipped, so repeating a call sends nothing.
        if (widths[i] == s.sgWidth[size_t(i)].load()) continue;
        // Index i goes to global driver i / 2 as its sub-channel i & 1.
        const int d = i / 2;
        // Setting mode is opened once per driver and closed before moving to the next; skipped
        // widths leave it as it is.
        if (d != open) {
            if (open >= 0 && DriverLinked(open)) DRV_EnableDrvSet(open, 0);
            if (DriverLinked(d)) DRV_EnableDrvSet(d, 1);
            open = d;
        }
        // Widths are in hundreds of ns, at least 32: 3000 gives 0x20 and 5000 gives 0x32.
        const uint32_t w = uint32_t(std::max(widths[i] / 100, 32)) & 0xFF;
        uint32_t x[3];
        // For field j, the 2-bit mode m (0 read as 1) is multiplied by w. 43 is taken off when the
        // product is above 43, and the result is raised so that w + v is at least 60. Mode 0x39
        // with w 32 gives 32, 28 and 53, so the word is 0x09351C20.
        for (int j = 0; j < 3; ++j) {
            const uint32_t m = mode >> (2 * j) & 3;
            uint32_t v = std::max(m, 1u) * w;
            if (v > 43) v -= 43;
            if (w + v < 60) v = 60 - w;
            x[j] = v;
        }
        if (!DriverSendAll(d, {0x0F000000u | (uint32_t(i) & 1), 0x06000000u | w << 8 | w, 0x06010000u | w << 8 | w,
                               0x09000000u | x[0] | x[1] << 8 | x[2] << 16})) {
            // A failed width is not stored, so a later call sends it again. Setting mode is still
            // closed below.
            result = 0;
            break;
        }
        s.sgWidth[size_t(i)] = widths[i];
    }
    if (open >= 0 && DriverLinked(open)) DRV_EnableDrvSet(open, 0);
    return result;
}

int SYS_SetSGDrv1H2CMode(int driver, int, int firstFlag, int secondFlag)
{
    // The driver goes straight to DRV_SendCommand, with no link or range check.
    return DRV_SendCommand(driver / 16, driver % 16, 0x12000000u | (firstFlag ? 2u : 0u) | (secondFlag ? 4u : 0u));
}

int DRV_SetSG_2HParam(int driver, int grayLevels, const int* a, const int* b, int type)
{
    if (!a || !b) return 0;
    // Setting mode is opened with the guard word here and closed by the bare 0xDF word at the end.
    if (!ToDriver(driver, 0xDF000000u | quandle::kSettingGuard)) return 0;
    const uint32_t c = uint32_t(std::clamp(grayLevels, 1, 2));
    const uint32_t t = uint32_t(std::clamp(type, 1, 3));
    // Levels 1 to 2 go in bits 2 and 3, and type 1 to 3 as 0 to 2. Levels 2 with type 3, or 5 with
    // 9, give 0xC800009A.
    if (!ToDriver(driver, 0xC8000090u | c << 2 | (t - 1))) return 0;
    uint32_t av[8], bv[8];
    for (int i = 0; i < 8; ++i) {
        av[i] = uint32_t(a[i] / 100) & 0xFF;
        // b values above 2000 lose 2000 first: 2500 gives 5 and 900 gives 9.
        bv[i] = uint32_t((b[i] > 2000 ? b[i] - 2000 : b[i]) / 100) & 0xFF;
    }
    // Passes 0 and 1 send the same values, as do passes 2 and 3, since j = i / 2; only the index
    // word differs.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t j = i / 2;
        if (!DriverSendAll(driver, {0xCF000000u | i, 0xC6000000u | av[4 * j + 1] << 8 | av[4 * j],
                                    0xC6010000u | av[4 * j + 3] << 8 | av[4 * j + 2],
                                    0xC90A0000u | bv[4 * j + 1] << 8 | bv[4 * j]}))
            return 0;
    }
    // Segment values of the third type for steps 0 to 7; the last one holds for the steps past the four named.
    static constexpr uint32_t kType3Segments[8] = {0, 4, 5, 7, 7, 7, 7, 7};
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t value = 0;
        // Step 0 is always 0. One level or type 1 gives 0xFF. Type 2 gives 2 for step 1 and 3
        // after it. Type 3 reads the table.
        if (i >= 1) value = c == 1 || t == 1 ? 0xFFu : t == 2 ? 2u + (i > 1 ? 1u : 0u) : kType3Segments[i];
        ToDriver(driver, 0xCD000800u | i << 8 | value);
    }
    // Only the closing word decides the result; the segment words' results are not checked.
    return ToDriver(driver, 0xDF000000u);
}

// ---- Ricoh heads

int SYS_SetRicohGrayParam(int grayLevels, int mode, uint32_t timing, uint32_t boardMask)
{
    return EachPresentBoard(boardMask, [=](int b) {
        if (grayLevels < 1 || mode < 1) return 0;
        // The level count is limited to 3, with 160 per requested level, so 2 levels give 0x140.
        const uint32_t three = uint32_t(std::min(grayLevels, 3));
        if (!SendGrayHeader(b, uint32_t(grayLevels) * 160, three)) return 0;
        EachLinkedDriverInSetting(b, [=](int g) {
            // The drivers' answers are not checked: the sub-board words decide the result.
            ToDriver(g, 0x0D000000u | three << 16 | (uint32_t(mode) & 7) << 12 | (timing & 0xFFF));
            ToDriver(g, 0x0C000000u | (timing >> 12 & 0xFFF));
            return 1;
        });
        return 1;
    });
}

int SYS_SetRicohJetRowDelay(int driver, uint32_t rowMask, const int* delays)
{
    if (!delays) return 0;
    // An unlinked driver counts as done, while failing to open setting mode gives 0. The row words
    // carry the delay as given, and their results are ignored.
    if (!DriverLinked(driver)) return 1;
    if (!DRV_EnableDrvSet(driver, 1)) return 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (rowMask >> i & 1u) ToDriver(driver, 0x85000000u | i << 12 | uint32_t(delays[i]));
    DRV_EnableDrvSet(driver, 0);
    return 1;
}

int SYS_SetRicohVoltageRange(int channel, float first, float second)
{
    // 46.5 codes per volt, truncated, so 20 V gives 930.
    return RicohVoltage(channel, TruncToInt(first * 46.5f), TruncToInt(second * 46.5f));
}

int SYS_SetRicohVoltageRange2(int channel, int first, int second)
{
    return RicohVoltage(channel, first, second);
}

int SYS_SetRicohWaveMNValue(int channel, int m, int n)
{
    // This select also stores the channel, so step words that follow for the same channel skip
    // their select.
    RicohSelect(channel);
    // m keeps 3 bits at bit 8 and n keeps 8 bits, so m 9 with n 0x1AB gives 0x910009AB.
    return ToDriver(channel / 4, 0x91000800u | (uint32_t(m) & 7) << 8 | (uint32_t(n) & 0xFF));
}

int SYS_SetRicohWaveSegParam(int channel, int step, float slope, float duration, uint32_t* stepWord)
{
    const int n = RicohStepCount(step, duration);
    // The slope is scaled by 1023/880, so -8.6021505 gives magnitude 10, on a falling step.
    const float magnitude = std::fabs(slope) * 1023.0f / 880.0f;
    return RicohSendStep(channel, RicohStepWord(step, !(slope < 0), n, magnitude), stepWord);
}

int SYS_SetRicohWaveSegParam2(int channel, int step, int amplitude, float duration, uint32_t* stepWord)
{
    const int n = RicohStepCount(step, duration);
    // The amplitude is spread over the count: -100 over 40 counts is 2.5, which is 20 in 5.3 form,
    // and the step is falling.
    const float magnitude = std::fabs(float(amplitude)) / float(n);
    return RicohSendStep(channel, RicohStepWord(step, amplitude >= 0, n, magnitude), stepWord);
}

uint32_t SYS_GetRicohWaveSegDataCrc(int channel)
{
    const int g = channel / 4;
    // CRC mode 0x12000003 is set, the code waits 10 ms, item 21 is read, and the driver is then
    // returned to 0x12000000. A failed mode word gives 0, the same as a CRC of 0.
    RicohSelectWhenNeeded(channel);
    if (!ToDriver(g, 0x12000003u)) return 0;
    Sleep(10);
    const uint32_t crc = DRV_GetInfo(g / 16, g % 16, 21);
    ToDriver(g, 0x12000000u);
    return crc;
}

// ---- PQ and X1001 heads

int SYS_SetPQFireWidth(const int* pairs, int count, int board)
{
    if (!pairs) return 0;
    // Pair i is A = pairs[2i] and B = pairs[2i + 1]; B goes to bit 8 and A is masked by aMask.
    auto word = [pairs](uint32_t i, uint32_t base, uint32_t aMask) {
        return base | uint32_t(pairs[2 * i + 1]) << 8 | (uint32_t(pairs[2 * i]) & aMask);
    };
    // Count 4 sends pairs 0 and 1 with A whole, the second on 0x83010000. Only the second word's
    // result is returned.
    if (count == 4) {
        PRT_SendCommand(board, word(0, 0x03000000u, 0xFFFFFFFFu));
        return PRT_SendCommand(board, word(1, 0x83010000u, 0xFFFFFFFFu));
    }
    // A count of 9 or more sends nothing and returns 1. Otherwise count / 2 words go out, with the
    // index in bits 16 and 17 and A cut to 8 bits, so 0x155 becomes 0x55.
    if (count >= 9) return 1;
    int ok = 1;
    for (int i = 0; i < count / 2; ++i)
        if (!PRT_SendCommand(board, word(uint32_t(i), 0x03000000u | (uint32_t(i) & 3) << 16, 0xFFu))) ok = 0;
    return ok;
}

int SYS_SetX1001PhaseDir(uint32_t driverMask, int direction)
{
    // Succeeds only when the returned mask covers every driver asked for.
    return (DRV_SetX1001PhaseDir(driverMask, direction) & driverMask) == driverMask ? 1 : 0;
}

int SYS_SetX1001ClkCfg(uint32_t driverMask, int period, int clock)
{
    return (DRV_SetX1001ClkCfg(driverMask, uint32_t(period), uint32_t(clock), 0) & driverMask) == driverMask ? 1 : 0;
}

} // extern "C"
