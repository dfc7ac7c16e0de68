/*
 * Shows the printer block's motion values and flags as editable fields in the chosen UI unit, and
 * writes them back on apply. Each row of kFields ties a control to a 4-byte value at a byte offset
 * in tag_PRINT_PARAM, with its storage kind and its conversion. LoadFields turns stored values
 * into m_fValue and m_nCheck, DoDataExchange moves those to and from the controls, and OnApply
 * converts them back into a copy of the block that it hands to the settings. Values inside the
 * motion part are read from the page's own copy m_Motion, which OnInitDialog, OnShowWindow and
 * OnApply refresh through SetMotionPart. The access level decides which controls are shown,
 * enabled and stored.
 */
#include "app/machine/motion_page.h"

#include <cstddef>
#include <cstring>

#include "app/core/machine_ops.h"
#include "app/core/printer_settings.h"
#include "app/core/run_settings.h"
#include "common/print_param.h"
#include "common/record_flags.h"
#include "common/units.h"

namespace {

// How a row is kept in the block and shown.
enum class Kind { U32, I32, F32 };
enum class Conv {
    XWholeMm,   // dots at the X resolution, shown as whole millimetres
    YWholeMm48, // Y dots x 48, shown as whole millimetres of the truncated dots
    XTenthMm,   // dots at the X resolution, shown to 0.1 mm
    Mm,         // millimetres
    IntMm,      // whole millimetres, stored truncated
    Value,      // a factor, shown and stored as it is
};
// One row of the page: a text control and the 4-byte value it edits. The row's index in kFields is
// also its index in m_fValue.
struct Field
{
    UINT id;
    // Byte offset into tag_PRINT_PARAM. Offsets that fall inside the motion part are read from
    // m_Motion rather than from the block; see InMotionPart.
    size_t offset;
    Kind kind;
    Conv conv;
    bool always; // stored by every apply; the others only with an access level
};

// Each axis has five speeds stored as consecutive 4-byte values from dwXSpeed or dwYSpeed, so the
// rows step the offset by 4.
constexpr size_t kXSpeed = offsetof(tag_PRINT_PARAM, dwXSpeed), kYSpeed = offsetof(tag_PRINT_PARAM, dwYSpeed);
// FieldIndex looks rows up by control id and returns the first match, so each id appears once
// here.
const Field kFields[CMotionPage::kFieldCount] = {
    {1215, kXSpeed + 0, Kind::U32, Conv::XWholeMm, false},
    {1095, kXSpeed + 4, Kind::U32, Conv::XWholeMm, false},
    {1216, kXSpeed + 8, Kind::U32, Conv::XWholeMm, false},
    {1217, kXSpeed + 12, Kind::U32, Conv::XWholeMm, false},
    {1218, kXSpeed + 16, Kind::U32, Conv::XWholeMm, false},
    {1219, kYSpeed + 0, Kind::U32, Conv::YWholeMm48, false},
    {1220, kYSpeed + 4, Kind::U32, Conv::YWholeMm48, false},
    {1221, kYSpeed + 8, Kind::U32, Conv::YWholeMm48, false},
    {1222, kYSpeed + 12, Kind::U32, Conv::YWholeMm48, false},
    {1223, kYSpeed + 16, Kind::U32, Conv::YWholeMm48, false},
    {kMoXScale, offsetof(tag_PRINT_PARAM, fXMoveScale), Kind::F32, Conv::Value, false},
    {kMoYStepScale, offsetof(tag_PRINT_PARAM, fYStepScale), Kind::F32, Conv::Value, false},
    {1242, offsetof(tag_PRINT_PARAM, nXDividerMm), Kind::I32, Conv::IntMm, false},
    {1244, offsetof(tag_PRINT_PARAM, nYDividerMm), Kind::I32, Conv::IntMm, false},
    {1063, offsetof(tag_PRINT_PARAM, fYFeedScale), Kind::F32, Conv::Value, false},
    {1065, offsetof(tag_PRINT_PARAM, fYRollScale), Kind::F32, Conv::Value, false},
    {1137, offsetof(tag_PRINT_PARAM, fYSyncMaxOffset), Kind::F32, Conv::Mm, false},
    {1051, offsetof(tag_PRINT_PARAM, nXJogDots), Kind::U32, Conv::XWholeMm, false},
    {1054, offsetof(tag_PRINT_PARAM, nXZeroOffset), Kind::I32, Conv::XTenthMm, false},
    {1058, offsetof(tag_PRINT_PARAM, fCleanPosMm), Kind::F32, Conv::Mm, false},
    {1056, offsetof(tag_PRINT_PARAM, nEdgeOffset), Kind::I32, Conv::XTenthMm, false},
    {1061, offsetof(tag_PRINT_PARAM, nProtectedPos), Kind::I32, Conv::XTenthMm, false},
    {1057, offsetof(tag_PRINT_PARAM, nCapXOffset), Kind::I32, Conv::XTenthMm, false},
    {1010, offsetof(tag_PRINT_PARAM, nYTravel), Kind::U32, Conv::YWholeMm48, false},
    {kMoXButtonStep, offsetof(tag_PRINT_PARAM, nXButtonStep), Kind::I32, Conv::XWholeMm, true},
    {kMoYButtonStep, offsetof(tag_PRINT_PARAM, nYButtonStep), Kind::U32, Conv::YWholeMm48, true},
};

// The check boxes and the motion flag bit each shows.
struct Check
{
    UINT id;
    uint32_t bit;
};
// Each check box's index here is also its index in m_nCheck. A box shows 1 when its bit is set in
// the motion flags.
const Check kChecks[CMotionPage::kCheckCount] = {
    {1210, motion_flag::kXReverse},     {1211, motion_flag::kYReverse},   {1214, motion_flag::kOperatorBit2},
    {1212, motion_flag::kOperatorBit3}, {1227, motion_flag::kXInitBit22}, {1228, motion_flag::kYInitBit22},
    {1229, motion_flag::kXStartBit18},  {1130, motion_flag::kYInitBit18}, {1129, motion_flag::kOperatorBit16},
};

// Controls enabled with either access flag.
constexpr UINT kAnyLevelControls[] = {1215, 1095, 1216, 1217, 1218, 1242, 1219, 1220,
                                      1221, 1222, 1223, 1244, 1077, 1238, 1239};
// Controls shown (and enabled) only with the service flag; many are their labels.
constexpr UINT kServiceControls[] = {1082, 1085, 1088, 1090, 1092, 1094, 1097, 1098, 1100, 1051, 1054, 1058, 1056, 1210,
                                     1211, 1212, 1166, 1057, 1225, 1214, 1101, 1103, 1109, 1010, 1096, 1105, 1063, 1065,
                                     1204, 1205, 1137, 1138, 1102, 1091, 1061, 1198, 1227, 1228, 1129, 1130, 1229};
// The machine type whose Y is a table: check box 1214 and the two Y flags 1129, 1130 are its own.
constexpr uint32_t kTableMachine = 1;

// Copies the 4 bytes with memcpy instead of casting a pointer, so the offset needs no alignment.
// Every kind widens exactly into a double.
double ReadRaw(const uint8_t* base, const Field& f)
{
    switch (f.kind) {
    case Kind::U32: {
        uint32_t v;
        std::memcpy(&v, base + f.offset, 4);
        return v;
    }
    case Kind::I32: {
        int32_t v;
        std::memcpy(&v, base + f.offset, 4);
        return v;
    }
    default: {
        float v;
        std::memcpy(&v, base + f.offset, 4);
        return v;
    }
    }
}

// The double is truncated toward zero. Unsigned values go through int64_t first, so a negative
// result wraps modulo 2^32; for example, -1.0 stores 0xFFFFFFFF.
void WriteRaw(uint8_t* base, const Field& f, double value)
{
    switch (f.kind) {
    case Kind::U32: {
        const uint32_t v = uint32_t(int64_t(value));
        std::memcpy(base + f.offset, &v, 4);
        break;
    }
    case Kind::I32: {
        const int32_t v = int32_t(value);
        std::memcpy(base + f.offset, &v, 4);
        break;
    }
    default: {
        const float v = float(value);
        std::memcpy(base + f.offset, &v, 4);
        break;
    }
    }
}

// True when the value's 4 bytes begin inside the range that SetMotionPart copies into m_Motion.
bool InMotionPart(const Field& f)
{
    return f.offset >= kPrintParamMotionOffset && f.offset < kPrintParamMotionOffset + sizeof(tag_MOV_CONFIG);
}

} // namespace

