/*
 * Implements the head height page. Each field is described once in kHeightFields by control, block
 * member and whether it is a length. LoadSettings, DoDataExchange and Apply all walk that table,
 * so a field's index in m_fValue is its row there. The status display calls ShowModuleState, which
 * keeps the detector mode that OnDetector reads. OnThickness turns the module's trigger count into
 * a media thickness using the applied block's counts per millimetre.
 */
#include "app/machine/head_height_page.h"

#include "app/controls/wait_dlg.h"
#include "app/core/machine_ops.h"
#include "app/core/media_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/run_settings.h"
#include "common/print_param.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "platform/ui/resource.h"

namespace {

// A field of the page: its control, its place in the block, and whether it is a length (shown in the UI unit) or
// a count per millimetre (shown as it is).
struct HeightField
{
    UINT id;
    // Pointer to the float in tag_PRINT_PARAM that this field reads and writes.
    float tag_PRINT_PARAM::*member;
    bool length;
};
const HeightField kHeightFields[CHeadHeightPage::kFieldCount] = {
    {1119, &tag_PRINT_PARAM::fPrintGapMm, true},
    {kHpRefHeight, &tag_PRINT_PARAM::fRefHeightMm, true},
    {kHpMediaThickness, &tag_PRINT_PARAM::fMediaThicknessMm, true},
    {kHpCounts0, &tag_PRINT_PARAM::fHeightCountsPerMm, false},
    {kHpJogDistance, &tag_PRINT_PARAM::fHeightJogMm, true},
    {kHpJogSpeed, &tag_PRINT_PARAM::fHeightSpeed, true},
    {kHpDetectorOffset, &tag_PRINT_PARAM::fDetectorOffsetMm, true},
    {kHpCounts1, &tag_PRINT_PARAM::fHeightCountsPerMm1, false},
    {1139, &tag_PRINT_PARAM::fDetectorXOffsetMm, true},
    {1144, &tag_PRINT_PARAM::fDetectorYOffsetMm, true},
};
// The check boxes, in the order of m_nCheck.
enum { kCheckOption24, kCheckDirection1, kCheckHeightInit, kCheckRunToEnd };
// Indexed by the enum above, so kCheckRunToEnd picks kHpRunToEnd.
constexpr UINT kHeightCheckIds[CHeadHeightPage::kCheckCount] = {1100, kHpDirection1, 1135, kHpRunToEnd};
// The state boxes and the module bit each shows (red when set).
constexpr UINT kHeightBoxIds[3] = {1129, 1128, 1132};
// Box i shows bit i.
constexpr uint32_t kHeightBoxBits[3] = {height_state::kSensor80, height_state::kSensor20, height_state::kSensor40};
// The module's position count at its zero.
constexpr int kHeightZero = 32768;
// The driver's axis code of the carriage height in a manual move and in its stop.
constexpr unsigned kHeightMoveAxis = 2, kHeightStopAxis = 0;

} // namespace

BEGIN_MESSAGE_MAP(CHeadHeightPage, CQVDialogEx)
ON_MESSAGE(WM_STABUTTON, OnHoldButton)
ON_BN_CLICKED(kHpApply, OnApply)
ON_BN_CLICKED(kHpResetHeight, OnResetHeight)
ON_BN_CLICKED(kHpLifter, OnLifter)
ON_BN_CLICKED(kHpDetector, OnDetector)
ON_BN_CLICKED(kHpThickness, OnThickness)
END_MESSAGE_MAP()

CHeadHeightPage::CHeadHeightPage(const MachinePagesOwners& owners, CWnd* parent)
    : CQVDialogEx(kHeightPageTemplate, parent), m_settings(owners.settings), m_runSettings(owners.runSettings),
      m_machine(owners.machine), m_road(owners.road), m_media(owners.media)
{
    // These starting values hold only until LoadSettings, which fills all ten fields.
    m_fValue[FieldIndex(1139)] = 100.0f;
    m_fValue[FieldIndex(1144)] = 100.0f;
    m_fValue[FieldIndex(kHpDetectorOffset)] = 1.0f;
    m_fValue[FieldIndex(kHpCounts1)] = 1.0f;
}

