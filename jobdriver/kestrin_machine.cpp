// The machine's operations: each of the subsystems' passes the call on to the machine's subsystem with the same
// signature and result; the operations of the machine control's own pass it on to CKeObj.
#include "jobdriver/kestrin_machine.h"

#include "common/units.h"
#include "jobdriver/internal/keobj.h"

#include "jobdriver/machine/internal/machine.h"

int CKeMachineOps::EnableDrvSet(int on)
{
    return m_ke.Machine().headDrive.EnableDrvSet(on);
}

int CKeMachineOps::EnableDrvConnect(int on)
{
    return m_ke.Machine().headDrive.EnableDrvConnect(on);
}

int CKeMachineOps::CarriageIsInHome(int wait, float inches)
{
    return m_ke.Machine().homing.CarriageIsInHome(wait, inches);
}

int CKeMachineOps::EnableRicohVcomOut(int on, int mode)
{
    return m_ke.Machine().headDrive.EnableRicohVcomOut(on, mode);
}

int CKeMachineOps::PH_UpdateTemprature()
{
    return m_ke.Machine().headDrive.PH_UpdateTemperature();
}

int CKeMachineOps::VT_UpdateStdVoltage()
{
    return m_ke.Machine().headDrive.VT_UpdateStdVoltage();
}

int CKeMachineOps::VT_RefreshData()
{
    return m_ke.Machine().headDrive.VT_RefreshData();
}

int CKeMachineOps::VT_EnableVolAdj(int on)
{
    return m_ke.Machine().headDrive.VT_EnableVolAdj(on);
}

int CKeMachineOps::VT_SetADstdVol(float volts)
{
    return m_ke.Machine().headDrive.VT_SetADstdVol(volts);
}

int CKeMachineOps::CheckPhVoltageIsOk()
{
    return m_ke.Machine().headDrive.CheckPhVoltageIsOk();
}

int CKeMachineOps::EnterIdleMode(float volts)
{
    return m_ke.Machine().headDrive.EnterIdleMode(volts);
}

int CKeMachineOps::LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags)
{
    return m_ke.Machine().headDrive.LoadKJ4WaveForm(file, subBoard, headMask, flags);
}

int CKeMachineOps::GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2])
{
    return m_ke.Machine().headDrive.GetWaveFormData(subBoard, head, buffers);
}

int CKeMachineOps::UpdateMovConfig()
{
    return m_ke.Machine().motion.UpdateMovConfig();
}

void CKeMachineOps::SetYSyncMaxoff()
{
    m_ke.Machine().motion.SetYSyncMaxoff();
}

void CKeMachineOps::ManualStopMove(unsigned axis, int flag)
{
    m_ke.Machine().motion.ManualStopMove(axis, flag);
}

int CKeMachineOps::ResetDoubleYSyncCtl()
{
    return m_ke.Machine().motion.ResetDoubleYSyncCtl();
}

int CKeMachineOps::ResetCarMovEmgengcy()
{
    return m_ke.Machine().motion.ResetCarMovEmergency();
}

void CKeMachineOps::SetTcmSwitch(unsigned switches)
{
    m_ke.Machine().motion.SetTcmSwitch(switches);
}

void CKeMachineOps::Low_ReCountYML()
{
    m_ke.Machine().motion.Low_ReCountYML();
}

int CKeMachineOps::ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                              unsigned flags)
{
    return m_ke.Machine().manual.ManualMove(axis, direction, speed, distance, wait, flags);
}

int CKeMachineOps::MoveCMVToSpecialPos(int x, int y, int wait, int* abort)
{
    return m_ke.Machine().manual.MoveCMVToSpecialPos(x, y, wait, abort);
}

int CKeMachineOps::WaitXYMovStop(int* abort)
{
    return m_ke.Machine().manual.WaitXYMovStop(abort);
}

