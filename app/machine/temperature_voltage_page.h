#pragma once
// CTemperatureVoltagePage: the head temperature and voltage page, the first tab of the maintenance view. The grid of
// the heads' drive voltages, temperature set points and pulse widths over the head state grid of the boards; apply
// writes the head table into the application's and the driver's parameter blocks and has the driver send what
// changed to the head drivers; the waveform file reloaded; the ink configurations (a hidden list) applied,
// imported and exported.
//
// The maintenance view makes it as a child of its own (Create(kTemperatureVoltagePageTemplate, view)), with the head
// table copy filled from the application's block (ReadHeadTable) and the access flags set, and calls SetAccessLevel
// when the level changes.
#include "app/machine/head_state_grid.h"
#include "app/machine/head_tables.h"
#include "app/machine/machine_pages_owners.h"
#include "app/machine/temperature_voltage_grid.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CHeadWaveform;
class CSettingsFile;

constexpr UINT kTemperatureVoltagePageTemplate = 187;
namespace tvpage {
constexpr UINT kGrid = 1188, kStateGrid = 1094;
constexpr UINT kHot1149 = 1149, kHot1162 = 1162, kHot1136 = 1136;
constexpr UINT kButton1191 = 1191, kImport = 1146, kExport = 1147, kApply = 1187, kButton1140 = 1140,
               kReloadWave = 1141;
constexpr UINT kVoltSet = 1207, kInkList = 1206, kList1208 = 1208;
constexpr UINT kWaveName = 1135;
// Texts: the button without an action, the ink file filter, the messages.
constexpr UINT kStr1140 = 102, kStrInkFilter = 51583, kStrExportOwn = 51584, kStrInkExists = 51588, kStrInkBad = 51590,
               kStrWaveBad = 51760, kStrVoltSet1 = 52805, kStrVoltSet2 = 52806;
} // namespace tvpage

class CTemperatureVoltagePage : public CDialog
{
  public:
    explicit CTemperatureVoltagePage(const MachinePagesOwners& owners, CWnd* parent = nullptr);
    ~CTemperatureVoltagePage() override;

    void LoadHeadData();
    void UpdateValues(BOOL save);
    void SetAccessLevel(BOOL flag);
    void ShowWaveformName(LPCTSTR text);
    // The flags the maintenance view hands its pages: any access level, service level (2 and above). Set
    // before the window is made; SetAccessLevel follows a change after.
    void SetAccessFlags(BOOL anyLevel, BOOL serviceLevel)
    {
        m_bAnyLevel = anyLevel;
        m_bServiceLevel = serviceLevel;
    }

    tag_TVHeadTable m_HeadTable{}; // the page's copy of the head table
    int m_nPageWidth = 0;          // set by the maintenance view; 0: the parent's client width
    CTemperatureVoltageGrid m_Grid;
    CHeadStateGrid m_StateGrid;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnGridEdited(WPARAM, LPARAM);
    LRESULT OnHeadSelected(WPARAM from, LPARAM which);
    void OnApply();
    void OnReloadWaveform();
    void OnButton1140() {}
    void OnImport();
    void OnExport();
    void OnInkListChange();
    void OnList1208Change();
    void OnVoltSetChange();
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

  private:
    void EnableApply(BOOL on);
    CString WaveformName() const;

    CPrinterSettings& m_settings;
    const CProgramFiles& m_files;
    const CStartState& m_startState;
    const CRunSettings& m_runSettings;
    CMachineOps& m_machine;
    CConfigSet& m_configSet;
    CInkCurveFileMan& m_inkCurves;
    const COemInfoVector& m_oem;
    CSettingsFile& m_profile;
    CHeadWaveform& m_waveform;
    BOOL m_bAnyLevel = FALSE, m_bServiceLevel = FALSE;
    int m_nInkSel = -1;
    int m_nVoltSet = 0;
    CString m_strWaveName;
    HCURSOR m_hHand = nullptr, m_hArrow = nullptr;
    CComboBox m_InkList, m_VoltSetList, m_List1208;
};