BOOL CHeadHeightPage::Create(CWnd* parent)
{
    return CDialog::Create(kHeightPageTemplate, parent);
}

int CHeadHeightPage::FieldIndex(UINT control) const
{
    // Linear search; -1 when control is not in the table. Callers index m_fValue with the result
    // directly, so only table ids may be passed.
    for (int i = 0; i < kFieldCount; ++i)
        if (kHeightFields[i].id == control) return i;
    return -1;
}

void CHeadHeightPage::LoadSettings(const tag_PRINT_PARAM& block)
{
    for (int i = 0; i < kFieldCount; ++i) {
        const float v = block.*kHeightFields[i].member;
        // Lengths go from millimetres into the current unit; the counts per millimetre are copied
        // unchanged.
        m_fValue[i] = kHeightFields[i].length ? MmToUnit(v, m_nUnit) : v;
    }
    m_nCheck[kCheckOption24] = (block.dwPrintOptions & print_opt::kHeightPageCheck) ? 1 : 0;
    m_nCheck[kCheckDirection1] = (block.dwMotionFlags & motion_flag::kHeightCountsDoubled) ? 1 : 0;
    // The run-to-end check has no bit in the block and keeps whatever it had.
    m_nCheck[kCheckHeightInit] = (block.dwMotionFlags & motion_flag::kHeightInitBit16) ? 1 : 0;
    if (m_hWnd) UpdateData(FALSE);
}

void CHeadHeightPage::SetUiUnit(int unit, const char* text)
{
    SetUiUnitTxt(text);
    // The unit is set before the reload because LoadSettings converts with m_nUnit. Values typed
    // but not applied are replaced.
    m_nUnit = unit;
    LoadSettings(m_settings.Param());
}

void CHeadHeightPage::SetMediaThickness(float mm)
{
    const int i = FieldIndex(kHpMediaThickness);
    m_fValue[i] = MmToUnit(mm, m_nUnit);
    if (!m_hWnd) return;
    // A local exchange writes only this control, so typed values in the other fields stay.
    CDataExchange dx(this, FALSE);
    DDX_Text(&dx, int(kHpMediaThickness), m_fValue[i]);
}

void CHeadHeightPage::SetModeText(int mode)
{
    m_nMode = mode;
    CString text;
    text.LoadString(mode == 1 ? kHpMode1Text : kHpMode0Text);
    if (m_hWnd) SetDlgItemText(int(kHpDetector), text);
}

void CHeadHeightPage::DoDataExchange(CDataExchange* dx)
{
    CQVDialogEx::DoDataExchange(dx);
    for (int i = 0; i < kFieldCount; ++i)
        DDX_Text(dx, int(kHeightFields[i].id), m_fValue[i]);
    for (int i = 0; i < kCheckCount; ++i)
        DDX_Check(dx, int(kHeightCheckIds[i]), m_nCheck[i]);
}

BOOL CHeadHeightPage::OnInitDialog()
{
    // The unit and fields are filled before the base initialisation so its data exchange shows
    // them.
    m_nUnit = int(m_runSettings.UiUnit());
    EnableClsBtn(FALSE);
    EnableMoveWnd(FALSE);
    EableAllSubWnd(FALSE);
    SetUiUnitTxt(UiUnitText(m_nUnit));
    (void)m_bmp.LoadBitmap(kHeightPagePicture);
    LoadSettings(m_settings.Param());
    m_pInfo = m_machine.PrinterInfo();
    CQVDialogEx::OnInitDialog();
    // Button 0 raises and button 1 lowers; OnHoldButton takes these ids as its wparam.
    if (m_btn[0].SubclassDlgItem(int(kHpUp), this)) m_btn[0].SetIconAndId(CResourceChain::Get().LoadIcon(kHpUpIcon), 0);
    if (m_btn[1].SubclassDlgItem(int(kHpDown), this))
        m_btn[1].SetIconAndId(CResourceChain::Get().LoadIcon(kHpDownIcon), 1);
    for (int i = 0; i < 3; ++i)
        (void)m_box[i].SubclassDlgItem(int(kHeightBoxIds[i]), this);
    if (CStatic* picture = dynamic_cast<CStatic*>(GetDlgItem(int(kHeightPagePicture)))) (void)picture->SetBitmap(m_bmp);
    const uint32_t level = m_runSettings.AccessLevel();
    // Level 1 gives flag1 and level 2 or more gives flag2. Level 0 leaves only the media thickness
    // enabled.
    SetAccessLevel(level == 1, level >= 2);
    CString note;
    note.LoadString(kHpNoteText);
    SetDlgItemText(int(kHpNote), note);
    m_nLastPos = 0;
    return TRUE;
}

