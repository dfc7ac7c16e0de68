// CKeObj: construction, the board connection, the board initialisation, the safe power-down and the EEPROM
// record; the machine's operations (CKeMachineOps) reach the rest in the machine's subsystems.
#include "jobdriver/internal/keobj.h"

#include "common/channel_map.h"
#include "common/checksum.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "jobdriver/internal/device.h"
#include "jobdriver/internal/machine_words.h"
#include "jobdriver/internal/mcuvtobj.h"
#include "jobdriver/internal/module_state.h"
#include "jobdriver/kestrin_host.h"
#include "jobdriver/machine/internal/machine.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <cstdlib>
#include <cstring>

// m_machine and the references after it are bound to the machine held in m_machineOwned. This
// works only if m_machineOwned is declared before them, because members are initialised in
// declaration order.
CKeObj::CKeObj(CKeContext& context)
    : CKeMachineOps(*this), m_context(context),
      m_machineOwned(std::make_unique<CKeMachine>(m_context.Machine(), m_peers)), m_machine(*m_machineOwned),
      m_machineContext(m_machine.context), m_state(m_machine.state)
{
}

CKeObj::~CKeObj() = default;

int CKeObj::ConnectDevice(HWND window, int, const char* programFolder)
{
    const uint64_t start = GetTickCount64();
    const int result = Dev().SYS_Initialize(window, programFolder);
    // A board initialisation that takes over 2,000 ms is taken as the board's first power-on.
    m_firstPowerOn = GetTickCount64() - start > 2000 ? 1 : 0;
    Info().bSuperDevice = Dev().SYS_IsSuperDeivce();
    return result;
}

int CKeObj::DeviceIsConnected()
{
    return m_machine.context.Connected();
}

int CKeObj::FiberReConnect()
{
    return KeCallerCode(m_machine.headGroups.ReconnectFibre());
}

CKeObj::TileDriverState CKeObj::TileDriver() const
{
    TileDriverState s;
    s.lineState = m_machine.state.tileLineState;
    s.yxRun = m_machine.state.tileYXRun;
    s.printing = m_printing.load() != 0;
    return s;
}

void CKeObj::CPeers::SetFlashPrint(int on)
{
    m_ke.Machine().ink.SetFlashPrint(on);
}

void CKeObj::CPeers::SetYSyncMaxoff()
{
    m_ke.Machine().motion.SetYSyncMaxoff();
}

KeTileDriverState CKeObj::CPeers::TileDriver() const
{
    return m_ke.TileDriver();
}

// A medium exception counts only while the USB link reports OK; otherwise the result is 0.
int CKeObj::GetMediaException()
{
    const int exception = Dev().SYS_GetMediumException();
    return exception && Dev().SYS_UsbComIsOk() ? exception : 0;
}

uint32_t CKeObj::GetAppCtlflag() const
{
    const tag_PRINT_PARAM& p = Param();
    uint32_t flags = 0;
    if (m_rollModeAvailable) flags |= app_ctl::kRollMode;
    if (p.bHomeRight != 0) flags |= app_ctl::kHomeRight;
    if (p.nInkSupplyCount4 > 8) flags |= app_ctl::kManyInks;
    return flags;
}

// Turns counts per millimetre into millimetres per count: 10 counts/mm gives 0.1. With the
// doubled-counts flag the second figure is used. When the figure in use is not above 1, the scale
// keeps its last value.
void CKeObj::UpdateHeightScale()
{
    const tag_PRINT_PARAM& p = Param();
    if ((p.dwMotionFlags & motion_flag::kHeightCountsDoubled) && p.fHeightCountsPerMm1 > 1.0f)
        m_heightScale = 1.0f / p.fHeightCountsPerMm1;
    else if (p.fHeightCountsPerMm > 1.0f)
        m_heightScale = 1.0f / p.fHeightCountsPerMm;
}