BEGIN_MESSAGE_MAP(CMotionPage, CQVDialogEx)
ON_BN_CLICKED(kMoMeasureX, OnMeasureX)
ON_BN_CLICKED(kMoMeasureY, OnMeasureY)
ON_BN_CLICKED(kMoApply, OnApply)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CMotionPage::CMotionPage(CPrinterSettings& settings, CMachineOps& machine, const CRunSettings& runSettings,
                         ErrorReport report, CWnd* parent)
    : CQVDialogEx(kMotionPageTemplate, parent), m_settings(settings), m_machine(machine), m_runSettings(runSettings),
      m_report(std::move(report))
{
    // Defaults for five rows. They last only until LoadFields runs, which OnInitDialog does.
    m_fValue[FieldIndex(1051)] = 10000.0f;
    m_fValue[FieldIndex(1056)] = 100.0f;
    m_fValue[FieldIndex(1054)] = 100.0f;
    m_fValue[FieldIndex(1058)] = 100.0f;
    m_fValue[FieldIndex(1010)] = 1000.0f;
}

BOOL CMotionPage::Create(CWnd* parent)
{
    // Builds the page as a modeless child from the same template the constructor named.
    return CDialog::Create(kMotionPageTemplate, parent);
}

int CMotionPage::FieldIndex(UINT control) const
{
    for (int i = 0; i < kFieldCount; ++i)
        if (kFields[i].id == control) return i;
    return -1;
}