void CHeadHeightPage::SetAccessLevel(BOOL flag1, BOOL flag2)
{
    if (!m_hWnd) return;
    // The option check 1100 is enabled only by flag1, so at level 2 it is greyed while the counts
    // and direction controls are enabled.
    const BOOL either = flag1 || flag2;
    const struct
    {
        UINT id;
        BOOL on;
    } rules[] = {{kHpRefHeight, either},    {kHpJogSpeed, either}, {kHpDetectorOffset, either},
                 {kHpMediaThickness, TRUE}, {1100, flag1},         {kHpJogDistance, flag2},
                 {kHpCounts0, flag2},       {1135, flag2},         {kHpCounts1, flag2},
                 {kHpDirection1, flag2}};
    for (const auto& r : rules)
        if (CWnd* c = GetDlgItem(int(r.id))) c->EnableWindow(r.on);
}

LRESULT CHeadHeightPage::OnHoldButton(WPARAM id, LPARAM event)
{
    if (id > 1) return 0;
    // Any event other than a release starts a move. Up gives direction 1 and down gives direction
    // 0.
    if (event != kStaReleased) {
        m_bJog = TRUE;
        // The member value from the last exchange is used, not the text now in the field.
        float distance = m_fValue[FieldIndex(kHpJogDistance)];
        if (IsDlgButtonChecked(int(kHpRunToEnd))) {
            // With run to end, the fields are read fresh and the detector offset field becomes the
            // distance.
            if (!UpdateData(TRUE)) return 0;
            distance = m_fValue[FieldIndex(kHpDetectorOffset)];
        }
        const int speed = int(m_fValue[FieldIndex(kHpJogSpeed)]);
        (void)m_machine.ManualMove(kHeightMoveAxis, id == 0 ? 1 : 0, unsigned(speed), unsigned(int(distance)), 0, 0);
        return 0;
    }
    // A stop is sent only after a press. With run to end, the move runs on until it ends by
    // itself.
    if (m_bJog) {
        m_bJog = FALSE;
        if (!IsDlgButtonChecked(int(kHpRunToEnd))) m_machine.ManualStopMove(kHeightStopAxis, 0);
    }
    return 0;
}

BOOL CHeadHeightPage::Apply()
{
    if (!UpdateData(TRUE)) return FALSE;
    // Starts from the current block so that members the page does not show keep their values.
    tag_PRINT_PARAM p = m_settings.Param();
    for (int i = 0; i < kFieldCount; ++i)
        p.*kHeightFields[i].member = kHeightFields[i].length ? UnitToMm(m_fValue[i], m_nUnit) : m_fValue[i];
    // Sets bit when on is nonzero and clears it otherwise.
    auto follow = [](uint32_t& word, uint32_t bit, int on) { word = on ? word | bit : word & ~bit; };
    follow(p.dwPrintOptions, print_opt::kHeightPageCheck, m_nCheck[kCheckOption24]);
    follow(p.dwMotionFlags, motion_flag::kHeightCountsDoubled, m_nCheck[kCheckDirection1]);
    follow(p.dwMotionFlags, motion_flag::kHeightInitBit16, m_nCheck[kCheckHeightInit]);
    m_settings.Apply(p, TRUE, TRUE);
    return TRUE;
}

void CHeadHeightPage::OnApply()
{
    (void)Apply();
}

void CHeadHeightPage::OnResetHeight()
{
    // Applies first so the reset runs with the values on the page; a failed exchange cancels it.
    if (!Apply()) return;
    CWaitDlg dlg(m_machine, m_runSettings, this);
    (void)dlg.SetOperation(kOpHeightPrint, kHpResetText);
    (void)dlg.DoModal();
}

