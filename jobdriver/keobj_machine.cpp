// CKeObj's machine operations: each forwards to the machine's subsystem with the same signature and result.
#include "jobdriver/keobj.h"

#include "jobdriver/machine/internal/machine.h"

// The voltage and flash code call EnableDrvSet(0) through this head-drive entry.
int CKeObj::EnableDrvSet(int on)
{
    return m_machine.headDrive.EnableDrvSet(on);
}

int CKeObj::EnableDrvConnect(int on)
{
    return m_machine.headDrive.EnableDrvConnect(on);
}

// Homing answers whether the carriage is home, while the position getters below ask motion. The
// wait and inches arguments pass through as given.
int CKeObj::CarriageIsInHome(int wait, float inches)
{
    return m_machine.homing.CarriageIsInHome(wait, inches);
}

int CKeObj::EnableRicohVcomOut(int on, int mode)
{
    return m_machine.headDrive.EnableRicohVcomOut(on, mode);
}

int CKeObj::PH_UpdateTemprature()
{
    return m_machine.headDrive.PH_UpdateTemprature();
}

int CKeObj::VT_UpdateStdVoltage()
{
    return m_machine.headDrive.VT_UpdateStdVoltage();
}

int CKeObj::VT_RefreshData()
{
    return m_machine.headDrive.VT_RefreshData();
}

int CKeObj::VT_EnableVolAdj(int on)
{
    return m_machine.headDrive.VT_EnableVolAdj(on);
}

int CKeObj::VT_SetADstdVol(float volts)
{
    return m_machine.headDrive.VT_SetADstdVol(volts);
}

int CKeObj::CheckPhVoltageIsOk()
{
    return m_machine.headDrive.CheckPhVoltageIsOk();
}

// No range check is made here: any volts value goes to the head drive.
int CKeObj::EnterIdleMode(float volts)
{
    return m_machine.headDrive.EnterIdleMode(volts);
}

int CKeObj::LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags)
{
    return m_machine.headDrive.LoadKJ4WaveForm(file, subBoard, headMask, flags);
}

int CKeObj::GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2])
{
    return m_machine.headDrive.GetWaveFormData(subBoard, head, buffers);
}

// Motion configuration, Y sync and the emergency reset all go to the motion subsystem.
int CKeObj::UpdateMovConfig()
{
    return m_machine.motion.UpdateMovConfig();
}

void CKeObj::SetYSyncMaxoff()
{
    m_machine.motion.SetYSyncMaxoff();
}

void CKeObj::ManualStopMove(unsigned axis, int flag)
{
    m_machine.motion.ManualStopMove(axis, flag);
}

int CKeObj::ResetDoubleYSyncCtl()
{
    return m_machine.motion.ResetDoubleYSyncCtl();
}

int CKeObj::ResetCarMovEmgengcy()
{
    return m_machine.motion.ResetCarMovEmgengcy();
}

void CKeObj::SetTcmSwitch(unsigned switches)
{
    m_machine.motion.SetTcmSwitch(switches);
}

void CKeObj::Low_ReCountYML()
{
    m_machine.motion.Low_ReCountYML();
}

// All six arguments, including flags, reach the manual-move subsystem unchanged.
int CKeObj::ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait, unsigned flags)
{
    return m_machine.manual.ManualMove(axis, direction, speed, distance, wait, flags);
}

// The abort pointer is passed through, so the callee reads the caller's own flag while it moves.
int CKeObj::MoveCMVToSpecialPos(int x, int y, int wait, int* abort)
{
    return m_machine.manual.MoveCMVToSpecialPos(x, y, wait, abort);
}

int CKeObj::WaitXYMovStop(int* abort)
{
    return m_machine.manual.WaitXYMovStop(abort);
}

// The range comes back as a float, unlike the int results of the other manual calls.
float CKeObj::CalMovMaxRange(unsigned axis, int* abort)
{
    return m_machine.manual.CalMovMaxRange(axis, abort);
}

int CKeObj::CalculateXMoveModules(float* ratio)
{
    return m_machine.manual.CalculateXMoveModules(ratio);
}

