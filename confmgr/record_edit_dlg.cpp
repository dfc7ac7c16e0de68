// The record editor and its head move.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "confmgr/internal/calib_images.h"
#include "confmgr/internal/calib_images_dlg.h"
#include "confmgr/internal/fixed_text.h"
#include "confmgr/internal/hollin.h"
#include "confmgr/internal/preview_dlg.h"
#include "confmgr/internal/quick_layout_dlg.h"
#include "confmgr/internal/record_edit_dlg.h"

namespace {

// Rows 0..23 of the three id tables must stay aligned with dwPassRow and szPassComment of the same
// row.
const UINT kRowCheckIds[24] = {1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013,
                               1014, 1015, 1016, 1017, 1089, 1091, 1092, 1093, 1094, 1095, 1096, 1097};
const UINT kRowPassIds[24] = {1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029,
                              1030, 1031, 1032, 1033, 1099, 1100, 1101, 1102, 1103, 1104, 1105, 1106};
const UINT kRowCommentIds[24] = {1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045,
                                 1046, 1047, 1048, 1049, 1108, 1109, 1110, 1111, 1112, 1113, 1114, 1116};

} // namespace

// These defaults fill a colour slot whose name is empty when the editor opens; slots 12..15 get an
// empty name and colour 0.
const DefaultColourSlot kDefaultColourSlots[16] = {{"C", 0xEFAE00},  {"M", 0x8C00EC},  {"Y", 0xF2FF},   {"K", 0},
                                                   {"LC", 0xF6CF6D}, {"LM", 0xC19AF4}, {"W", 0xFFFFFF}, {"R", 0xC0C0C0},
                                                   {"W1", 0},        {"W2", 0},        {"W3", 0},       {"W4", 0},
                                                   {"", 0},          {"", 0},          {"", 0},         {"", 0}};

// ---------------------------------------------------------------------------------------------------------------
// Record editor

BEGIN_MESSAGE_MAP(CRecordEditDlg, CDialog)
ON_BN_CLICKED(1079, OnQuickSet)
ON_BN_CLICKED(1078, OnPreview)
ON_BN_CLICKED(1080, OnGenCalibration)
ON_EN_CHANGE(1054, OnColoursOrGroupsChange)
ON_EN_CHANGE(1053, OnColoursOrGroupsChange)
ON_EN_CHANGE(1052, OnSplitChange)
ON_EN_CHANGE(1090, OnSpotChange)
ON_NOTIFY(TCN_SELCHANGE, 1062, OnChartPageChange)
END_MESSAGE_MAP()

CRecordEditDlg::CRecordEditDlg() : CDialog(IDD_PHEDIT) {}

// Copies the record into the dialog members without needing a window. OnQuickSet calls it again to
// pick up the record after a layout.
void CRecordEditDlg::Load(tag_PrintHeadOpt* r)
{
    m_pRecord = r;
    m_nColours = int(r->nColours);
    m_nGroups = int(r->nGroups);
    m_nJets = int(r->nJetsPerGroup);
    m_nSplit = int(r->nSplitCount);
    m_nDataLines = int(r->nDataLines);
    m_nDataLineOffset = int(r->nDataLineOffset);
    m_fHeadDpi = r->fHeadDpi;
    m_nJetRate = r->nJetRate;
    m_fSpotCount = float(r->nSpotColours);
    m_nCombType = 0;
    m_nChartPage = 0;
    for (int row = 0; row < 24; ++row) {
        m_bRowEnabled[row] = r->dwPassRow[row] & 1;
        UINT passes = (r->dwPassRow[row] >> 8) & 0xFF;
        // Bit 0 of a pass row is its enabled flag and bits 8..15 its pass count. A count of 0
        // shows as the row number plus one, so row 3 shows 4, and Store then writes that shown
        // count back.
        m_nRowPasses[row] = passes ? passes : UINT(row + 1);
        m_strRowComment[row] = FieldText(r->szPassComment[row], 15).c_str();
    }
}

// A failed DDV check makes UpdateData(TRUE) return FALSE, which stops Store, OnPreview and
// OnGenCalibration. Jets, DPI, jet rate and spot count have no range check here.
void CRecordEditDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, 1054, m_nColours);
    DDV_MinMaxInt(dx, m_nColours, 1, 16);
    DDX_Text(dx, 1053, m_nGroups);
    DDV_MinMaxInt(dx, m_nGroups, 1, 8);
    DDX_Text(dx, 1051, m_nJets);
    DDX_Text(dx, 1052, m_nSplit);
    DDV_MinMaxInt(dx, m_nSplit, 1, 16);
    DDX_Text(dx, 1056, m_nDataLines);
    DDV_MinMaxInt(dx, m_nDataLines, 1, 4096);
    DDX_Text(dx, 1057, m_nDataLineOffset);
    DDV_MinMaxInt(dx, m_nDataLineOffset, 0, 4096);
    DDX_Text(dx, 1001, m_fHeadDpi);
    DDX_Text(dx, 1115, m_nJetRate);
    DDX_Text(dx, 1090, m_fSpotCount);
    DDX_CBIndex(dx, 1064, m_nCombType);
    for (int row = 0; row < 24; ++row) {
        DDX_Check(dx, int(kRowCheckIds[row]), m_bRowEnabled[row]);
        DDX_Text(dx, int(kRowPassIds[row]), m_nRowPasses[row]);
        DDX_Text(dx, int(kRowCommentIds[row]), m_strRowComment[row]);
    }
}