float CKeMachineOps::CalMovMaxRange(unsigned axis, int* abort)
{
    return m_ke.Machine().manual.CalMovMaxRange(axis, abort);
}

int CKeMachineOps::CalculateXMoveModules(float* ratio)
{
    return m_ke.Machine().manual.CalculateXMoveModules(ratio);
}

int CKeMachineOps::CalculateYMoveModules(float* ratio)
{
    return m_ke.Machine().manual.CalculateYMoveModules(ratio);
}

int CKeMachineOps::CalYResExpiation()
{
    return m_ke.Machine().manual.MeasureHalfRowYFeed();
}

int CKeMachineOps::CheckYEncDev()
{
    return m_ke.Machine().manual.CheckYEncDev();
}

int CKeMachineOps::SetRollOrFlatMode(int mode)
{
    return m_ke.Machine().manual.SetRollOrFlatMode(mode);
}

int CKeMachineOps::MeasureMaterial(tag_MATERIAL_INFO* record, int count, int scanDistance, int* abort)
{
    return m_ke.Machine().media.MeasureMaterial(record, count, scanDistance, abort);
}

int CKeMachineOps::CheckYAxisPos(int target, int* abort)
{
    return m_ke.Machine().media.CheckYAxisPos(target, abort);
}

int CKeObj::CheckMaterial(int* edges, int count, int distance)
{
    return m_machine.media.CheckMaterial(edges, count, distance);
}

int CKeObj::QueryMaterial(int direction, int distance, int* edges, int count)
{
    return m_machine.media.QueryMaterial(direction, distance, edges, count);
}

void CKeObj::WaitXStands()
{
    m_machine.media.WaitXStands();
}

int CKeMachineOps::GetCarriagePosition()
{
    return m_ke.Machine().motion.GetCarriagePosition();
}

int CKeMachineOps::GetMaterialPosition()
{
    return m_ke.Machine().motion.GetMaterialPosition();
}

int CKeMachineOps::GetAxisYPosition(int& y, int& y2)
{
    return m_ke.Machine().motion.GetAxisYPosition(y, y2);
}

int CKeMachineOps::GetCurYPosition()
{
    return m_ke.Machine().homing.GetCurYPosition();
}

int CKeMachineOps::IsYSyncOccurError()
{
    return m_ke.Machine().motion.IsYSyncOccurError();
}

uint32_t CKeMachineOps::GetMotionSwitchState()
{
    return m_ke.Machine().motion.GetMotionSwitchState();
}

uint32_t CKeMachineOps::GetMotionState()
{
    return m_ke.Machine().motion.GetMotionState();
}

uint32_t CKeMachineOps::GetInputDevState()
{
    return m_ke.Machine().motion.GetInputDevState();
}

int CKeMachineOps::IsWorkReady()
{
    return m_ke.Machine().motion.IsWorkReady();
}

int CKeMachineOps::GetSecurityDoorState()
{
    return m_ke.Machine().motion.GetSecurityDoorState();
}

int CKeMachineOps::GetRollMode()
{
    return m_ke.Machine().motion.GetRollMode();
}

uint32_t CKeMachineOps::GetTcmSwitch()
{
    return m_ke.Machine().motion.GetTcmSwitch();
}

int CKeMachineOps::UVSafeCheck()
{
    return m_ke.Machine().motion.UVSafeCheck();
}

int CKeMachineOps::QueryMovIsEmgency()
{
    return m_ke.Machine().motion.QueryMovIsEmergency();
}

int CKeMachineOps::SetPhGrayMode(unsigned grayMode, int force, int unused)
{
    return m_ke.Machine().headDrive.SetPhGrayMode(grayMode, force, unused);
}

int CKeMachineOps::ReCalRicohVolLKT(int* progress, int* abort)
{
    return m_ke.Machine().headDrive.ReCalRicohVolLKT(progress, abort);
}