void CHeadHeightPage::OnLifter()
{
    CWaitDlg dlg(m_machine, m_runSettings, this);
    (void)dlg.SetOperation(kOpHeightZero, kHpLifterText);
    (void)dlg.DoModal();
}

void CHeadHeightPage::OnDetector()
{
    // Ignored while a job prints. Otherwise mode 0 puts the detector out and mode 1 draws it in;
    // the mode itself changes only through ShowModuleState.
    if (m_road.Printing()) return;
    (void)m_machine.SetDetectorPos(m_nMode == 0 ? 1 : 0);
}

void CHeadHeightPage::OnThickness()
{
    if (!UpdateData(TRUE)) return;
    m_machine.SetFlashPrint(0);
    if (!m_media.DetectThickness()) return;
    tag_PRINT_PARAM p = m_settings.Param();
    // Without printer info the count is the zero, so the thickness is just the reference less the
    // offset.
    const int position = m_pInfo ? m_pInfo->nHeightTrigger : kHeightZero;
    float factor = 0;
    int counts = 0;
    if (m_nCheck[kCheckDirection1]) {
        // The factors come from the applied block, so counts typed but not applied do not count
        // here.
        factor = p.fHeightCountsPerMm1;
        counts = kHeightZero - position;
    } else {
        factor = p.fHeightCountsPerMm;
        counts = position - kHeightZero;
    }
    // A factor of 1.0 or less adds no count offset.
    const float perCount = factor > 1.0f ? 1.0f / factor : 0.0f;
    const float reference = m_fValue[FieldIndex(kHpRefHeight)] - m_fValue[FieldIndex(kHpDetectorOffset)];
    // Example: reference 50 mm, offset 3 mm, factor 10, trigger 440 counts below zero gives 47 −
    // 44 = 3 mm. In direction 1 the counts change sign.
    const float thickness = UnitToMm(reference, m_nUnit) - float(counts) * perCount;
    p.fMediaThicknessMm = thickness;
    // The thickness goes into the application's block and, when the driver gives its block, into
    // that too.
    m_settings.Take(p);
    if (tag_PRINT_PARAM* current = m_machine.DriverParameter()) current->fMediaThicknessMm = thickness;
    SetMediaThickness(thickness);
    // Cleared so the next ShowModuleState redraws the boxes and mode.
    m_nLastBits = 0;
}

void CHeadHeightPage::ShowModuleState(unsigned stateBits, unsigned position)
{
    if (!m_hWnd) return;
    // Boxes and mode are refreshed only when the bits change; the position text is always
    // rewritten.
    if (stateBits != m_nLastBits) {
        for (int i = 0; i < 3; ++i)
            m_box[i].SetState((stateBits & kHeightBoxBits[i]) ? 1 : 0, 0, TRUE);
        const bool down = stateBits & height_state::kDetectorDown;
        // The down bit switches the mode to 1, and its absence switches it back to 0.
        if (down && m_nMode == 0) SetModeText(1);
        if (!down && m_nMode == 1) SetModeText(0);
        m_nLastBits = stateBits;
    }
    CString text;
    text.Format("%d", int(position));
    // The height below the reference when a factor applies; the counts per millimetre divide directly.
    float factor = 0;
    bool scaled = true;
    // Direction 1 takes the second counts field at any value; otherwise the first is used only
    // above 1.0, and the raw count shows without it.
    if (m_nCheck[kCheckDirection1])
        factor = m_fValue[FieldIndex(kHpCounts1)];
    else if (m_fValue[FieldIndex(kHpCounts0)] > 1.0f)
        factor = m_fValue[FieldIndex(kHpCounts0)];
    else
        scaled = false;
    if (scaled) {
        // Example: 100 counts past zero at 10 per millimetre is 10 mm, so with a 50 mm reference
        // 40.0 shows.
        const float mm = float(int(position) - kHeightZero) / factor;
        text.Format("%0.1f", double(m_fValue[FieldIndex(kHpRefHeight)] - MmToUnit(mm, m_nUnit)));
    }
    SetDlgItemText(int(kHpPosition), text);
    m_nLastPos = position;
}