BOOL CRecordEditDlg::OnInitDialog()
{
    auto* comb = static_cast<CComboBox*>(GetDlgItem(1064));
    // The combo and tab items are added before the base OnInitDialog, so its exchange can select
    // them.
    comb->AddString("交叉组合");
    comb->AddString("并排组合");
    auto* pages = static_cast<CTabCtrl*>(GetDlgItem(1062));
    pages->InsertItem(0, "标准颜色偏移");
    pages->InsertItem(1, "通道选项");
    if (m_pRecord)
        for (int slot = 0; slot < 16; ++slot)
            if (m_pRecord->szColourName[slot][0] == 0) {
                // Default names and colours are written straight into the record, not through
                // Store.
                CutInto(m_pRecord->szColourName[slot], 16, kDefaultColourSlots[slot].name, 15);
                m_pRecord->dwColourRGB[slot] = kDefaultColourSlots[slot].colour;
                m_pRecord->ColourKind[slot] = 1;
            }
    const BOOL result = CDialog::OnInitDialog();
    // The chart is attached after the base call's data exchange. EN_CHANGE handlers arriving
    // earlier see no chart window and return.
    m_chart.SubclassDlgItem(kChartId, this);
    m_chart.SetRecord(m_pRecord);
    m_chart.SetProgramFolder(m_strProgramFolder);
    m_chart.SetHomeRight(m_bHomeRight);
    // The spot count is clamped to 0..16 and truncated, so 2.7 shows 2.
    m_chart.SetSpotColourCount(int(std::clamp(m_fSpotCount, 0.0f, 16.0f)));
    BuildChart();
    return result;
}

void CRecordEditDlg::BuildChart()
{
    // For example, a 4-channel type with 2 splits gives 2 channels per split. With splits at 0 the
    // whole head is passed.
    const int perHead = HeadTypeChannels(HeadType());
    m_chart.SetChannelsPerHead(perHead, m_nSplit > 0 ? perHead / m_nSplit : perHead);
    // Must follow each change of colours, groups or splits, so the chart matches the counts.
    m_chart.Setup(m_nColours, m_nGroups, m_nSplit);
}

namespace {

// The whole number an edit holds now, when it lies within lo..hi.
bool ReadCount(CWnd* dlg, int id, int lo, int hi, int& value)
{
    CString text;
    dlg->GetDlgItemText(id, text);
    char* end = nullptr;
    const long v = std::strtol(text.GetString(), &end, 10);
    // Text with no leading digits leaves end at the start and is rejected, as is any value out of
    // range. Trailing text is accepted, so "12x" reads as 12. On rejection value keeps its last
    // accepted number.
    if (end == text.GetString() || v < lo || v > hi) return false;
    value = int(v);
    return true;
}

} // namespace

void CRecordEditDlg::OnColoursOrGroupsChange()
{
    // Ignores notifications that arrive before the chart is attached.
    if (!m_chart.GetSafeHwnd()) return;
    // Only counts the chart can show are taken while the operator types; the store checks them all.
    ReadCount(this, 1054, 1, 16, m_nColours);
    ReadCount(this, 1053, 1, 8, m_nGroups);
    BuildChart();
}

void CRecordEditDlg::OnSplitChange()
{
    if (!m_chart.GetSafeHwnd()) return;
    // Only split counts 1..16 reach the chart; other text leaves the previous count shown.
    ReadCount(this, 1052, 1, 16, m_nSplit);
    BuildChart();
}

void CRecordEditDlg::OnSpotChange()
{
    if (!m_chart.GetSafeHwnd()) return;
    CString text;
    GetDlgItemText(1090, text);
    // Text that is not a number reads as 0. A NaN or a value outside 0..16 fails both comparisons
    // and shows 0 spot colours.
    const float spot = std::strtof(text.GetString(), nullptr);
    m_chart.SetSpotColourCount(spot >= 0.0f && spot <= 16.0f ? int(spot) : 0);
}

void CRecordEditDlg::OnChartPageChange(NMHDR*, LRESULT*)
{
    // The chart is committed before it switches page; any selection other than 1 counts as page 0.
    m_chart.Commit();
    m_nChartPage = static_cast<CTabCtrl*>(GetDlgItem(1062))->GetCurSel() == 1 ? 1 : 0;
    m_chart.SetChannelPage(m_nChartPage);
}