int CKeMachineOps::GetRicohVolSetVal(unsigned channel, float volts, int* out)
{
    return m_ke.Machine().headDrive.GetRicohVolSetVal(channel, volts, out);
}

void CKeMachineOps::SetFlashPrint(int on)
{
    m_ke.Machine().ink.SetFlashPrint(on);
}

int CKeMachineOps::GetFlashPrintState()
{
    return m_ke.Machine().ink.GetFlashPrintState();
}

int CKeMachineOps::GetPrintState()
{
    return m_ke.Machine().ink.GetPrintState();
}

void CKeMachineOps::EnableInkSupply(int on, unsigned channelMask)
{
    m_ke.Machine().ink.EnableInkSupply(on, channelMask);
}

void CKeMachineOps::ResetInkCycleCtl()
{
    m_ke.Machine().ink.ResetInkCycleCtl();
}

int CKeMachineOps::QueryManualPurgePressed()
{
    return m_ke.Machine().ink.QueryManualPurgePressed();
}

int CKeMachineOps::GetInkTankState()
{
    return m_ke.Machine().ink.GetInkTankState();
}

int CKeMachineOps::ShoveInk(int* abort, int atFarEnd)
{
    return m_ke.Machine().ink.ShoveInk(abort, atFarEnd);
}

int CKeMachineOps::SetShoveInk(unsigned command, unsigned mask, int* abort)
{
    return m_ke.Machine().ink.SetShoveInk(command, mask, abort);
}

int CKeMachineOps::CleanHead(int* abort, int unused, unsigned headGroupMask)
{
    return m_ke.Machine().cleaning.CleanHead(abort, unused, headGroupMask);
}

int CKeMachineOps::CleanHead_Veska(int* abort, unsigned unused)
{
    return m_ke.Machine().cleaning.CleanHead_Veska(abort, unused);
}

int CKeMachineOps::CleanHead_Caping(int* abort, int unused1, unsigned unused2)
{
    return m_ke.Machine().cleaning.CleanHead_Capping(abort, unused1, unused2);
}

int CKeMachineOps::CleanHead_Gastrel(int* abort, int unused1, unsigned unused2)
{
    return m_ke.Machine().cleaning.CleanHead_Gastrel(abort, unused1, unused2);
}

int CKeMachineOps::CleanHead_VeskaTcm(int* abort, unsigned unused)
{
    return m_ke.Machine().cleaning.CleanHead_VeskaTcm(abort, unused);
}

int CKeMachineOps::HighFlashJet(int* abort, int checkHome)
{
    return m_ke.Machine().cleaning.HighFlashJet(abort, checkHome);
}

int CKeMachineOps::CheckCapingHeightIsSecurity()
{
    return m_ke.Machine().capping.CheckCappingHeightIsSafe();
}

int CKeMachineOps::DoPrintHeadCaping(int cap, int* abort)
{
    return m_ke.Machine().capping.DoPrintHeadCapping(cap, abort);
}

int CKeMachineOps::DoScrapHead(int* abort)
{
    return m_ke.Machine().capping.DoScrapHead(abort);
}

int CKeMachineOps::CheckCarriagePosition(int target, int tolerance, int speedIndex)
{
    return m_ke.Machine().capping.CheckCarriagePosition(target, tolerance, speedIndex);
}

int CKeMachineOps::CMH_CarMoveTo(int target, int* abort, int unused)
{
    return m_ke.Machine().capping.CMH_CarMoveTo(target, abort, unused);
}

int CKeMachineOps::CMH_CarMoveTo(float mm, int* abort)
{
    return m_ke.Machine().capping.CMH_CarMoveTo(mm, abort);
}

int CKeMachineOps::CMH_CarMoveTo_ORBISK(int target, int* abort, int liftFirst)
{
    return m_ke.Machine().capping.CMH_CarMoveTo_ORBISK(target, abort, liftFirst);
}

