/*
 * Hosts the head value grid and the head state grid in a dialog page, together with waveform and
 * ink-configuration controls. The owner fills m_HeadTable before the window is made. OnInitDialog
 * fills the lists, has LoadHeadData set up both grids from the current parameters, and sizes the
 * grids from the result. Grid edits only enable Apply. OnApply commits any open edit, applies a
 * changed ink selection, and writes the head table into the settings and the driver's block, then
 * asks the driver to send only the groups the grid flagged. Import and export copy ink files to
 * and from the ink folder.
 */
#include "app/machine/temperature_voltage_page.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/head_waveform.h"
#include "app/core/machine_ops.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/settings_file.h"
#include "app/core/start_state.h"
#include "app/formats/ink_files.h"
#include "app/formats/oem_info.h"
#include "platform/kernel/file_io.h"

namespace {

constexpr const char* kInkExt = ".ifg";
// Ink files are read whole into memory, up to 1 MiB, when copied.
constexpr size_t kInkFileLimit = 1 << 20;
// Boards with this head board id take their ink configuration from the OEM data, and the ink
// controls are disabled for them.
constexpr uint32_t kBoardIdFixedInk = 6;

// The copy fails unless the whole source reads successfully, and the target is written atomically,
// so a failed copy leaves no partial file.
bool CopyWholeFile(const std::string& from, const std::string& to)
{
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(from, kInkFileLimit, bytes) != ReadResult::Ok) return false;
    return WriteFileAtomic(to, bytes.data(), bytes.size());
}

} // namespace

BEGIN_MESSAGE_MAP(CTemperatureVoltagePage, CDialog)
ON_MESSAGE(WM_TVGRID_EDITED, OnGridEdited)
ON_MESSAGE(WM_HEAD_SELECTED, OnHeadSelected)
ON_BN_CLICKED(tvpage::kApply, OnApply)
ON_BN_CLICKED(tvpage::kReloadWave, OnReloadWaveform)
ON_BN_CLICKED(tvpage::kButton1140, OnButton1140)
ON_BN_CLICKED(tvpage::kImport, OnImport)
ON_BN_CLICKED(tvpage::kExport, OnExport)
ON_CBN_SELCHANGE(tvpage::kInkList, OnInkListChange)
ON_CBN_SELCHANGE(tvpage::kList1208, OnList1208Change)
ON_CBN_SELCHANGE(tvpage::kVoltSet, OnVoltSetChange)
END_MESSAGE_MAP()

CTemperatureVoltagePage::CTemperatureVoltagePage(const MachinePagesOwners& owners, CWnd* parent)
    : CDialog(kTemperatureVoltagePageTemplate, parent), m_settings(owners.settings), m_files(owners.files),
      m_startState(owners.startState), m_runSettings(owners.runSettings), m_machine(owners.machine),
      m_configSet(owners.configSet), m_inkCurves(owners.inkCurves), m_oem(owners.oem), m_profile(owners.profile),
      m_waveform(owners.waveform)
{
}

CTemperatureVoltagePage::~CTemperatureVoltagePage() = default;

void CTemperatureVoltagePage::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, int(tvpage::kInkList), m_InkList);
    DDX_Control(dx, int(tvpage::kGrid), m_Grid);
    DDX_Control(dx, int(tvpage::kStateGrid), m_StateGrid);
    DDX_Control(dx, int(tvpage::kList1208), m_List1208);
    DDX_Control(dx, int(tvpage::kVoltSet), m_VoltSetList);
    DDX_Text(dx, int(tvpage::kWaveName), m_strWaveName);
    DDX_CBIndex(dx, int(tvpage::kVoltSet), m_nVoltSet);
}

CString CTemperatureVoltagePage::WaveformName() const
{
    if (!m_startState.WaveformLoaded()) return "System Default";
    // The buffer is one byte longer than the field, so the name stays terminated even when the
    // field is full.
    char name[sizeof m_settings.Param().szWaveName + 1] = {};
    std::memcpy(name, m_settings.Param().szWaveName, sizeof m_settings.Param().szWaveName);
    return name[0] ? CString(name) : CString("Unname Configuration");
}