// The divisor is channels per head group; for example, 16 channels in 2 groups gives 8. The option
// word is mirrored into kFromOption800 before the motion reads its configuration. The Y sync limit
// is changed only while no job prints. The configuration is updated once more when the board is
// connected and keepMotion is 0.
int CKeObj::SetMachineParameter(int keepMotion)
{
    tag_PRINT_PARAM& p = Param();
    // The block promises at least one head group; a zero there would divide by zero.
    m_headGroupDivisor = p.nChannelCount / (p.nHeadGroups ? p.nHeadGroups : 1);
    UpdateHeightScale();
    if (p.dwMotionOpt800)
        p.dwMotionFlags |= motion_flag::kFromOption800;
    else
        p.dwMotionFlags &= ~motion_flag::kFromOption800;
    if (!m_printing) m_machine.motion.SetYSyncMaxoff();
    m_machine.motion.UpdateMovConfig();
    if (DeviceIsConnected() && !keepMotion) m_machine.motion.UpdateMovConfig();
    return 1;
}

namespace {
// Logs the stage that stopped the board initialisation and returns it with its value.
KeResult<KeInitResult> Failed(KeInitResult name, int value = 0)
{
    Logf(LogLevel::Warning, "kestrin", "board initialisation stopped: %s", KeResultText(name));
    return {name, value};
}
} // namespace

int CKeObj::InitKestrin(const char*, int)
{
    return KeCallerCode(InitBoard());
}