int CKeMachineOps::CMH_CarMove(float mm, int wait, int* abort)
{
    return m_ke.Machine().capping.CMH_CarMove(mm, wait, abort);
}

int CKeMachineOps::CMH_CarVHMovDest(int* abort, int flash)
{
    return m_ke.Machine().capping.CMH_CarVHMovDest(abort, flash);
}

int CKeMachineOps::CMH_CarVHMovDest_Orbisk(int* abort, int flash)
{
    return m_ke.Machine().capping.CMH_CarVHMovDest_Orbisk(abort, flash);
}

int CKeMachineOps::CMH_CarVHBackZero(int* abort, int unused)
{
    return m_ke.Machine().capping.CMH_CarVHBackZero(abort, unused);
}

int CKeMachineOps::CMH_CarMoveToZeroNoLmt(int* abort)
{
    return m_ke.Machine().capping.CMH_CarMoveToZeroNoLmt(abort);
}

int CKeMachineOps::CMH_AutoDetected(int* abort, int mode)
{
    return m_ke.Machine().capping.CMH_AutoDetected(abort, mode);
}

int CKeMachineOps::CMH_AutoDetected_ORBISK(int* abort, int unused)
{
    return m_ke.Machine().capping.CMH_AutoDetected_ORBISK(abort, unused);
}

int CKeMachineOps::CMH_CompareSpecHeight(int count)
{
    return m_ke.Machine().capping.CMH_CompareSpecHeight(count);
}

float CKeMachineOps::CMH_GetCarVMHPos()
{
    return m_ke.Machine().capping.CMH_GetCarVMHPos();
}

uint32_t CKeMachineOps::CMH_GetModuleState(unsigned& count)
{
    return m_ke.Machine().capping.CMH_GetModuleState(count);
}

int CKeMachineOps::CMH_SetPosVal(int count)
{
    return m_ke.Machine().capping.CMH_SetPosVal(count);
}

int CKeMachineOps::CMH_SetDetectorPos(int on)
{
    return m_ke.Machine().capping.CMH_SetDetectorPos(on);
}

int CKeMachineOps::CMH_ResetCheck()
{
    return m_ke.Machine().capping.CMH_ResetCheck();
}

int CKeMachineOps::ResetCarriage()
{
    return m_ke.Machine().homing.ResetCarriage();
}

int CKeMachineOps::ResetMecOrigin()
{
    return m_ke.Machine().homing.ResetMecOrigin();
}

int CKeMachineOps::ResetUvOrigin()
{
    return m_ke.Machine().homing.ResetUvOrigin();
}

int CKeMachineOps::ResetPondrelOrigin()
{
    return m_ke.Machine().homing.ResetPondrelOrigin();
}

int CKeMachineOps::CheckHomePosition(int unused, int withY)
{
    return m_ke.Machine().homing.CheckHomePosition(unused, withY);
}

int CKeMachineOps::GoProtectedPos()
{
    return m_ke.Machine().homing.GoProtectedPos();
}

int CKeMachineOps::BackYZeroPos()
{
    return m_ke.Machine().homing.BackYZeroPos();
}

int CKeMachineOps::MoveYToDestPos(int y)
{
    return m_ke.Machine().homing.MoveYToDestPos(y);
}

int CKeMachineOps::RS485SendCmd(unsigned char command, const unsigned char* data)
{
    return m_ke.Machine().link.RS485SendCmd(command, data);
}

int CKeMachineOps::RsTxCommand(char command, const unsigned char* data, int resetFirst)
{
    return m_ke.Machine().link.RsTxCommand(command, data, resetFirst);
}

int CKeMachineOps::RsRequestMcuSendLastPacket()
{
    return m_ke.Machine().link.RsRequestMcuSendLastPacket();
}

int CKeMachineOps::RsReciveDataPacket(unsigned char* out)
{
    return m_ke.Machine().link.RsReceiveDataPacket(out);
}

