#pragma once
// CTileConveyorDlg: the tile-conveyor settings of the tile-printing machines: the seven conveyor values of the
// parameter block, and the conveyor's three outputs switched by hand while no job prints. The print options page
// opens it, fills it and takes the values back; when the dialog took the tile line over, the opener switches the
// outputs off again afterwards.
#include <cstdint>

#include "platform/ui/dialog.h"

class CMachineOps;
class CPrintRoad;
struct tag_PRINT_PARAM;

enum : UINT {
    kTcmTemplate = 349,
    kTcmClamp = 1235,
    kTcmClamp2 = 1240,
    kTcmCycles = 1236,
    kTcmRelease = 1237,
    kTcmValue = 1238,
    kTcmTransfer = 1239,
    kTcmOption = 1115,
    kTcmSwitch1 = 1112, // switches 1, 2 and 4: 1112..1114
};

class CTileConveyorDlg : public CDialog
{
  public:
    // The road says whether a job prints and takes the tile line over; the machine switches the outputs.
    CTileConveyorDlg(CPrintRoad& road, CMachineOps& machine, CWnd* parent = nullptr);

    // The seven values from and back into a parameter block.
    void TakeValues(const tag_PRINT_PARAM& p);
    void GiveValues(tag_PRINT_PARAM& p) const;
    // The switch word of the three check boxes.
    unsigned SwitchWord() const;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSwitch();
    DECLARE_MESSAGE_MAP()

    float m_fClamp = 1.0f, m_fClamp2 = 1.0f;
    UINT m_nCycles = 1;
    float m_fRelease = 10.0f, m_fValue = 10.0f, m_fTransfer = 10.0f;
    int m_bOption = 0;
    int m_bSwitch[3] = {};
    // Set when the dialog took the tile line over (no job was printing when it opened).
    BOOL m_bLineTaken = FALSE;

  private:
    CPrintRoad& m_road;
    CMachineOps& m_machine;
};