// Takes the board from power-up to printing readiness in a fixed order: board check, supplies and
// reset, DSP, fibre link, head and motion cards, data masks, MCU, fire width, then the channel
// state and safety outputs. The initialised flag is cleared first and set again only past the MCU
// and fire-width steps, so a stop on the way leaves it 0. wasInitialised decides whether the head
// readings are seeded from defaults.
KeResult<KeInitResult> CKeObj::InitBoard()
{
    const BrindleApi& dev = Dev();
    tag_PRINT_PARAM& p = Param();
    tag_Printer_Info& info = Info();
    KeModuleState& module = Module();
    CMcuVTObj& mcu = Mcu();

    UpdateHeightScale();
    const int wasInitialised = m_initialised.exchange(0);

    const int loaded = dev.SYS_DevIsLoaded();
    // On a first USB 3.0 power-up the output is disabled before the board check, including when
    // that check fails.
    if (dev.SYS_IsUsb30FirstPower()) dev.SYS_EnableOutput(0);
    if (loaded < 0) return Failed(KeInitResult::NoBoard, loaded);

    // A board that is not the super device only gets a notice; initialisation goes on.
    if (!dev.SYS_IsSuperDeivce()) KeMessageBox(Host(), "Usb2.0 Device");
    dev.SYS_SetPHType(int(p.nHeadType), 2, GetAppCtlflag());
    unsigned channels = 0;
    m_machine.headGroups.CalCVPDMask(channels);
    info.dwUsbVersion = dev.SYS_QueryUsbVersion();

    // Supplies are switched off both before and after the control card reset.
    dev.SYS_EnableSupply(0, 255);
    dev.SYS_ResetControlCard();
    dev.SYS_EnableSupply(0, 255);
    dev.SYS_SetYorselCapStatck(0, 0, 1);
    dev.SYS_EnableOutput(1);
    dev.SYS_SetInkCyclePump(128, int(p.fInkCycleTimeA * 1000), int(p.fInkCycleTimeB * 1000));

    dev.SYS_SetRunOutFlag(0);
    dev.SYS_SetAlarmFlag(0);
    dev.IMG_SetPrintState(0, 3);
    dev.IMG_SetFlashPrint(0.0f, 1.0f, 1.0f, 3);
    info.dwMainFpgaVer = dev.SYS_GetMainFpgaVerion();

    if (!dev.SYS_RestartDSP(0, nullptr)) return Failed(KeInitResult::DspRestart);
    dev.MOV_SetOrientParam(0);
    dev.SYS_SetRollWorkMode(0);

    // The fibre link gets one retry after 300 ms, and the operator is told before the job is
    // refused.
    if (!dev.SYS_EnableFilberCom(1)) {
        Sleep(300);
        if (!dev.SYS_EnableFilberCom(1)) {
            KeMessageBox(Host(), "Fiber Error");
            return Failed(KeInitResult::FibreLink);
        }
    }

    // Only head groups 0 and 1 present in the mask must report their link as working.
    const uint32_t groups = module.headGroupMask;
    for (int g = 0; g < 2; ++g)
        if ((groups >> g & 1) && !dev.SYS_PHBComIsOk(g)) return Failed(KeInitResult::HeadBoardLink);
    if (!dev.SYS_MovCardInit(groups)) return Failed(KeInitResult::MotionCard);

    m_machine.motion.UpdateMovConfig();
    dev.SYS_SetPHType(int(p.nHeadType), 2, GetAppCtlflag());

    dev.MOV_SetXPosition(40000000);
    dev.MOV_SetYPosition(0x40000, 0);
    dev.MOV_EnableRun(1);

    m_machine.headDrive.EnableDrvConnect(1);
    dev.SYS_EnableSupply(1, 255);
    dev.SYS_GetMovCrdFpgaVerion(info.dwMovFpgaVer);

    for (int g = 0; g < 2; ++g)
        if ((groups >> g & 1) && !dev.IMG_SetValidDataMask(m_validDataMask[g], g))
            return Failed(KeInitResult::ValidDataMask);
    // The column data length is channels × data lines / 32; for example, 32 channels and 16 lines
    // give 16. It is computed for four groups but sent only to groups in the mask.
    for (int g = 0; g < 4; ++g) {
        m_colDataLen[g] = m_channelsPerGroup[g] * p.nDataLines / 32;
        if (groups >> g & 1) dev.IMG_SetColDataLen(int(m_colDataLen[g]), g);
    }

    // The board ID is written to info only when it is read successfully.
    unsigned mcuId = info.dwMcuId;
    if (mcu.ReadBoardId(&mcuId, -1)) info.dwMcuId = mcuId;
    if (!mcu.Init()) return Failed(KeInitResult::McuInit);
    // Each MCU step gets one retry after 100 ms.
    for (int (CMcuVTObj::*step)() : {&CMcuVTObj::UpdateInkCurve, &CMcuVTObj::BeginVoltageUpdate}) {
        if (!(mcu.*step)()) {
            Sleep(100);
            if (!(mcu.*step)()) return Failed(KeInitResult::McuStep);
        }
    }
    if (!SetChannalFireWidth()) {
        Sleep(10);
        if (!SetChannalFireWidth()) return Failed(KeInitResult::FireWidth);
    }

    // From here on no step fails the initialisation. The fire interval below is 1,000,000,000
    // divided by nMaxFireHz, split into quotient and remainder; for example, 3,000 Hz gives
    // 333,333 and 1,000.
    m_initialised = 1;
    dev.SYS_EnableYLimitFun(p.nMachineType == 1 ? 1 : 0);
    dev.UV_SetLampDoor(0, 0, 0);
    // The block promises a fire frequency of at least 1,000 Hz; a zero there would divide by zero.
    if (p.nMaxFireHz) dev.SYS_SetFireInteVal(int(1000000000u / p.nMaxFireHz), int(1000000000u % p.nMaxFireHz));

    // All 256 channels lose their index, get the full mask and take their set temperature. The
    // readings take the default floats' bits only on a first initialisation, so a
    // re-initialisation keeps the last readings.
    for (int c = 0; c < 256; ++c) {
        m_machine.state.chanIndex[c] = -1;
        m_machine.state.chanMask[c] = 0xFFFFFF;
        m_machine.state.tempSetValue[c] = p.fTempSetValue[c];
        if (!wasInitialised) {
            std::memcpy(&info.nHeadReading[c], &p.fVoltageDefault[c], 4);
            std::memcpy(&info.dwHeadReading2[c], &p.fTempDefault[c], 4);
        }
        info.dwChannelClear[c] = 0;
    }

    dev.SYS_SetRevOutMask(255);
    // A failed temperature update is retried once after 10 ms, and its result is not checked.
    if (!m_machine.headDrive.PH_UpdateTemperature()) {
        Sleep(10);
        (void)m_machine.headDrive.PH_UpdateTemperature();
    }
    dev.SYS_SetRollWorkMode(0);

    if (p.dwConfigOptions & config_opt::kHeightDetector) {
        dev.MCA_InitCarVmCtl();
        dev.MCA_EnableNegLimit(1);
    }

    m_machine.motion.SetYSyncMaxoff();
    dev.SYS_SetTicklingMode(1, 240);
    dev.SYS_ResetCarEmgSig();
    dev.SYS_EnableCarEmgStop(1);
    dev.SYS_ResetCarEmgSig();
    dev.SYS_SetPrtOutFlag(0);
    dev.SYS_SetPrtEncodeSrc(p.nEncoderSource == 0 ? 1 : 0);
    dev.SYS_SetYorselCapStatck(0, 0, 3);

    // The X tolerance is a quarter of the X DPI; 720 DPI gives 180.
    m_xTolerance = int(p.fXDpi / 4);
    return {KeInitResult::Done};
}