// Copies sizeof m_Motion bytes, so the source must hold at least the motion part's full length.
void CMotionPage::SetMotionPart(const void* motion88)
{
    std::memcpy(&m_Motion, motion88, sizeof m_Motion);
}

void CMotionPage::LoadFields()
{
    const tag_PRINT_PARAM& p = m_settings.Param();
    const uint8_t* block = reinterpret_cast<const uint8_t*>(&p);
    // The base is shifted back by the motion offset, so base + f.offset for a motion-part field
    // lands at the matching byte of m_Motion.
    const uint8_t* motion = reinterpret_cast<const uint8_t*>(&m_Motion) - kPrintParamMotionOffset;
    for (int i = 0; i < kFieldCount; ++i) {
        const Field& f = kFields[i];
        const double raw = ReadRaw(InMotionPart(f) ? motion : block, f);
        float mm = 0;
        switch (f.conv) {
        case Conv::XWholeMm:
            mm = float(DotsToWholeMm(int(raw), p.fXDpi));
            break;
        case Conv::YWholeMm48:
            // The stored value is dots x 48, so it is divided and truncated to whole dots first;
            // for example, 13584 / 48 = 283 dots, which are then converted at the Y resolution.
            mm = float(DotsToWholeMm(int(raw / 48.0), p.fYDpi));
            break;
        case Conv::XTenthMm:
            mm = DotsToMm(int(raw), p.fXDpi);
            break;
        case Conv::Mm:
        case Conv::IntMm:
            mm = float(raw);
            break;
        // Factors take no unit conversion, so the loop moves on before MmToUnit.
        case Conv::Value:
            m_fValue[i] = float(raw);
            continue;
        }
        m_fValue[i] = MmToUnit(mm, m_nUnit);
    }
    for (int i = 0; i < kCheckCount; ++i)
        m_nCheck[i] = (m_Motion.dwFlags & kChecks[i].bit) ? 1 : 0;
}