int CKeMachineOps::RS485RecvDataPacket(unsigned char* out)
{
    return m_ke.Machine().link.RS485RecvDataPacket(out);
}

int CKeMachineOps::IsFiberConnected()
{
    return m_ke.Machine().link.IsFiberConnected();
}

int CKeMachineOps::QueryIsSysInited()
{
    return m_ke.Machine().headGroups.QueryIsSysInited();
}

int CKeMachineOps::SetCardInitedResult(int value)
{
    return m_ke.Machine().link.SetCardInitedResult(value);
}

void CKeMachineOps::SetVeskaTcmLineState(int state)
{
    m_ke.Machine().tile.SetVeskaTcmLineState(state);
}

int CKeMachineOps::PorcVeskaTcmTileTransfer(unsigned* out, int unused)
{
    return m_ke.Machine().tile.ProcVeskaTcmTileTransfer(out, unused);
}

CMotion& CKeObj::Motion()
{
    return m_machine.motion;
}

int CKeMachineOps::SetChannalFireWidth()
{
    return CHeadGroups::FireWidthSet();
}

// ---- The operations of the machine control's own.
int CKeMachineOps::ConnectDevice(HWND window, int unused, const char* programFolder)
{
    return m_ke.ConnectDevice(window, unused, programFolder);
}

int CKeMachineOps::IsFirstPowerOn() const
{
    return m_ke.IsFirstPowerOn();
}

int CKeMachineOps::DeviceIsConnected()
{
    return m_ke.DeviceIsConnected();
}

int CKeMachineOps::InitKestrin(const char* unused, int unused2)
{
    return m_ke.InitKestrin(unused, unused2);
}

int CKeMachineOps::SecurityExit()
{
    return m_ke.SecurityExit();
}

int CKeMachineOps::SaveParamToDevice(tag_EPROM_DATA* record)
{
    return m_ke.SaveParamToDevice(record);
}

int CKeMachineOps::LoadParamFromDevice(tag_EPROM_DATA* record)
{
    return m_ke.LoadParamFromDevice(record);
}

int CKeMachineOps::GetMediaException()
{
    return m_ke.GetMediaException();
}

int CKeMachineOps::FiberReConnect()
{
    return m_ke.FiberReConnect();
}

int CKeMachineOps::SetMachineParameter(int keepMotion)
{
    return m_ke.SetMachineParameter(keepMotion);
}

int CKeMachineOps::GenerateRegValReport(std::string& out)
{
    return m_ke.GenerateRegValReport(out);
}

int CKeMachineOps::CountsToMm(int counts, float dpi)
{
    return DotsToWholeMm(counts, dpi);
}

float CKeMachineOps::DotsToTenthMm(int dots, float dpi)
{
    return DotsToMm(dots, dpi);
}

// ---- The shared state's switches and flags.
int CKeMachineOps::IsInited() const
{
    return MachineState().initialised.load();
}

void CKeMachineOps::EnableTcmYMove(int on)
{
    MachineState().tcmYMoveAllowed = on;
}

int CKeMachineOps::GetTcmTitleHeightIsSafe() const
{
    return MachineState().tileHeightSafe;
}

int CKeMachineOps::SetRicohVoltageOffset(tag_WaveVolAdjLKT* table)
{
    MachineState().voltageTable = table;
    return 1;
}

void CKeMachineOps::EnableRollMode(int on)
{
    MachineState().rollModeAvailable = on;
}

int CKeMachineOps::GetCappingState() const
{
    return MachineState().capped.load();
}

void CKeMachineOps::EnableYXRun(int on)
{
    MachineState().tileYXRun = on;
}

KeMachineState& CKeMachineOps::MachineState()
{
    return m_ke.MachineState();
}

const KeMachineState& CKeMachineOps::MachineState() const
{
    return m_ke.MachineState();
}

CKeContext& CKeMachineOps::Context() const
{
    return m_ke.Context();
}
