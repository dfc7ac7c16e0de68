// Head groups: the channel and head-group bookkeeping, the fibre link to the head-board side opened again, and the
// re-attachment to a board an earlier run initialised.
#include "jobdriver/machine/internal/headgroups.h"
#include "common/channel_map.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/machine/internal/motion.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kHomeTolerance = 100; // counts from home within which a re-attach may take the carriage as homed

} // namespace

// Rebuilds the group bookkeeping from the channel map in two passes. The first pass counts each
// mapped entry into its group, marks its channel as used and records the entry's colour as that
// channel's head. The second pass walks the used channels in steps of four and sets the group-mask
// bit, the groups-in-use count and one valid-data bit per four-channel block. The mask is then
// copied into the module state. count ends as the number of mapped entries, and the return value
// is 1.
int CHeadGroups::CalCVPDMask(unsigned& count)
{
    const tag_PRINT_PARAM& p = m_context.Param();
    KeModuleState& module = m_context.Module();
    const uint32_t divisor = m_state.headGroupDivisor;
    // Before the first parameter set-up the divisor is 0: every channel then counts in group 0.
    auto groupOf = [divisor](uint32_t c) {
        const uint32_t g = divisor ? c / divisor : 0;
        // Any group number above 3 folds into group 0. For example, with a divisor of 8, channel
        // 40 gives group 5, which is counted as group 0.
        return g > 3 ? 0u : g;
    };
    count = 0;
    bool used[256] = {};
    // The counts start afresh, so that a second initialisation does not add the channels again.
    std::memset(m_state.channelsPerGroup, 0, sizeof m_state.channelsPerGroup);
    for (const MappedChannel& e : ChannelMap(p).All()) {
        ++m_state.channelsPerGroup[groupOf(e.channel)];
        used[e.channel] = true;
        ++count;
        module.channelToHead[e.channel] = uint32_t(e.colour);
    }
    module.headGroupMask = 0;
    m_state.groupsInUse = 0;
    std::memset(m_state.validDataMask, 0, sizeof m_state.validDataMask);
    // Only the first channel of each four-channel block is looked at, so a block counts only when
    // that channel is mapped.
    for (uint32_t c = 0; c < 256; c += 4) {
        if (!used[c]) continue;
        const uint32_t g = groupOf(c);
        if (!(module.headGroupMask >> g & 1)) {
            module.headGroupMask |= 1u << g;
            ++m_state.groupsInUse;
        }
        // With a divisor of 16, channel 20 falls in group 1 at offset 4 within it, so bit 1 of
        // that group's mask is set. With a divisor of 0 the offset is the channel number itself.
        const uint32_t within = divisor ? c % divisor : c;
        m_state.validDataMask[g] |= 1u << ((within / 4) & 31);
    }
    std::memcpy(module.validDataMask, m_state.validDataMask, sizeof m_state.validDataMask);
    return 1;
}

// Works from channelsPerGroup, so CalCVPDMask must run first. A column length is channels times
// data lines over 32. For example, 4 channels of 128 lines give 16, and gray mode 3 sends 48. The
// unscaled length is stored for all four groups, but it is sent only for groups in the mask.
void CHeadGroups::SendColumnLengths()
{
    const BrindleApi& dev = m_context.Dev();
    const uint32_t dataLines = m_context.Param().nDataLines;
    const uint32_t groups = m_context.Module().headGroupMask;
    for (int g = 0; g < 4; ++g) {
        m_state.colDataLen[g] = m_state.channelsPerGroup[g] * dataLines / 32;
        if (groups >> g & 1) dev.IMG_SetColDataLen(int(m_state.colDataLen[g] * m_state.grayMode), g);
    }
}

// Each step that fails returns its own result at once, leaving later steps undone. Printing and
// the idle flash are switched off before the link is touched. Once the links and the motion card
// are up, the masks and column lengths are worked out and sent again.
KeReconnectResult CHeadGroups::ReconnectFibre()
{
    const BrindleApi& dev = m_context.Dev();
    KeModuleState& module = m_context.Module();
    dev.IMG_SetPrintState(0, 3);
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    if (!dev.SYS_EnableFilberCom(1)) return KeReconnectResult::FibreLink;
    const uint32_t groups = module.headGroupMask;
    // Only boards 0 and 1 are checked, and only those whose group bit is set.
    for (int b = 0; b < 2; ++b)
        if ((groups >> b & 1) && !dev.SYS_PHBComIsOk(b)) return KeReconnectResult::HeadBoardLink;
    if (!dev.SYS_MovCardInit(groups)) return KeReconnectResult::MotionCard;
    dev.SYS_EnableSupply(1, 255);

    unsigned channels = 0;
    CalCVPDMask(channels);
    SendColumnLengths();

    // Fire width gets one retry after 10 ms before the reconnect fails.
    if (!FireWidthSet()) {
        Sleep(10);
        if (!FireWidthSet()) return KeReconnectResult::FireWidth;
    }
    return KeReconnectResult::Done;
}

// Attaches to a board that is already initialised without resetting it. This needs the device to
// be loaded (a 0 result), its init result to be set and the carriage within kHomeTolerance of
// home. Each later step that fails returns its own result. The MCU id is replaced only when it is
// read successfully.
int CHeadGroups::QueryIsSysInited()
{
    const KeReattachResult result = [&] {
        const BrindleApi& dev = m_context.Dev();
        const tag_PRINT_PARAM& p = m_context.Param();
        tag_Printer_Info& info = m_context.Info();
        KeModuleState& module = m_context.Module();

        if (dev.SYS_DevIsLoaded() != 0 || !dev.SYS_QueryInitedResult()) return KeReattachResult::NotInitialised;
        // The test is strict: 99 counts from home passes, and 100 counts on either side is
        // refused.
        if (std::llabs(int64_t(dev.MOV_GetXPosition()) - int64_t(kXHome)) >= kHomeTolerance)
            return KeReattachResult::NotAtHome;

        dev.MOV_SetOrientParam(0);
        m_motion.UpdateMovConfig();
        dev.SYS_SetPHType(int(p.nHeadType), 2, 0);
        info.dwMainFpgaVer = dev.SYS_GetMainFpgaVerion();
        dev.SYS_GetMovCrdFpgaVerion(info.dwMovFpgaVer);
        if (!dev.SYS_EnableFilberCom(1)) {
            Log(LogLevel::Warning, "kestrin", "re-attach: the fibre link did not open");
            return KeReattachResult::FibreLink;
        }

        unsigned channels = 0;
        CalCVPDMask(channels);
        for (int b = 0; b < 2; ++b)
            if ((module.headGroupMask >> b & 1) && !dev.IMG_SetValidDataMask(m_state.validDataMask[b], b)) {
                Logf(LogLevel::Warning, "kestrin", "re-attach: sub-board %d refused its valid-data mask", b);
                return KeReattachResult::ValidDataMask;
            }
        // This run never initialised the board, so the lengths are worked out here as the initialisation does.
        SendColumnLengths();

        unsigned mcuId = info.dwMcuId;
        if (m_context.Mcu().ReadBoardId(&mcuId, -1)) info.dwMcuId = mcuId;
        // Set only once every step has succeeded, so any refusal leaves it as it was.
        m_state.initialised = 1;
        return KeReattachResult::Attached;
    }();
    return KeCallerCode(result);
}