void CMotionPage::SetUiUnit(int unit, const char* text)
{
    // The unit is set before LoadFields so every converted row is reloaded in the new unit. Edits
    // not yet applied are replaced by the stored values.
    m_nUnit = unit;
    SetUiUnitTxt(text);
    LoadFields();
    if (m_hWnd) UpdateData(FALSE);
}

void CMotionPage::SetStepFactor(float factor)
{
    const int i = FieldIndex(kMoYStepScale);
    m_fValue[i] = factor;
    if (!m_hWnd) return;
    // Only this one control is filled; the other controls keep whatever text they hold.
    CDataExchange dx(this, FALSE);
    DDX_Text(&dx, int(kMoYStepScale), m_fValue[i]);
}

void CMotionPage::RefreshChecks()
{
    // Only a visible page repaints the three boxes.
    if (!m_hWnd || !IsWindowVisible()) return;
    for (UINT id : {1210u, 1211u, 1212u})
        if (CWnd* c = GetDlgItem(int(id))) c->Invalidate();
}

void CMotionPage::DoDataExchange(CDataExchange* dx)
{
    CQVDialogEx::DoDataExchange(dx);
    for (int i = 0; i < kFieldCount; ++i)
        DDX_Text(dx, int(kFields[i].id), m_fValue[i]);
    for (int i = 0; i < kCheckCount; ++i)
        DDX_Check(dx, int(kChecks[i].id), m_nCheck[i]);
}

BOOL CMotionPage::OnInitDialog()
{
    // The unit and the motion copy are set before LoadFields, and LoadFields runs before the base
    // OnInitDialog, so any data exchange that base does shows the block's values.
    m_nUnit = int(m_runSettings.UiUnit());
    EnableClsBtn(FALSE);
    EnableMoveWnd(FALSE);
    EableAllSubWnd(TRUE);
    SetUiUnitTxt(UiUnitText(m_nUnit));
    SetMotionPart(reinterpret_cast<const uint8_t*>(&m_settings.Param()) + kPrintParamMotionOffset);
    LoadFields();
    CQVDialogEx::OnInitDialog();
    if (CWnd* b = GetDlgItem(int(kMoMeasureY))) b->ShowWindow(SW_SHOW);
    // On a machine that is not a table, a feed scale below 0.1 turns off the Y measurement.
    // SetAccessLevel then keeps that button disabled.
    if (m_settings.Param().nMachineType != kTableMachine && m_settings.Param().fYFeedScale < 0.1f) m_bYRatio = FALSE;
    const uint32_t level = m_runSettings.AccessLevel();
    // Level 0 gives neither flag, level 1 only the first, and 2 or more only the service flag.
    // Both flags enable the any-level controls.
    SetAccessLevel(level == 1, level >= 2);
    return TRUE;
}

void CMotionPage::SetAccessLevel(BOOL anyLevel, BOOL serviceLevel)
{
    m_bAnyLevel = anyLevel;
    m_bServiceLevel = serviceLevel;
    // Without a window, the flags are stored and take effect on the next call that has one.
    if (!m_hWnd) return;
    const bool either = anyLevel || serviceLevel;
    for (UINT id : kAnyLevelControls)
        if (CWnd* c = GetDlgItem(int(id))) c->EnableWindow(either);
    // The machine type decides over the level: 1214, 1129 and 1130 belong to the table machine, 1211 to the others.
    const bool table = m_settings.Param().nMachineType == kTableMachine;
    for (UINT id : kServiceControls) {
        CWnd* c = GetDlgItem(int(id));
        if (!c) continue;
        // On machines other than the table, 1129 and 1130 stay hidden even at service level.
        const bool typeHides = !table && (id == 1129 || id == 1130);
        c->ShowWindow(serviceLevel && !typeHides ? SW_SHOW : SW_HIDE);
        bool enable = serviceLevel != FALSE;
        if (id == 1214) enable = enable && table;
        if (id == 1211) enable = enable && !table;
        c->EnableWindow(enable);
    }
    // The Y measurement needs both the ratio to be allowed and some access level.
    if (CWnd* b = GetDlgItem(int(kMoMeasureY))) b->EnableWindow(m_bYRatio && either);
}