BOOL CTemperatureVoltagePage::OnInitDialog()
{
    m_hHand = ::LoadCursor(nullptr, IDC_HAND);
    m_hArrow = ::LoadCursor(nullptr, IDC_ARROW);
    // The base class runs the data exchange that attaches the combo boxes, so the lists are filled
    // only after this call.
    CDialog::OnInitDialog();
    CString text;
    for (UINT id : {tvpage::kStrVoltSet1, tvpage::kStrVoltSet2}) {
        text.LoadString(id);
        m_VoltSetList.AddString(text);
    }
    m_VoltSetList.SetCurSel(m_nVoltSet);
    text.LoadString(tvpage::kStr1140);
    SetDlgItemText(int(tvpage::kButton1140), text);
    m_Grid.SetHandCursor(m_hHand);
    // Grid editing needs only some access level; the waveform buttons need the service level set
    // at the end.
    m_Grid.SetAccess(m_bAnyLevel);

    // The ink configurations, the wanted one selected.
    const uint32_t boardId = m_machine.PrinterInfo()->dwHeadBoardId;
    const std::string wanted =
        boardId == kBoardIdFixedInk
            ? m_oem.GetString(kOemInkCfg)
            : std::string(m_profile.GetProfileString("PRINTER", "InkCfg", "Default").GetString());
    m_nInkSel = -1;
    // Entries with empty names are skipped. The first case-insensitive match becomes the
    // selection, and with no match the list has none and Export starts disabled.
    for (int i = 0; i < m_inkCurves.GetCount(); ++i) {
        std::string name;
        m_inkCurves.GetName(name, i);
        if (name.empty()) continue;
        const int at = m_InkList.AddString(name.c_str());
        if (m_nInkSel < 0 && strcasecmp(name.c_str(), wanted.c_str()) == 0) m_nInkSel = at;
    }
    m_InkList.SetCurSel(m_nInkSel);
    if (boardId == kBoardIdFixedInk) {
        m_InkList.EnableWindow(FALSE);
        GetDlgItem(int(tvpage::kImport))->EnableWindow(FALSE);
        GetDlgItem(int(tvpage::kExport))->EnableWindow(FALSE);
    }
    if (m_nInkSel < 0) GetDlgItem(int(tvpage::kExport))->EnableWindow(FALSE);
    EnableApply(m_bAnyLevel);

    // The grids are set up before layout because the fit size depends on the head count and row
    // count.
    LoadHeadData();

    // Layout: the grid at its fit size, cut to whole columns with a scroll bar when wider than the page; the
    // state grid below it.
    CRect page;
    GetClientRect(&page);
    const int pageWidth = m_nPageWidth > 0 ? m_nPageWidth : page.Width();
    CRect grid;
    m_Grid.GetWindowRect(&grid);
    ScreenToClient(&grid);
    CRect fit;
    m_Grid.GetFitRect(&fit);
    // For example, a 330-pixel limit cuts the grid to 4*80 = 320 pixels, whole columns only. The
    // 20 extra pixels of height make room for the horizontal scroll bar.
    const int limit = pageWidth - grid.left - 5;
    if (fit.Width() > limit) {
        const int width = std::max(limit / kTVCellWidth, 1) * kTVCellWidth;
        m_Grid.ModifyStyle(0, WS_HSCROLL);
        m_Grid.MoveWindow(grid.left, grid.top, width, fit.Height() + 20);
        m_Grid.ShowScrollBar(SB_HORZ, TRUE);
    } else {
        m_Grid.MoveWindow(grid.left, grid.top, fit.Width(), fit.Height());
        if (m_Grid.GetStyle() & WS_HSCROLL) m_Grid.ShowScrollBar(SB_HORZ, FALSE);
    }
    m_Grid.GetWindowRect(&grid);
    ScreenToClient(&grid);
    CRect state;
    m_StateGrid.GetRequiredSize(&state);
    state.OffsetRect(grid.left, grid.bottom + 20);
    CRect parentClient = page;
    if (CWnd* parent = GetParent()) parent->GetClientRect(&parentClient);
    // A state grid that would reach past the parent's bottom is shortened and widened by 16 pixels
    // for its vertical scroll bar.
    if (state.bottom + 32 > parentClient.bottom) {
        state.bottom = parentClient.bottom - 64;
        state.right += 16;
    }
    if (state.right >= pageWidth) state.right = pageWidth - state.left - 16;
    m_StateGrid.ModifyStyle(0, WS_VSCROLL);
    m_StateGrid.MoveWindow(state.left, state.top, state.right - state.left + 1, std::max(state.Height(), 1));

    m_strWaveName = WaveformName();
    SetDlgItemText(int(tvpage::kWaveName), m_strWaveName);
    // The waveform controls are shown and the ink controls hidden, so ink changes reach Apply only
    // through a list the user cannot see.
    for (UINT id : {tvpage::kHot1136, tvpage::kWaveName, tvpage::kReloadWave, tvpage::kButton1140})
        GetDlgItem(int(id))->ShowWindow(SW_SHOW);
    for (UINT id : {tvpage::kHot1162, tvpage::kInkList, tvpage::kImport, tvpage::kExport})
        GetDlgItem(int(id))->ShowWindow(SW_HIDE);
    SetAccessLevel(m_bServiceLevel);
    return TRUE;
}

