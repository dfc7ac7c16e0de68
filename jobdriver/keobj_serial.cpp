// CKeObj: the fibre link to the head-board side and the re-attachment to a board an earlier run initialised. The
// packets to the sub-boards are the machine's link subsystem (machine/link.h).
#include "jobdriver/device.h"
#include "jobdriver/keobj.h"
#include "jobdriver/mcuvtobj.h"
#include "jobdriver/module_state.h"
#include "jobdriver/results.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kHomeTolerance = 100; // counts from home within which a re-attach may take the carriage as homed

} // namespace

int CKeObj::FiberReConnect()
{
    return KeCallerCode(ReconnectFibre());
}

KeReconnectResult CKeObj::ReconnectFibre()
{
    const BrindleApi& dev = KeDev();
    KeModuleState& module = KeModule();
    dev.IMG_SetPrintState(0, 3);
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    if (!dev.SYS_EnableFilberCom(1)) return KeReconnectResult::FibreLink;
    const uint32_t groups = module.headGroupMask;
    for (int b = 0; b < 2; ++b)
        if ((groups >> b & 1) && !dev.SYS_PHBComIsOk(b)) return KeReconnectResult::HeadBoardLink;
    if (!dev.SYS_MovCardInit(groups)) return KeReconnectResult::MotionCard;
    dev.SYS_EnableSupply(1, 255);

    unsigned channels = 0;
    CalCVPDMask(channels);
    // Each group's column length goes to that group's engine at the current gray mode, as the gray-mode switch
    // sends it: a job started next reads the engines' lengths as they are.
    const uint32_t dataLines = KeParam().nDataLines;
    for (int g = 0; g < 4; ++g) {
        m_colDataLen[g] = m_channelsPerGroup[g] * dataLines / 32;
        if (module.headGroupMask >> g & 1) dev.IMG_SetColDataLen(int(m_colDataLen[g] * m_grayMode), g);
    }

    if (!SetChannalFireWidth()) {
        Sleep(10);
        if (!SetChannalFireWidth()) return KeReconnectResult::FireWidth;
    }
    return KeReconnectResult::Done;
}

int CKeObj::QueryIsSysInited()
{
    const KeReattachResult result = [&] {
        const BrindleApi& dev = KeDev();
        const tag_PRINT_PARAM& p = KeParam();
        tag_Printer_Info& info = KePrinterInfo();
        KeModuleState& module = KeModule();

        if (dev.SYS_DevIsLoaded() != 0 || !dev.SYS_QueryInitedResult()) return KeReattachResult::NotInitialised;
        if (std::llabs(int64_t(dev.MOV_GetXPosition()) - int64_t(kXHome)) >= kHomeTolerance)
            return KeReattachResult::NotAtHome;

        dev.MOV_SetOrientParam(0);
        UpdateMovConfig();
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
            if ((module.headGroupMask >> b & 1) && !dev.IMG_SetValidDataMask(m_validDataMask[b], b)) {
                Logf(LogLevel::Warning, "kestrin", "re-attach: sub-board %d refused its valid-data mask", b);
                return KeReattachResult::ValidDataMask;
            }
        // This run never initialised the board, so the lengths are worked out here as the initialisation does; each
        // goes to its own group's engine at the current gray mode.
        for (int g = 0; g < 4; ++g) {
            m_colDataLen[g] = m_channelsPerGroup[g] * p.nDataLines / 32;
            if (module.headGroupMask >> g & 1) dev.IMG_SetColDataLen(int(m_colDataLen[g] * m_grayMode), g);
        }

        unsigned mcuId = info.dwMcuId;
        if (KeMcu().ReadBoardId(&mcuId, -1)) info.dwMcuId = mcuId;
        m_initialised = 1;
        return KeReattachResult::Attached;
    }();
    return KeCallerCode(result);
}