void CMotionPage::OnShowWindow(BOOL show, UINT)
{
    // A page shown again starts from the block as it is now: other windows may have written it meanwhile.
    if (!show || !GetDlgItem(int(kMoApply))) return;
    // Reloading discards edits that were not applied.
    SetMotionPart(reinterpret_cast<const uint8_t*>(&m_settings.Param()) + kPrintParamMotionOffset);
    LoadFields();
    UpdateData(FALSE);
}

void CMotionPage::OnMeasureX()
{
    MeasureRatio(false);
}

void CMotionPage::OnMeasureY()
{
    MeasureRatio(true);
}

void CMotionPage::MeasureRatio(bool feed)
{
    // Reads the controls first so other unapplied edits survive the UpdateData(FALSE) at the end.
    // A control with text that does not parse stops the measurement.
    if (!UpdateData(TRUE)) return;
    CMachineOps& ke = m_machine;
    float ratio = 1.0f;
    if (!(feed ? ke.YMoveModules(&ratio) : ke.XMoveModules(&ratio))) {
        if (m_report) m_report(0, feed ? kMoYRatioError : kMoXRatioError, nullptr);
        return;
    }
    // The measured ratio corrects the scale the block holds now; it reaches the block only with apply.
    const tag_PRINT_PARAM& p = m_settings.Param();
    // Dividing by the ratio scales against the measurement; for example, a stored scale of 1.0 and
    // a measured ratio of 1.25 give 0.8.
    m_fValue[FieldIndex(feed ? kMoYStepScale : kMoXScale)] = (feed ? p.fYStepScale : p.fXMoveScale) / ratio;
    UpdateData(FALSE);
}

void CMotionPage::OnApply()
{
    // Changes are made on a copy of the block, so nothing is stored if a control fails to parse.
    if (!UpdateData(TRUE)) return;
    tag_PRINT_PARAM p = m_settings.Param();
    uint8_t* block = reinterpret_cast<uint8_t*>(&p);
    for (int i = 0; i < kFieldCount; ++i) {
        const Field& f = kFields[i];
        // At access level 0 only the two button-step rows, the ones marked always, are written;
        // every other row keeps the block's value.
        if (!f.always && m_runSettings.AccessLevel() == 0) continue;
        const float v = m_fValue[i];
        double stored = 0;
        switch (f.conv) {
        case Conv::XWholeMm:
        case Conv::XTenthMm:
            stored = MmToDots(UnitToMm(v, m_nUnit), p.fXDpi);
            break;
        case Conv::YWholeMm48:
            // Inverse of the load: 283 dots at the Y resolution are stored as 283 x 48 = 13584.
            stored = double(MmToDots(UnitToMm(v, m_nUnit), p.fYDpi)) * 48;
            break;
        case Conv::Mm:
            stored = UnitToMm(v, m_nUnit);
            break;
        case Conv::IntMm:
            // Truncated toward zero, so 12.9 mm is stored as 12.
            stored = int(UnitToMm(v, m_nUnit));
            break;
        case Conv::Value:
            stored = v;
            break;
        }
        WriteRaw(block, f, stored);
    }
    // At level 0 the check boxes are not applied and the flags stay as the block holds them.
    if (m_runSettings.AccessLevel() != 0) {
        // Only the bits the page shows change; the others are what the block holds now.
        uint32_t flags = p.dwMotionFlags;
        for (int i = 0; i < kCheckCount; ++i)
            flags = m_nCheck[i] ? flags | kChecks[i].bit : flags & ~kChecks[i].bit;
        flags |= motion_flag::kSetByMotionApply;
        flags &= ~motion_flag::kClearedByMotionApply;
        p.dwMotionFlags = flags;
    }
    // The page's motion copy is updated to what is applied before the settings take the block.
    SetMotionPart(block + kPrintParamMotionOffset);
    m_settings.Apply(p, TRUE, TRUE);
}