void CTemperatureVoltagePage::LoadHeadData()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    m_Grid.SetChannelLimit(p.nChannelCount);
    m_StateGrid.SetChannelLimit(p.nChannelCount);
    const tag_PrintHeadOpt* record = m_configSet.GetCurHeadOpt();
    // The grid always begins on the first voltage set and points into m_HeadTable, which
    // StoreValues later fills.
    m_Grid.Setup(int(p.nHeadType), 0, &m_HeadTable, record);
    m_StateGrid.Setup(int(p.nHeadType), p.bHomeRight, m_machine.PrinterInfo(), record);
}

void CTemperatureVoltagePage::UpdateValues(BOOL save)
{
    // Saving commits a pending cell edit into the grid; otherwise the grid is only repainted.
    if (save)
        m_Grid.CommitEdit();
    else if (m_Grid.GetSafeHwnd())
        m_Grid.Invalidate();
}

void CTemperatureVoltagePage::SetAccessLevel(BOOL flag)
{
    if (!GetSafeHwnd()) return;
    GetDlgItem(int(tvpage::kReloadWave))->EnableWindow(flag);
    GetDlgItem(int(tvpage::kButton1140))->EnableWindow(flag);
    GetDlgItem(int(tvpage::kList1208))->ShowWindow(SW_HIDE);
}

void CTemperatureVoltagePage::ShowWaveformName(LPCTSTR text)
{
    m_strWaveName = text ? text : "";
    if (GetSafeHwnd()) SetDlgItemText(int(tvpage::kWaveName), m_strWaveName);
}

void CTemperatureVoltagePage::EnableApply(BOOL on)
{
    if (CWnd* apply = GetDlgItem(int(tvpage::kApply))) apply->EnableWindow(on);
}

LRESULT CTemperatureVoltagePage::OnGridEdited(WPARAM, LPARAM)
{
    EnableApply(TRUE);
    return 0;
}

void CTemperatureVoltagePage::OnList1208Change()
{
    EnableApply(TRUE);
}

// wParam 0 comes from the value grid and selects the matching board in the state grid; any other
// value comes from the state grid and selects a head here.
LRESULT CTemperatureVoltagePage::OnHeadSelected(WPARAM from, LPARAM which)
{
    if (from == 0)
        m_StateGrid.SelectBoard(int(which));
    else
        m_Grid.SelectHead(int(which));
    return 0;
}

void CTemperatureVoltagePage::OnVoltSetChange()
{
    m_Grid.SetVoltageSet(m_VoltSetList.GetCurSel() == 1 ? 1 : 0);
}

void CTemperatureVoltagePage::OnApply()
{
    // The open edit is committed first, so its value and changed flag count in this apply.
    m_Grid.CommitEdit();
    CMachineOps& ke = m_machine;
    const uint32_t boardId = ke.PrinterInfo()->dwHeadBoardId;
    const int sel = m_InkList.GetCurSel();
    // The ink is applied only when the selection differs from the last applied one, the board is
    // not fixed-ink, and something is selected.
    if (sel != m_nInkSel && boardId != kBoardIdFixedInk && sel >= 0) {
        m_nInkSel = sel;
        // The heads' state is read again at the status thread's next poll.
        m_machine.AskHeadRefresh();
        CString name;
        m_InkList.GetLBText(sel, name);
        m_profile.WriteProfileString("PRINTER", "InkCfg", name);
        tag_PRINT_PARAM p = m_settings.Param();
        // The ink file is read into a copy of the parameters. Only when the read succeeds are the
        // settings replaced and the curve copied into the driver's block before the driver is
        // told.
        if (m_inkCurves.ReadInkFile(name, reinterpret_cast<tag_InkCurveCfg*>(p.InkCurve), FALSE)) {
            m_settings.Take(p);
            std::memcpy(ke.DriverParameter()->InkCurve, m_settings.Param().InkCurve,
                        sizeof m_settings.Param().InkCurve);
            (void)ke.UpdateInkCurve();
        }
    }
    const BOOL volts = m_Grid.Changed(CTemperatureVoltageGrid::kVolt),
               temps = m_Grid.Changed(CTemperatureVoltageGrid::kTemp),
               pulses = m_Grid.Changed(CTemperatureVoltageGrid::kPulse);
    if (volts || temps || pulses) {
        // StoreValues clamps and writes m_HeadTable first. The table then goes into a copy of the
        // settings and into the driver's parameter block, so both match before any update is sent.
        m_Grid.StoreValues();
        {
            tag_PRINT_PARAM changed = m_settings.Param();
            WriteHeadTable(m_HeadTable, changed);
            m_settings.Take(changed);
        }
        WriteHeadTable(m_HeadTable, *ke.DriverParameter());
        // Each driver update runs only for a group that changed, and its flag is cleared
        // afterwards; the results of the calls are not checked.
        if (volts) {
            (void)ke.UpdateStdVoltage();
            m_machine.AskHeadRefresh();
            m_Grid.ClearChanged(CTemperatureVoltageGrid::kVolt);
        }
        if (temps) {
            (void)ke.UpdateHeadTemperature();
            m_Grid.ClearChanged(CTemperatureVoltageGrid::kTemp);
        }
        if (pulses) {
            (void)ke.SetChannelFireWidth();
            m_Grid.ClearChanged(CTemperatureVoltageGrid::kPulse);
        }
    }
    // Apply is disabled afterwards even when nothing was sent.
    EnableApply(FALSE);
}

