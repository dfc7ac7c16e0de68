// CKeObj: channel and head-group bookkeeping, the Vcom output, head temperatures, and the VT_ front of the
// board microcontrollers.
#include "common/channel_map.h"
#include "jobdriver/device.h"
#include "jobdriver/keobj.h"
#include "jobdriver/mcuvtobj.h"
#include "jobdriver/module_state.h"
#include "platform/kernel/clock.h"

#include <cstring>

// Counts the mapped channels into count and per-group tallies, and records each channel's colour
// in the module state. It then builds the group mask and, for each group, a valid-data mask with
// one bit per four-channel block. For example, with divisor 64, channel 72 is in group 1 at offset
// 8, which sets bit 2 of group 1's mask.
int CKeObj::CalCVPDMask(unsigned& count)
{
    const tag_PRINT_PARAM& p = KeParam();
    KeModuleState& module = KeModule();
    const uint32_t divisor = m_headGroupDivisor;
    // Before the first parameter set-up the divisor is 0: every channel then counts in group 0.
    auto groupOf = [divisor](uint32_t c) {
        const uint32_t g = divisor ? c / divisor : 0;
        // A group number above 3 is folded into group 0.
        return g > 3 ? 0u : g;
    };
    count = 0;
    bool used[256] = {};
    // The counts start afresh, so that a second initialisation does not add the channels again.
    std::memset(m_channelsPerGroup, 0, sizeof m_channelsPerGroup);
    for (const MappedChannel& e : ChannelMap(p).All()) {
        ++m_channelsPerGroup[groupOf(e.channel)];
        used[e.channel] = true;
        ++count;
        module.channelToHead[e.channel] = uint32_t(e.colour);
    }
    module.headGroupMask = 0;
    m_groupsInUse = 0;
    std::memset(m_validDataMask, 0, sizeof m_validDataMask);
    // Only the first channel of each block of four is tested, so a block counts only when that
    // channel is mapped.
    for (uint32_t c = 0; c < 256; c += 4) {
        if (!used[c]) continue;
        const uint32_t g = groupOf(c);
        if (!(module.headGroupMask >> g & 1)) {
            module.headGroupMask |= 1u << g;
            ++m_groupsInUse;
        }
        // With a divisor of 0 the offset is the channel itself. The & 31 then wraps blocks from
        // channel 128 upward onto the low bits.
        const uint32_t within = divisor ? c % divisor : c;
        m_validDataMask[g] |= 1u << ((within / 4) & 31);
    }
    // The finished masks are published to the shared module state for other code to read.
    std::memcpy(module.validDataMask, m_validDataMask, sizeof m_validDataMask);
    return 1;
}

// Switching Vcom off is refused, and 0 returned, while the print state is nonzero. Otherwise each
// linked board with m_board160 set is driven: four enable-and-Vcom rounds 1 ms apart when
// switching on, one round when switching off. Each Vcom call is tried up to three times, and the
// result is 1 even if every try fails.
int CKeObj::EnableRicohVcomOut(int on, int mode)
{
    const BrindleApi& dev = KeDev();
    if (!on && dev.IMG_GetPrintState(0) != 0) return 0;
    m_vcomState = on;
    KeModule().vcomMode = mode;
    const uint32_t linked = dev.SYS_GetDrvLinkState();
    // The extra argument is nonzero only when nVcomExtra is set and Vcom is being switched on.
    const int extra = KeParam().nVcomExtra ? on : 0;
    for (int b = 0; b < 32; ++b) {
        if (!(linked >> b & 1) || !m_board160[b]) continue;
        for (int round = 0; round < (on ? 4 : 1); ++round) {
            if (round) Sleep(1);
            dev.SYS_EnableDrvSet(b, 1);
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (attempt) Sleep(1);
                if (dev.SYS_EnableDrvVcomOut(b, on, mode, extra)) break;
            }
        }
    }
    return 1;
}

int CKeObj::PH_UpdateTemprature()
{
    return KeMcu().UpdateTemperature();
}

int CKeObj::VT_UpdateStdVoltage()
{
    const tag_PRINT_PARAM& p = KeParam();
    CMcuVTObj& mcu = KeMcu();
    mcu.BeginVoltageUpdate();
    m_waveReloadForced = 1;
    uint32_t boards = 0;
    // Every entry below 256, whether or not the channel count reaches it.
    for (const MappedChannel& e : ChannelMap(p, ChannelMap::kMaxChannels).All()) {
        const uint32_t c = e.channel;
        // Any entry below 1.0 V keeps its previous standard voltage. Otherwise the standard
        // voltage is the sum of the two parameter voltages.
        if (p.fVoltage[c] >= 1.0f) m_stdVoltage[c] = p.fVoltage[c] + p.fVoltage2[c];
        if (c / 4 < 32 && m_board160[c / 4]) boards |= 1u << (c / 4);
    }
    // Vcom is on in mode 0 while the voltages are sent. It moves to mode 1 only if SendStdVoltage
    // returns 1, and the driver set is disabled in every case.
    EnableRicohVcomOut(1, 0);
    const int result = mcu.SendStdVoltage(m_stdVoltage, boards);
    if (result == 1) EnableRicohVcomOut(1, 1);
    EnableDrvSet(0);
    return result;
}

int CKeObj::VT_RefreshData()
{
    CMcuVTObj& mcu = KeMcu();
    // Tries a read up to four times, 100 ms apart, and stops at the first success.
    auto attempts = [](auto step) {
        for (int i = 0; i < 4; ++i) {
            if (i) Sleep(100);
            if (step()) return true;
        }
        return false;
    };
    bool ok = attempts([&mcu] { return mcu.ReadHeadStatus(); });
    // The read comes first in the expression, so the extra data is read even when the status read
    // failed.
    ok = attempts([&mcu] { return mcu.ReadExtraData(); }) && ok;
    // While a voltage recalculation is running, the head data is never read and the result is 0,
    // whatever the first two reads returned.
    if (m_voltageRecalcRunning) return 0;
    ok = attempts([&mcu] { return mcu.ReadHeadData(0); }) && ok;
    return ok ? 1 : 0;
}

int CKeObj::VT_EnableVolAdj(int on)
{
    return KeMcu().EnableVolAdj(on);
}

int CKeObj::VT_SetADstdVol(float volts)
{
    // Only a value strictly between 3.0 and 3.5 enters idle mode. Any other value is ignored, and
    // the result is 1 either way.
    if (volts > 3.0f && volts < 3.5f) EnterIdleMode(volts);
    return 1;
}

int CKeObj::CheckPhVoltageIsOk()
{
    KeModule().headVoltageOk = 1;
    return 1;
}

int CKeObj::LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags)
{
    // The flash is switched off and print state 3 is set before the waveform load.
    KeDev().IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    KeDev().IMG_SetPrintState(0, 3);
    return KeMcu().LoadKJ4WaveForm(file, subBoard, headMask, flags);
}

int CKeObj::GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2])
{
    return KeMcu().GetWaveFormData(subBoard, head, buffers);
}