// With a board loaded, this always clears the initialised flag, the supplies and the run-out flag.
// Only an initialised board then has its motion stopped, its heads disconnected and powered down,
// and its fibre closed after a one-second wait. The result is 1 only in that case.
int CKeObj::SecurityExit()
{
    const BrindleApi& dev = Dev();
    if (dev.SYS_DevIsLoaded() < 0) return 0;
    dev.SYS_SetInitedFlag(0);
    dev.SYS_EnableSupply(0, 255);
    dev.SYS_SetRunOutFlag(0);
    Sleep(10);
    if (!m_initialised) return 0;
    m_machine.motion.ManualStopMove(3, 0);
    m_machine.headDrive.EnableRicohVcomOut(0, 0);
    m_machine.headDrive.EnableDrvConnect(0);
    dev.SYS_SetPHBPower(0, 3);
    Sleep(1000);
    dev.SYS_EnableFilberCom(0);
    return 1;
}

// The CRC covers every byte before dwCrc. After the write and a 100 ms wait, the record is read
// back and checked. Only a read-back that verifies replaces the caller's record.
int CKeObj::SaveParamToDevice(tag_EPROM_DATA* record)
{
    if (!record) return 0;
    record->dwCrc = Crc32NoFinalXor(record, offsetof(tag_EPROM_DATA, dwCrc));
    if (!Dev().SYS_EPROM_Write(reinterpret_cast<const uint8_t*>(record), 0, int(sizeof *record))) return 0;
    Sleep(100);
    // The read-back lands in a record of its own: a failed verify must not cost the caller the record it gave.
    tag_EPROM_DATA readBack{};
    readBack.dwMarker = kEpromRecordMarker;
    if (!LoadParamFromDevice(&readBack)) {
        Log(LogLevel::Warning, "kestrin", "EEPROM record written but its read-back does not verify");
        return 0;
    }
    *record = readBack;
    return 1;
}

// The read must return exactly one record, and its stored CRC must match the one computed over the
// bytes before dwCrc.
int CKeObj::LoadParamFromDevice(tag_EPROM_DATA* record)
{
    if (!record) return 0;
    int length = int(sizeof *record);
    if (!Dev().SYS_EPROM_Read(reinterpret_cast<uint8_t*>(record), 0, &length) || length != int(sizeof *record))
        return 0;
    return Crc32NoFinalXor(record, offsetof(tag_EPROM_DATA, dwCrc)) == record->dwCrc ? 1 : 0;
}