void CTemperatureVoltagePage::OnReloadWaveform()
{
    // The controls' values are read into the members before the reload.
    UpdateData(TRUE);
    if (m_waveform.Load(m_files.HeadWaveformFile().c_str())) {
        ShowWaveformName(WaveformName());
        return;
    }
    (void)ShowMsgBoxID(m_runSettings, tvpage::kStrWaveBad, MB_OK | MB_ICONERROR);
}

void CTemperatureVoltagePage::OnImport()
{
    CString filter;
    filter.LoadString(tvpage::kStrInkFilter);
    CFileDialog dlg(TRUE, "*.ifg", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, this);
    if (dlg.DoModal() != IDOK) return;
    const CString path = dlg.GetPathName();
    // The file is validated before anything is copied. A title already known to the ink manager is
    // refused, so an existing configuration is never overwritten.
    if (!m_inkCurves.ReadInkFile(path, nullptr, TRUE)) {
        (void)ShowMsgBoxID(m_runSettings, tvpage::kStrInkBad, MB_OK | MB_ICONERROR);
        return;
    }
    const CString title = dlg.GetFileTitle();
    if (m_inkCurves.IsNameExist(title)) {
        (void)ShowMsgBoxID(m_runSettings, tvpage::kStrInkExists, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::string target = m_inkCurves.Folder() + title.GetString() + kInkExt;
    if (!CopyWholeFile(path.GetString(), target)) {
        (void)ShowMsgBoxID(m_runSettings, tvpage::kStrInkBad, MB_OK | MB_ICONERROR);
        return;
    }
    // Rescanning lets the manager know the new file; the list only gets the title appended.
    m_inkCurves.ScanFolder(m_inkCurves.Folder());
    m_InkList.AddString(title);
}

void CTemperatureVoltagePage::OnExport()
{
    const int sel = m_InkList.GetCurSel();
    if (sel < 0) return;
    CString name;
    m_InkList.GetLBText(sel, name);
    CString filter;
    filter.LoadString(tvpage::kStrInkFilter);
    CFileDialog dlg(FALSE, "*.ifg", name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    if (dlg.DoModal() != IDOK) return;
    const std::string chosen = dlg.GetPathName().GetString();
    // Exporting onto the ink's own file in the ink folder is refused, compared without regard to
    // case as paths are here.
    const std::string own = m_inkCurves.Folder() + dlg.GetFileTitle().GetString() + kInkExt;
    if (strcasecmp(chosen.c_str(), own.c_str()) == 0) {
        (void)ShowMsgBoxID(m_runSettings, tvpage::kStrExportOwn, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string source;
    m_inkCurves.GetFilePath(source, name);
    (void)CopyWholeFile(source, chosen);
}

void CTemperatureVoltagePage::OnInkListChange()
{
    CWnd* exportButton = GetDlgItem(int(tvpage::kExport));
    // Export may have been disabled at start when no name matched; any selection enables it again.
    if (exportButton && !exportButton->IsWindowEnabled() && m_InkList.GetCurSel() >= 0)
        exportButton->EnableWindow(TRUE);
    EnableApply(TRUE);
}