int CKeObj::CalculateYMoveModules(float* ratio)
{
    return m_machine.manual.CalculateYMoveModules(ratio);
}

int CKeObj::CalYResExpiation()
{
    return m_machine.manual.CalYResExpiation();
}

int CKeObj::CheckYEncDev()
{
    return m_machine.manual.CheckYEncDev();
}

int CKeObj::SetRollOrFlatMode(int mode)
{
    return m_machine.manual.SetRollOrFlatMode(mode);
}

// The record array of count entries belongs to the caller. Measurement and the edge checks go to
// the media subsystem.
int CKeObj::MeasureMaterial(tag_MATERIAL_INFO* record, int count, int scanDistance, int* abort)
{
    return m_machine.media.MeasureMaterial(record, count, scanDistance, abort);
}

int CKeObj::CheckYAxisPos(int target, int* abort)
{
    return m_machine.media.CheckYAxisPos(target, abort);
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

// Carriage and material positions are read from motion.
int CKeObj::GetCarriagePosition()
{
    return m_machine.motion.GetCarriagePosition();
}

int CKeObj::GetMaterialPosition()
{
    return m_machine.motion.GetMaterialPosition();
}

// Both Y values are written by motion into the caller's references.
int CKeObj::GetAxisYPosition(int& y, int& y2)
{
    return m_machine.motion.GetAxisYPosition(y, y2);
}

// This Y position comes from homing, not from motion as GetAxisYPosition's does.
int CKeObj::GetCurYPosition()
{
    return m_machine.homing.GetCurYPosition();
}

int CKeObj::IsYSyncOccurError()
{
    return m_machine.motion.IsYSyncOccurError();
}

uint32_t CKeObj::GetMotionSwitchState()
{
    return m_machine.motion.GetMotionSwitchState();
}

uint32_t CKeObj::GetMotionState()
{
    return m_machine.motion.GetMotionState();
}

uint32_t CKeObj::GetInputDevState()
{
    return m_machine.motion.GetInputDevState();
}

// Readiness, door, roll mode and UV safety are all answered by motion.
int CKeObj::IsWorkReady()
{
    return m_machine.motion.IsWorkReady();
}

int CKeObj::GetSecurityDoorState()
{
    return m_machine.motion.GetSecurityDoorState();
}

int CKeObj::GetRollMode()
{
    return m_machine.motion.GetRollMode();
}

uint32_t CKeObj::GetTcmSwitch()
{
    return m_machine.motion.GetTcmSwitch();
}

int CKeObj::UVSafeCheck()
{
    return m_machine.motion.UVSafeCheck();
}

int CKeObj::QueryMovIsEmgency()
{
    return m_machine.motion.QueryMovIsEmgency();
}

// The parameter named unused is still forwarded.
int CKeObj::SetPhGrayMode(unsigned grayMode, int force, int unused)
{
    return m_machine.headDrive.SetPhGrayMode(grayMode, force, unused);
}

int CKeObj::ReCalRicohVolLKT(int* progress, int* abort)
{
    return m_machine.headDrive.ReCalRicohVolLKT(progress, abort);
}

int CKeObj::GetRicohVolSetVal(unsigned channel, float volts, int* out)
{
    return m_machine.headDrive.GetRicohVolSetVal(channel, volts, out);
}

// Flash, print state and ink supply go to the ink subsystem. The clean tests read
// GetFlashPrintState here after each clean.
void CKeObj::SetFlashPrint(int on)
{
    m_machine.ink.SetFlashPrint(on);
}

int CKeObj::GetFlashPrintState()
{
    return m_machine.ink.GetFlashPrintState();
}

int CKeObj::GetPrintState()
{
    return m_machine.ink.GetPrintState();
}

void CKeObj::EnableInkSupply(int on, unsigned channelMask)
{
    m_machine.ink.EnableInkSupply(on, channelMask);
}

void CKeObj::ResetInkCycleCtl()
{
    m_machine.ink.ResetInkCycleCtl();
}

int CKeObj::QueryManualPurgePressed()
{
    return m_machine.ink.QueryManualPurgePressed();
}

int CKeObj::GetInkTankState()
{
    return m_machine.ink.GetInkTankState();
}

int CKeObj::ShoveInk(int* abort, int atFarEnd)
{
    return m_machine.ink.ShoveInk(abort, atFarEnd);
}

// The command, mask and abort pointer pass to the ink subsystem's purge unchanged.
int CKeObj::SetShoveInk(unsigned command, unsigned mask, int* abort)
{
    return m_machine.ink.SetShoveInk(command, mask, abort);
}

// Every clean variant and the high flash go to the cleaning subsystem. The tests call CleanHead
// with headGroupMask 3.
int CKeObj::CleanHead(int* abort, int unused, unsigned headGroupMask)
{
    return m_machine.cleaning.CleanHead(abort, unused, headGroupMask);
}

int CKeObj::CleanHead_Veska(int* abort, unsigned unused)
{
    return m_machine.cleaning.CleanHead_Veska(abort, unused);
}

int CKeObj::CleanHead_Caping(int* abort, int unused1, unsigned unused2)
{
    return m_machine.cleaning.CleanHead_Caping(abort, unused1, unused2);
}

int CKeObj::CleanHead_Gastrel(int* abort, int unused1, unsigned unused2)
{
    return m_machine.cleaning.CleanHead_Gastrel(abort, unused1, unused2);
}

int CKeObj::CleanHead_VeskaTcm(int* abort, unsigned unused)
{
    return m_machine.cleaning.CleanHead_VeskaTcm(abort, unused);
}

// checkHome is passed as given. The tests use 1 and expect the carriage at home afterwards.
int CKeObj::HighFlashJet(int* abort, int checkHome)
{
    return m_machine.cleaning.HighFlashJet(abort, checkHome);
}

// Capping height checks, capping, scraping and carriage height moves go to the capping subsystem.
int CKeObj::CheckCapingHeightIsSecurity()
{
    return m_machine.capping.CheckCapingHeightIsSecurity();
}

int CKeObj::DoPrintHeadCaping(int cap, int* abort)
{
    return m_machine.capping.DoPrintHeadCaping(cap, abort);
}

int CKeObj::DoScrapHead(int* abort)
{
    return m_machine.capping.DoScrapHead(abort);
}

int CKeObj::CheckCarriagePosition(int target, int tolerance, int speedIndex)
{
    return m_machine.capping.CheckCarriagePosition(target, tolerance, speedIndex);
}

// The int and float overloads differ only in argument type. An integer argument selects the target
// version, and a float selects millimetres.
int CKeObj::CMH_CarMoveTo(int target, int* abort, int unused)
{
    return m_machine.capping.CMH_CarMoveTo(target, abort, unused);
}

int CKeObj::CMH_CarMoveTo(float mm, int* abort)
{
    return m_machine.capping.CMH_CarMoveTo(mm, abort);
}

int CKeObj::CMH_CarMoveTo_ORBISK(int target, int* abort, int liftFirst)
{
    return m_machine.capping.CMH_CarMoveTo_ORBISK(target, abort, liftFirst);
}

// The move distance is in millimetres, and wait is passed through for the callee to use.
int CKeObj::CMH_CarMove(float mm, int wait, int* abort)
{
    return m_machine.capping.CMH_CarMove(mm, wait, abort);
}

int CKeObj::CMH_CarVHMovDest(int* abort, int flash)
{
    return m_machine.capping.CMH_CarVHMovDest(abort, flash);
}

int CKeObj::CMH_CarVHMovDest_Orbisk(int* abort, int flash)
{
    return m_machine.capping.CMH_CarVHMovDest_Orbisk(abort, flash);
}

int CKeObj::CMH_CarVHBackZero(int* abort, int unused)
{
    return m_machine.capping.CMH_CarVHBackZero(abort, unused);
}

int CKeObj::CMH_CarMoveToZeroNoLmt(int* abort)
{
    return m_machine.capping.CMH_CarMoveToZeroNoLmt(abort);
}

int CKeObj::CMH_AutoDetected(int* abort, int mode)
{
    return m_machine.capping.CMH_AutoDetected(abort, mode);
}

int CKeObj::CMH_AutoDetected_ORBISK(int* abort, int unused)
{
    return m_machine.capping.CMH_AutoDetected_ORBISK(abort, unused);
}

int CKeObj::CMH_CompareSpecHeight(int count)
{
    return m_machine.capping.CMH_CompareSpecHeight(count);
}

float CKeObj::CMH_GetCarVMHPos()
{
    return m_machine.capping.CMH_GetCarVMHPos();
}

// count is filled by the capping subsystem along with the returned state.
uint32_t CKeObj::CMH_GetModuleState(unsigned& count)
{
    return m_machine.capping.CMH_GetModuleState(count);
}

int CKeObj::CMH_SetPosVal(int count)
{
    return m_machine.capping.CMH_SetPosVal(count);
}

int CKeObj::CMH_SetDetectorPos(int on)
{
    return m_machine.capping.CMH_SetDetectorPos(on);
}

int CKeObj::CMH_ResetCheck()
{
    return m_machine.capping.CMH_ResetCheck();
}

// Carriage reset, origins, home checks and Y moves go to the homing subsystem.
int CKeObj::ResetCarriage()
{
    return m_machine.homing.ResetCarriage();
}

int CKeObj::ResetMecOrigin()
{
    return m_machine.homing.ResetMecOrigin();
}

int CKeObj::ResetUvOrigin()
{
    return m_machine.homing.ResetUvOrigin();
}

int CKeObj::ResetPondrelOrigin()
{
    return m_machine.homing.ResetPondrelOrigin();
}

int CKeObj::CheckHomePosition(int unused, int withY)
{
    return m_machine.homing.CheckHomePosition(unused, withY);
}

int CKeObj::GoProtectedPos()
{
    return m_machine.homing.GoProtectedPos();
}

int CKeObj::BackYZeroPos()
{
    return m_machine.homing.BackYZeroPos();
}

int CKeObj::MoveYToDestPos(int y)
{
    return m_machine.homing.MoveYToDestPos(y);
}

// Both serial send forms go to the link subsystem. This one takes the command as unsigned char,
// and RsTxCommand takes a char.
int CKeObj::RS485SendCmd(unsigned char command, const unsigned char* data)
{
    return m_machine.link.RS485SendCmd(command, data);
}

int CKeObj::RsTxCommand(char command, const unsigned char* data, int resetFirst)
{
    return m_machine.link.RsTxCommand(command, data, resetFirst);
}

int CKeObj::RsRequestMcuSendLastPacket()
{
    return m_machine.link.RsRequestMcuSendLastPacket();
}

int CKeObj::RsReciveDataPacket(unsigned char* out)
{
    return m_machine.link.RsReciveDataPacket(out);
}

int CKeObj::RS485RecvDataPacket(unsigned char* out)
{
    return m_machine.link.RS485RecvDataPacket(out);
}

int CKeObj::IsFiberConnected()
{
    return m_machine.link.IsFiberConnected();
}

// The inited query reads headGroups, while SetCardInitedResult below goes through link: the two
// use different subsystems.
int CKeObj::QueryIsSysInited()
{
    return m_machine.headGroups.QueryIsSysInited();
}

int CKeObj::SetCardInitedResult(int value)
{
    return m_machine.link.SetCardInitedResult(value);
}

void CKeObj::SetVeskaTcmLineState(int state)
{
    // Tile line state and tile transfer go to the tile subsystem.
    m_machine.tile.SetVeskaTcmLineState(state);
}

int CKeObj::PorcVeskaTcmTileTransfer(unsigned* out, int unused)
{
    return m_machine.tile.PorcVeskaTcmTileTransfer(out, unused);
}

// Returns a reference to the member, valid for as long as this CKeObj. Callers can then reach
// motion directly instead of through the forwarders.
CMotion& CKeObj::Motion()
{
    return m_machine.motion;
}

int CKeObj::SetChannalFireWidth()
{
    // Calls the static CHeadGroups::FireWidthSet instead of the headGroups member, so it uses no
    // state of this object.
    return CHeadGroups::FireWidthSet();
}