// Returns 1 once the record holds the members, and 0 with no record or a failed validation.
// Without a window, the members from Load are written back without an exchange.
int CRecordEditDlg::Store()
{
    if (!m_pRecord) return 0;
    if (m_hWnd && !UpdateData(TRUE)) return 0;
    tag_PrintHeadOpt& r = *m_pRecord;
    r.nColours = uint32_t(m_nColours);
    r.nGroups = uint32_t(m_nGroups);
    r.nJetsPerGroup = uint32_t(m_nJets);
    r.nSplitCount = uint32_t(m_nSplit);
    r.nDataLines = uint32_t(m_nDataLines);
    r.nDataLineOffset = uint32_t(m_nDataLineOffset);
    r.fHeadDpi = m_fHeadDpi;
    r.nJetRate = m_nJetRate;
    // Truncated toward zero; a count below zero or beyond the word is no count.
    r.nSpotColours = (m_fSpotCount >= 0 && m_fSpotCount < 4294967296.0f) ? uint32_t(m_fSpotCount) : 0;
    r.nCombType = 0;
    for (int row = 0; row < 24; ++row) {
        // Only bits 0 and 8..15 are rebuilt. A pass count of 300 is masked to 44, and any other
        // bits of the row are cleared.
        r.dwPassRow[row] = ((m_nRowPasses[row] & 0xFF) << 8) | (m_bRowEnabled[row] ? 1u : 0u);
        CutInto(r.szPassComment[row], 16, std::string(m_strRowComment[row]), 15);
    }
    // The chart commits after the record's own fields are written.
    m_chart.Commit();
    return 1;
}

void CRecordEditDlg::OnQuickSet()
{
    // The editor's values are stored first, so the layout starts from what is shown; a failed
    // store leaves everything as it was.
    if (!Store()) return;
    const int type = HeadType();
    CQuickLayoutDlg dlg;
    // For example, Ricoh-G5 with splits at 0 proposes 2 colours a head.
    dlg.m_nPerHead = DefaultColoursPerHead(type, *m_pRecord);
    for (int c = 0; c < std::clamp(int(m_pRecord->nColours), 0, 16); ++c)
        dlg.m_names.push_back(FieldText(m_pRecord->szColourName[c], 16));
    if (dlg.DoModal() != IDOK) return;
    QuickLayoutInput in;
    in.coloursPerHead = dlg.m_nPerHead;
    in.groupDistanceMm = dlg.m_fGroupDistance;
    in.headSpacingMm = dlg.m_fHeadSpacing;
    in.overlapNozzles = dlg.m_nOverlap;
    in.reversedY = dlg.m_bReversed != 0;
    in.crossedGroups = dlg.m_bCrossed != 0;
    for (int i = 0; i < 12; ++i)
        in.colourOrder[i] = dlg.m_nOrder[i] < 0 ? i : dlg.m_nOrder[i];
    // Only radio index 1 reverses the group order; any other index, including none, means 0.
    in.groupOrder = dlg.m_nGroupOrder == 1 ? 1 : 0;
    in.homeRight = m_bHomeRight != 0;
    // A refusal leaves the record as it was and only shows a warning.
    switch (QuickLayout(*m_pRecord, type, in)) {
    case QuickLayoutResult::Ok:
        break;
    case QuickLayoutResult::TooManySplits:
        AfxMessageBox(kMsgTooManySplits, MB_ICONWARNING);
        return;
    case QuickLayoutResult::UnknownHeadType:
        AfxMessageBox("未知的喷头类型", MB_ICONWARNING);
        return;
    }
    // Load and UpdateData(FALSE) bring the new split count and layout back into the controls
    // before the chart is rebuilt.
    Load(m_pRecord);
    UpdateData(FALSE);
    BuildChart();
    m_bLaidOut = 1;
}

void CRecordEditDlg::OnPreview()
{
    // A failed validation stops the preview.
    if (!UpdateData(TRUE)) return;
    m_chart.Commit();
    CPreviewDlg dlg(m_pRecord, m_bHomeRight != 0);
    dlg.DoModal();
}

void CRecordEditDlg::OnGenCalibration()
{
    if (!UpdateData(TRUE)) return;
    CCalibImagesDlg dlg(this);
    dlg.m_strProgramFolder = m_strProgramFolder;
    // For example, 6 colours give colour index 2, and 3 or fewer give 0. Groups map to groups - 1,
    // so 2 groups give index 1.
    dlg.m_nColourIndex = m_nColours > 3 ? m_nColours - 4 : 0;
    dlg.m_nGroupIndex = m_nGroups - 1;
    dlg.m_nHeadType = m_nHeadType;
    dlg.m_fHeadDpi = m_fHeadDpi;
    dlg.m_fCalibDpi = m_fCalibDpi;
    dlg.m_fEncoderDpi = m_fEncoderDpi;
    dlg.DoModal();
}

void CRecordEditDlg::MoveHead(int entry)
{
    // The entry number is passed to the chart unchanged.
    m_chart.MoveHead(entry);
}
