// The machine: the operations of the machine control's own pass the call on to CKeObj; the subsystems are handed
// out as the interfaces they implement.
#include "jobdriver/kestrin_machine.h"

#include "jobdriver/internal/keobj.h"

#include "jobdriver/machine/internal/machine.h"

int CKeObj::CheckMaterial(int* edges, int count, int distance)
{
    // These CKeObj media operations pass straight to the media subsystem held in m_machine.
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

CMotion& CKeObj::MachineMotion()
{
    // Gives out the concrete CMotion, whereas Motion() below gives callers only its IKeMotion
    // interface.
    return m_machine.motion;
}

// ---- The operations of the machine control's own.
int CKeMachineOps::ConnectDevice(HWND window, int unused, const char* programFolder)
{
    // Each operation of the machine control's own forwards to m_ke, the CKeObj bound at
    // construction; CKeMachineOps holds no state of its own.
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

int CKeMachineOps::SetMachineParameter(int keepMotion)
{
    return m_ke.SetMachineParameter(keepMotion);
}

int CKeMachineOps::GenerateRegValReport(std::string& out)
{
    return m_ke.GenerateRegValReport(out);
}

IKeHoming& CKeMachineOps::Homing()
{
    // Each subsystem accessor returns a member of m_ke.Machine() as the interface it implements,
    // so callers reach only the operations declared in kestrin_subsystems.h.
    return m_ke.Machine().homing;
}

IKeCapping& CKeMachineOps::Capping()
{
    return m_ke.Machine().capping;
}

IKeMotion& CKeMachineOps::Motion()
{
    return m_ke.Machine().motion;
}

IKeManualMotion& CKeMachineOps::ManualMotion()
{
    return m_ke.Machine().manual;
}

IKeMedia& CKeMachineOps::Media()
{
    return m_ke.Machine().media;
}

IKeHeadDrive& CKeMachineOps::HeadDrive()
{
    return m_ke.Machine().headDrive;
}

IKeInk& CKeMachineOps::Ink()
{
    return m_ke.Machine().ink;
}

IKeCleaning& CKeMachineOps::Cleaning()
{
    return m_ke.Machine().cleaning;
}

IKeLink& CKeMachineOps::Link()
{
    return m_ke.Machine().link;
}

IKeTileLine& CKeMachineOps::TileLine()
{
    return m_ke.Machine().tile;
}

int CKeMachineOps::SetChannalFireWidth()
{
    // A static call: it does not go through m_ke and returns whatever CHeadGroups::FireWidthSet
    // returns.
    return CHeadGroups::FireWidthSet();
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
    // Declared const yet returns a non-const context: m_ke is a reference, so the object's
    // constness does not reach the machine control behind it.
    return m_ke.Context();
}
