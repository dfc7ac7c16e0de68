// The main board's own registers: the board configuration that every other part reads to decide how commands
// are formed (set when the head type is chosen, read under its own short lock), read-modify-write helpers, the
// system controls that are plain register writes (reset, the print encoder and its virtual stand-in, versions,
// the first-power flag). Nothing here waits on the board beyond the transport's retries, which is why it stands
// apart from the mailbox and image code.
#include "board/quandle/regmap.h"

#include "board/quandle/internal/lockorder.h"
#include "board/quandle/internal/transport.h"
#include "board/quandle/quandle.h"

#include <mutex>

namespace quandle {

namespace {

std::mutex g_configMutex; // guards g_config only; taken with no board lock held inside it
BoardConfiguration g_config;
std::atomic<int> g_motionSubBoard{0};

} // namespace

std::atomic<ModifyGapHook> g_modifyGap{nullptr};

BoardConfiguration GetBoardConfiguration()
{
    std::lock_guard lock(g_configMutex);
    return g_config;
}

void SetBoardConfiguration(const BoardConfiguration& config)
{
    std::lock_guard lock(g_configMutex);
    g_config = config;
}

int MotionSubBoard()
{
    return g_motionSubBoard.load();
}

void SetMotionSubBoard(int board)
{
    g_motionSubBoard = board & 1;
}

int RegModify(uint16_t r, uint32_t clear, uint32_t set)
{
    CBoardLock lock(Locks().modify, LockRank::Modify);
    uint32_t value = 0;
    if (!RegReadRetry(r, &value)) return 0;
    if (const ModifyGapHook gap = g_modifyGap.load()) gap(r);
    return RegWriteRetry(r, (value & ~clear) | set);
}

int RegSetBits(uint16_t r, uint32_t bits, bool on)
{
    return RegModify(r, bits, on ? bits : 0);
}

} // namespace quandle

using namespace quandle;

extern "C" {

int SYS_ResetSystem(void)
{
    const BoardConfiguration cfg = GetBoardConfiguration();
    uint32_t system = 0;
    if (!RegReadRetry(reg::kSystem, &system)) return 0;
    system &= ~(1u << 7);
    system |= 1u << 31;
    if (cfg.Flag(18)) system |= 1u << 7;
    system = cfg.Flag(2) ? system | 1u << 18 : system & ~(1u << 18);
    RegWriteRetry(reg::kOutputs, 0); // outputs off; not checked
    int result = RegWriteRetry(reg::kSystem, system);
    if (!result) return 0;
    uint32_t set = 0;
    if (!cfg.Flag(19)) set |= 1u << 24;
    if (!cfg.Flag(20)) set |= 1u << 25;
    result = RegModify(reg::kInputs, 0, set);
    if (cfg.Flag(21)) result = RegModify(reg::kResetOptions, 0, 1);
    return result;
}

int SYS_SetVirtualPrtEncoder(int on, int option, uint32_t frequency)
{
    if (frequency == 0) frequency = 2;
    uint32_t divider = 64000 / frequency;
    if (divider == 0) divider = 1;
    int ok = RegWriteRetry(reg::kVirtualDivider, divider);
    uint32_t set = 0;
    if (on) set |= (1u << 20) | (1u << 21) | (1u << 23);
    if (option) set |= 1u << 22;
    // Switching off leaves bits 20 and 21 (the encoder index) as they are.
    return RegModify(reg::kSystem, (1u << 22) | (1u << 23), set) && ok ? 1 : 0;
}

int SYS_SetPrtEncoderValue(uint32_t value)
{
    RegWriteRetry(reg::kEncoderPreset, value); // not checked
    uint32_t system = 0;
    if (!RegReadRetry(reg::kSystem, &system)) return 0;
    const int set = RegWriteRetry(reg::kSystem, system | 1u << 27);
    const int cleared = RegWriteRetry(reg::kSystem, system & ~(1u << 27));
    return set && cleared ? 1 : 0;
}

uint32_t SYS_GetPrtEncoderValue(void)
{
    return USB_RegRead(reg::kPrintEncoder);
}

uint32_t SYS_GetMainCardVersion(void)
{
    uint32_t version = 0;
    if (!RegReadRetry(reg::kCardVersion, &version)) return 0xFFFFFFFFu;
    State().cardVersion = version;
    return version;
}

int SYS_IsFirstPower(void)
{
    return State().firstPower.load();
}

uint32_t SYS_GetUsbCfgWord(void)
{
    uint32_t word = 0;
    return RegReadRetry(reg::kUsbConfig, &word) ? word : 0;
}

} // extern "C"
