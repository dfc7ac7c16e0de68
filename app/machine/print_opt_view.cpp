/*
 * Table-driven editing page for the printer parameter block (tag_PRINT_PARAM). LoadFrom converts
 * the block into the display values of a Fields object, which DoDataExchange moves to and from the
 * controls. StoreInto turns those values back into the block, and OnApply hands the block to the
 * printer settings, applies it, restarts flash printing and stores it. The number fields and check
 * boxes follow kFields and kChecks, where Fields keeps one slot per row in the same order.
 * SetAccessLevel and the machine type decide which controls are shown or enabled, and OnSize,
 * OnHScroll and ScrollTo scroll the page sideways by moving its child windows.
 */
#include "app/machine/print_opt_view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "app/controls/print_mode_edit_dlg.h"
#include "app/core/config_set.h"
#include "app/core/data_files.h"
#include "app/core/machine_config.h"
#include "app/core/machine_ops.h"
#include "app/core/print_road.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "app/core/run_settings.h"
#include "app/core/settings_file.h"
#include "app/core/special_tasks.h"
#include "app/machine/internal/tile_conveyor_dlg.h"
#include "common/record_flags.h"
#include "common/units.h"
#include "platform/kernel/clock.h"

namespace {

// How a number field is kept in the block and shown.
enum class Kind {
    Length,         // f32 mm, shown in the UI unit
    Dots,           // i32 dots of the X resolution, shown in the UI unit to 0.1 mm
    Float,          // f32 as it is
    UintTrunc,      // u32, shown as it is, stored truncated
    Thousandths,    // i32 in thousandths, shown divided by 1000, stored times 1000 truncated
    // A stored 2500 shows as 2 and, if left as it is, goes back on apply as 2000, so the part
    // below 1000 does not survive a load and apply.
    ThousandthsQ,   // u32 in thousandths, shown as the integer quotient, stored times 1000 truncated
    Int,            // i32 in an integer edit
    IntThousandths, // u32 in thousandths in an integer edit: the integer quotient, stored times 1000
};

// One row of kFields: the control id, how the value is converted, and the byte offset of its
// member in tag_PRINT_PARAM, which At reads and writes with the type the kind implies.
struct FieldDef
{
    UINT id;
    Kind kind;
    size_t offset;
};

// The number fields of the page with plain load and store rules (the media fields have their own).
const FieldDef kFields[] = {
    {1046, Kind::Length, offsetof(tag_PRINT_PARAM, fLabelGapMm)},
    {1015, Kind::Length, offsetof(tag_PRINT_PARAM, fLabelHeightMm)},
    {1093, Kind::Length, offsetof(tag_PRINT_PARAM, fColourBarGapMm)},
    {1091, Kind::Length, offsetof(tag_PRINT_PARAM, fColourBarWidthMm)},
    {1005, Kind::Length, offsetof(tag_PRINT_PARAM, fColourBarPitchMm)},
    {1007, Kind::Length, offsetof(tag_PRINT_PARAM, fLeadInMm)},
    {1021, Kind::Length, offsetof(tag_PRINT_PARAM, fWipeDepthMm)},
    {1022, Kind::Length, offsetof(tag_PRINT_PARAM, fWipeStrokeMm)},
    {1025, Kind::Length, offsetof(tag_PRINT_PARAM, fCappingDepthMm)},
    {1024, Kind::Length, offsetof(tag_PRINT_PARAM, fOverTravelMm)},
    {1013, Kind::Dots, offsetof(tag_PRINT_PARAM, nUvWindowExt)},
    {1011, Kind::Dots, offsetof(tag_PRINT_PARAM, nUvLamp1Offset)},
    {1012, Kind::Dots, offsetof(tag_PRINT_PARAM, nUvLamp2Offset)},
    {1009, Kind::Dots, offsetof(tag_PRINT_PARAM, nXRampDots)},
    {1016, Kind::UintTrunc, offsetof(tag_PRINT_PARAM, nTailMm)},
    {1010, Kind::Float, offsetof(tag_PRINT_PARAM, fNoDataRaiseMm)},
    {1029, Kind::Float, offsetof(tag_PRINT_PARAM, fIdleFlashHz)},
    {1043, Kind::Float, offsetof(tag_PRINT_PARAM, fHighFlashHz)},
    {1039, Kind::Float, offsetof(tag_PRINT_PARAM, fPurgeSettleS)},
    {1225, Kind::Float, offsetof(tag_PRINT_PARAM, fInkCycleTimeA)},
    {1224, Kind::Float, offsetof(tag_PRINT_PARAM, fInkCycleTimeB)},
    {1192, Kind::Float, offsetof(tag_PRINT_PARAM, fPrintOpt168)},
    {1045, Kind::ThousandthsQ, offsetof(tag_PRINT_PARAM, nFlashBeforePatternMs)},
    {1040, Kind::Thousandths, offsetof(tag_PRINT_PARAM, nPurgeTime)},
    {1028, Kind::Thousandths, offsetof(tag_PRINT_PARAM, nFlashPeriod)},
    {1023, Kind::Thousandths, offsetof(tag_PRINT_PARAM, nFlashOnTime)},
    {1194, Kind::IntThousandths, offsetof(tag_PRINT_PARAM, nPrintOpt192)},
    {1027, Kind::Int, offsetof(tag_PRINT_PARAM, nCleanIntervalS)},
    {1020, Kind::Int, offsetof(tag_PRINT_PARAM, nWipeCount)},
};
// Control 1024 is left out of the data exchange on the small template, and field 1192 is raised to
// kMinimumOptValue when stored.
constexpr UINT kOverTravel = 1024, kMinimumOpt = 1192;
constexpr float kMinimumOptValue = 100.0f;
// The media start counts back from this position of the carriage (dots).
constexpr int32_t kMediaOrigin = 80000000;
// For machine type 1, the start and width typed in mm are capped at 1000 mm, and the dot media
// span is always set to 5000 mm from the origin.
constexpr float kType1MediaLimitMm = 1000.0f, kType1MediaWidthMm = 5000.0f;
// Control of fMediaWidthMm, exchanged separately from the media start and width controls.
constexpr UINT kMediaWidthMm = 1035;

// Each row is control id, whether the bit is in the clean word V, the bit, and whether the box
// shows the bit inverted. Box 1074 is checked when kLeadInByMargin is clear.
const PrintOptCheck kChecks[] = {
    {1076, false, print_opt::kCleanBeforePrint, false},
    {1074, false, print_opt::kLeadInByMargin, true},
    {1112, false, print_opt::kCopyTaskName, false},
    {1108, false, print_opt::kHomeAfterLastJob, false},
    {1104, false, print_opt::kInkSensors, false},
    {1107, false, print_opt::kPushInkAtInit, false},
    {1072, false, print_opt::kHighFlashAfterPause, false},
    {1110, false, print_opt::kOverTravelFeed, false},
    {1073, false, print_opt::kIdleFlashPaused, false},
    {1113, false, options_page::kUvLamp1, false},
    {1114, false, options_page::kUvLamp2, false},
    {1115, false, options_page::kUvLamp3, false},
    {1116, false, options_page::kUvLamp4, false},
    {1125, false, print_opt::kKeepOutsideBlank, false},
    {1134, true, clean_opt::kPurge, false},
    {1131, true, clean_opt::kWipeStrokes, false},
    {1137, true, options_page::kCleanOption3, false},
    {1136, true, options_page::kCleanOption9, false},
    {1133, true, options_page::kCleanOption10, false},
    {1138, true, options_page::kCleanOption11, false},
};
// Checks that the lamp mask covers bits 20 to 23, where options_page::kUvLamp1..4 sit, and no bit
// above them, so OnUvLamp's replacement of the mask touches just those four lamps.
static_assert((print_opt::kUvLampMask >> 20) == 0xF);
constexpr UINT kOverTravelCheck = 1110, kTrimCheck = 1069, kCapCheck = 1124, kUnusedCheck = 1109;
// The check boxes repainted after a load.
constexpr UINT kRepainted[] = {1131, 1134, 1137, 1133, 1136, 1138, 1072, 1076,
                               1125, 1069, 1074, 1112, 1104, 1107, 1108, 1109};

// Writable view of the member at offset, used by StoreInto. T must match the member's real type,
// which the row's Kind fixes.
template <class T> T& At(tag_PRINT_PARAM& p, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(&p) + offset);
}
// Read-only copy of the member at offset through memcpy, used by LoadFrom.
template <class T> T At(const tag_PRINT_PARAM& p, size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&p) + offset, sizeof v);
    return v;
}

// Any unit other than inch or mil is named "mm".
const char* UnitText(int unit)
{
    return unit == kUnitInch ? "inch" : unit == kUnitMil ? "mil" : "mm";
}

} // namespace

// The page's values in display form, filled by LoadFrom and read by StoreInto. Lengths and media
// values are in the UI unit.
struct CPrintOptView::Fields
{
    // value[i] belongs to kFields[i].
    float value[std::size(kFields)] = {};
    // check[i] belongs to kChecks[i] and holds 0 or 1 with the row's inversion already applied.
    int check[std::size(kChecks)] = {};
    // thickness is only ever shown. No step writes it back to the block.
    float mediaStart = 0, mediaWidth = 0, mediaWidthMm = 0, thickness = 0;
    int trim = 0, capCheck = 0, unused = 0;
};

// The four UV lamp boxes share OnUvLamp.
BEGIN_MESSAGE_MAP(CPrintOptView, CQVDialogEx)
ON_BN_CLICKED(kPoApply, OnApply)
ON_BN_CLICKED(kPoModeEditor, OnModeEditor)
ON_BN_CLICKED(kPoTileConveyor, OnTileConveyor)
ON_BN_CLICKED(kPoFont, OnFont)
ON_CBN_SELCHANGE(kPoPrintModes, OnPrintModeChosen)
ON_BN_CLICKED(1113, OnUvLamp)
ON_BN_CLICKED(1114, OnUvLamp)
ON_BN_CLICKED(1115, OnUvLamp)
ON_BN_CLICKED(1116, OnUvLamp)
ON_WM_SIZE()
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CPrintOptView::CPrintOptView(const PrintOptOwners& owners, CWnd* parent)
    : CQVDialogEx(kPrintOptTemplateFull, parent), m_owners(owners), m_pFields(new Fields)
{
    // Field 1016 shows 50 until the first load replaces it.
    for (size_t i = 0; i < std::size(kFields); ++i)
        if (kFields[i].id == 1016) m_pFields->value[i] = 50.0f;
}

// The page owns m_pFields.
CPrintOptView::~CPrintOptView()
{
    delete m_pFields;
}

// The small template is used when both feature bits 0 and 1 (option bits 8 and 9) are clear. For
// example, 0x100 gives mask 1 and the full template, and 0x400 gives mask 4, so mask & 3 is 0 and
// the small template is used.
UINT CPrintOptView::TemplateFor(uint32_t configOptions)
{
    return (FeatureMaskOf(configOptions) & 0x3) == 0 ? kPrintOptTemplateSmall : kPrintOptTemplateFull;
}

// Must come before Create, because Make creates the window from m_nTemplate and Full() compares
// against it.
void CPrintOptView::SetTemplate(UINT templateId, uint32_t featureMask)
{
    m_nTemplate = templateId;
    m_nFeatureMask = featureMask;
}

// The template is chosen from the current block's option word. On a failed Create the page is
// deleted here, so the caller owns only a non-null result.
CPrintOptView* CPrintOptView::Make(const PrintOptOwners& owners, CWnd* parent)
{
    auto* page = new CPrintOptView(owners, parent);
    const uint32_t options = owners.settings.Param().dwConfigOptions;
    page->SetTemplate(TemplateFor(options), FeatureMaskOf(options));
    if (!page->Create(page->m_nTemplate, parent)) {
        delete page;
        return nullptr;
    }
    return page;
}

// Reads the type from the parameter block, whereas OnInitDialog and SetAccessLevel ask the machine
// configuration.
uint32_t CPrintOptView::MachineType() const
{
    return m_owners.settings.Param().nMachineType;
}

// False while the configuration set has no header.
bool CPrintOptView::RollAndFlat() const
{
    const tag_PCSHeader* header = m_owners.configSet.GetHeader();
    return header && (header->dwOptions & kPcsOptRollAndFlat);
}

// Fills Fields from p only. The controls change only when a later data exchange writes them.
void CPrintOptView::LoadFrom(const tag_PRINT_PARAM& p)
{
    Fields& f = *m_pFields;
    const float dpi = p.fXDpi;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldDef& d = kFields[i];
        float& v = f.value[i];
        switch (d.kind) {
        case Kind::Length:
            v = MmToUnit(At<float>(p, d.offset), m_nUnit);
            break;
        case Kind::Dots:
            v = MmToUnit(DotsToMm(At<int32_t>(p, d.offset), dpi), m_nUnit);
            break;
        case Kind::Float:
            v = At<float>(p, d.offset);
            break;
        case Kind::UintTrunc:
            v = float(At<uint32_t>(p, d.offset));
            break;
        case Kind::Thousandths:
            // Divides by 1000.0, keeping the fraction: 1500 shows as 1.5.
            v = float(At<int32_t>(p, d.offset) / 1000.0);
            break;
        case Kind::ThousandthsQ:
        case Kind::IntThousandths:
            // Integer division drops the fraction: 1999 shows as 1.
            v = float(At<uint32_t>(p, d.offset) / 1000);
            break;
        case Kind::Int:
            v = float(At<int32_t>(p, d.offset));
            break;
        }
    }
    const uint32_t w = p.dwPrintOptions, cleanWord = p.dwCleanOptions;
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        const PrintOptCheck& c = kChecks[i];
        const bool set = ((c.cleanWord ? cleanWord : w) & c.bit) != 0;
        // For an inverted row, a clear bit checks the box.
        f.check[i] = set != c.inverted ? 1 : 0;
    }
    // With colour bars on, the side comes from the W bits under kColourBarSideMask shifted down by
    // 6. Otherwise it is index 3, which StoreInto reads as bars off.
    m_nColourBarSide = p.bColourBars ? int((w & print_opt::kColourBarSideMask) >> 6) : 3;
    f.trim = p.bTrimPasses ? 1 : 0;
    f.capCheck = p.bCapCheckAfterClean ? 1 : 0;
    // These W bits and V's kFlashAfter have no control. They are kept here so StoreInto can put
    // them back unchanged.
    m_keptW = w & (options_page::kKept19 | print_opt::kFlashWhileCapped);
    m_keptV = cleanWord & clean_opt::kFlashAfter;
    // Without roll and flat, the previous Y value is kept.
    if (RollAndFlat()) m_fRollFlatY = MmToUnit(p.fRollFlatYMm, m_nUnit);
    f.mediaWidthMm = MmToUnit(p.fMediaWidthMm, m_nUnit);
    // Type 1 keeps media start and width in mm. Other types keep dot edges counted back from
    // kMediaOrigin, so nStartEdge 79990000 shows a start of 10000 dots converted to the unit.
    if (MachineType() == 1) {
        f.mediaStart = MmToUnit(p.fMediaStartMm, m_nUnit);
        f.mediaWidth = MmToUnit(p.fMediaWidthMm, m_nUnit);
    } else {
        f.mediaStart = MmToUnit(DotsToMm(kMediaOrigin - p.Media.nStartEdge, dpi), m_nUnit);
        f.mediaWidth = MmToUnit(DotsToMm(p.Media.nWidth, dpi), m_nUnit);
    }
    // Integer division, then tenths: 12345 becomes 12, then 1.2.
    f.thickness = float(p.Media.nThickness / 1000) / 10.0f;
}

// Reloads from the block, discarding edits not yet applied. Before the window exists, only Fields
// changes.
BOOL CPrintOptView::LoadSettings()
{
    LoadFrom(m_owners.settings.Param());
    if (GetSafeHwnd()) {
        UpdateData(FALSE);
        for (UINT id : kRepainted)
            if (CWnd* w = GetDlgItem(int(id)); w && w->IsWindowVisible()) w->Invalidate();
    }
    return TRUE;
}

// The values are converted again from the block into the new unit, so edits not yet applied are
// lost.
void CPrintOptView::SetUiUnit(int unit, LPCTSTR text)
{
    m_nUnit = unit;
    m_strUnit = text;
    SetUiUnitTxt(text);
    LoadSettings();
}

// Refreshes only the start and width texts of non-type-1 machines from the block, leaving all
// other controls as they are.
void CPrintOptView::UpdateMediaValues()
{
    if (MachineType() == 1) return;
    const tag_PRINT_PARAM& p = m_owners.settings.Param();
    m_pFields->mediaStart = MmToUnit(DotsToMm(kMediaOrigin - p.Media.nStartEdge, p.fXDpi), m_nUnit);
    m_pFields->mediaWidth = MmToUnit(DotsToMm(p.Media.nWidth, p.fXDpi), m_nUnit);
    if (!GetSafeHwnd()) return;
    CString text;
    text.Format("%g", double(m_pFields->mediaStart));
    SetDlgItemText(kPoMediaStart, text);
    text.Format("%g", double(m_pFields->mediaWidth));
    SetDlgItemText(kPoMediaWidth, text);
}

// Int and IntThousandths rows pass through an int, so the value is truncated toward zero in both
// directions.
void CPrintOptView::DoDataExchange(CDataExchange* dx)
{
    CQVDialogEx::DoDataExchange(dx);
    Fields& f = *m_pFields;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldDef& d = kFields[i];
        // The over-travel field and its check box are skipped on the small template.
        if (d.id == kOverTravel && !Full()) continue;
        if (d.kind == Kind::Int || d.kind == Kind::IntThousandths) {
            int v = int(f.value[i]);
            DDX_Text(dx, int(d.id), v);
            f.value[i] = float(v);
        } else {
            DDX_Text(dx, int(d.id), f.value[i]);
        }
    }
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        if (kChecks[i].id == kOverTravelCheck && !Full()) continue;
        DDX_Check(dx, int(kChecks[i].id), f.check[i]);
    }
    DDX_Check(dx, kTrimCheck, f.trim);
    DDX_Check(dx, kCapCheck, f.capCheck);
    DDX_Check(dx, kUnusedCheck, f.unused);
    DDX_Text(dx, kPoMediaStart, f.mediaStart);
    DDX_Text(dx, kPoMediaWidth, f.mediaWidth);
    DDX_Text(dx, kMediaWidthMm, f.mediaWidthMm);
    // Thickness is written to its control but never read back.
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format("%.1f", double(f.thickness));
        SetDlgItemText(kPoMediaThickness, text);
    }
    DDX_Text(dx, kPoFontName, m_strFontName);
    // The colour bar list takes part only once it is subclassed.
    if (m_colourBars.GetSafeHwnd()) DDX_CBIndex(dx, kPoColourBars, m_nColourBarSide);
}

// Ids with no control on the current template are ignored, which lets both templates share the
// same id lists.
void CPrintOptView::Show(UINT id, bool shown)
{
    if (CWnd* w = GetDlgItem(int(id))) w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// Likewise, an absent control is skipped.
void CPrintOptView::Enable(UINT id, bool enabled)
{
    if (CWnd* w = GetDlgItem(int(id))) w->EnableWindow(enabled ? TRUE : FALSE);
}

// Fields are filled and the two lists subclassed before the base OnInitDialog runs.
BOOL CPrintOptView::OnInitDialog()
{
    m_strFontName = m_owners.files.FontName().c_str();
    m_nUnit = int(m_owners.runSettings.UiUnit());
    m_strUnit = UnitText(m_nUnit);
    SetUiUnitTxt(m_strUnit);
    EnableClsBtn(FALSE);
    EnableMoveWnd(FALSE);
    EableAllSubWnd(TRUE);
    LoadFrom(m_owners.settings.Param());
    // Without the UV lamp option, lamp boxes 1113 and 1115 and offset fields 1011 and 1013 start
    // at zero in Fields only. The block keeps its values until apply writes these zeros.
    const bool uv = (m_owners.settings.Param().dwConfigOptions & config_opt::kUvLamps) != 0;
    if (!uv) {
        for (size_t i = 0; i < std::size(kChecks); ++i)
            if (kChecks[i].id == 1113 || kChecks[i].id == 1115) m_pFields->check[i] = 0;
        for (size_t i = 0; i < std::size(kFields); ++i)
            if (kFields[i].id == 1011 || kFields[i].id == 1013) m_pFields->value[i] = 0;
    }
    // Entries come from strings kPoColourBarSides..+3 in order, so list index equals the stored
    // side, and index 3 means no bars.
    if (m_colourBars.SubclassDlgItem(kPoColourBars, this))
        for (UINT i = 0; i < 4; ++i) {
            CString text;
            text.LoadString(kPoColourBarSides + i);
            m_colourBars.AddString(text);
        }
    (void)m_printModes.SubclassDlgItem(kPoPrintModes, this);
    CQVDialogEx::OnInitDialog();
    FillPrintModeList();

    // Type 1 relabels some texts and hides or disables over-travel, lead-in and wipe controls.
    // Type 2 hides 1111. Types other than 2 hide 1084.
    const uint32_t type = m_owners.machineConfig.MachineType();
    if (type != 1) {
        Show(1108, false);
        Show(1074, true);
    } else {
        for (auto [id, text] : {std::pair<UINT, UINT>{1184, 51795}, {1186, 51796}}) {
            CString s;
            s.LoadString(text);
            SetDlgItemText(int(id), s);
        }
        if (RollAndFlat()) {
            CString s;
            s.LoadString(51797);
            SetDlgItemText(1187, s);
        }
        Enable(1024, false);
        Show(1110, false);
        Show(1074, false);
        Enable(1074, false);
        Enable(1007, false);
        Show(1111, false);
        Enable(1022, false);
        Enable(1020, false);
    }
    if (type != 2) {
        Show(1084, false);
        if (type != 1) Show(1074, true);
    } else {
        Show(1111, false);
    }
    Enable(1028, true);
    Enable(1023, true);
    if (!uv)
        for (UINT id : {1011u, 1013u, 1012u, 1113u, 1114u, 1115u, 1116u})
            Enable(id, false);
    // Starts at no level, which disables every level-gated control until the owner calls again.
    SetAccessLevel(FALSE, FALSE);
    return TRUE;
}

// Either flag grants the ordinary level. Only serviceLevel enables the UV offsets and field 1009.
// Feature bit 1 additionally gates 1192 and 1025, and feature bit 0 gates the cleaning fields and
// boxes.
void CPrintOptView::SetAccessLevel(BOOL anyLevel, BOOL serviceLevel)
{
    const bool level = anyLevel || serviceLevel;
    m_bLevel = level ? TRUE : FALSE;
    if (!GetSafeHwnd()) return;
    for (UINT id : {1029u, 1043u, 1028u, 1023u, 1027u, 1045u, 1224u, 1225u, 1035u})
        Enable(id, level);
    for (UINT id : {1192u, 1025u})
        Enable(id, level && (m_nFeatureMask & 0x2));
    for (UINT id : {1021u, 1040u, 1039u, 1022u, 1020u, 1133u, 1136u, 1138u, 1131u, 1134u, 1137u, 1076u})
        Enable(id, level && (m_nFeatureMask & 0x1));
    // The UV offsets are touched only with the UV option, so without it they stay as OnInitDialog
    // disabled them.
    if (m_owners.settings.Param().dwConfigOptions & config_opt::kUvLamps)
        for (UINT id : {1011u, 1013u, 1012u})
            Enable(id, serviceLevel != FALSE);
    Enable(1009, serviceLevel != FALSE);
    // On type 1, media start and width need a level.
    if (m_owners.machineConfig.MachineType() == 1) {
        Enable(kPoMediaStart, level);
        Enable(kPoMediaWidth, level);
        for (UINT id : {1241u, 1007u, 1242u})
            Show(id, false);
    }
    Show(kPoModeEditor, level);
    Enable(kOverTravel, level);
    Enable(kOverTravelCheck, level);
    for (UINT id : {1187u, 1035u, 1240u})
        Show(id, false);
    Show(kCapCheck, level);
    Enable(kCapCheck, level);
}

// Rebuilds the list from the data files. Each row's item data points to the mode object kept by
// the data files. The current mode is selected, or nothing when it is not in the list.
void CPrintOptView::FillPrintModeList()
{
    if (!m_printModes.GetSafeHwnd()) return;
    m_printModes.ResetContent();
    m_nPrintMode = -1;
    const CPrtModeMan& modes = m_owners.dataFiles.PrintModes();
    for (int i = 0; i < modes.GetCount(); ++i) {
        tag_PRTMODE_PARAM* mode = modes.GetAt(i);
        const int row = m_printModes.AddString(
            CString(std::string(mode->szName, strnlen(mode->szName, sizeof mode->szName)).c_str()));
        m_printModes.SetItemData(row, reinterpret_cast<uintptr_t>(mode));
        if (mode == m_owners.dataFiles.CurrentPrintMode()) m_nPrintMode = row;
    }
    m_printModes.SetCurSel(m_nPrintMode);
    ShowRipPassCounts();
}

// With no row chosen, the special tasks receive a null mode.
void CPrintOptView::ShowRipPassCounts()
{
    if (!m_printModes.GetSafeHwnd()) return;
    const int row = m_printModes.GetCurSel();
    const auto* mode = row >= 0 ? reinterpret_cast<const tag_PRTMODE_PARAM*>(m_printModes.GetItemData(row)) : nullptr;
    SetDlgItemText(kPoRipPasses, m_owners.specialTasks.HandoverPassCountWords(mode).c_str());
}

void CPrintOptView::OnPrintModeChosen()
{
    ShowRipPassCounts();
}

// Sets Fields and the four lamp boxes from the lamp bits of w.
void CPrintOptView::LoadUvLamps(uint32_t w)
{
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        const PrintOptCheck& c = kChecks[i];
        if (c.id < 1113 || c.id > 1116) continue;
        m_pFields->check[i] = (w & c.bit) ? 1 : 0;
        CheckDlgButton(int(c.id), UINT(m_pFields->check[i]));
    }
}

// Takes effect only while no access level is set. UpdateData(TRUE) also pulls every other control
// into Fields. With no box checked the block is left unchanged and the boxes are reset from it.
// With 1113 and 1115 checked, bits 20 and 22 replace the mask. Only Take is called, with no Apply
// or SaveBlock.
void CPrintOptView::OnUvLamp()
{
    if (!UpdateData(TRUE) || m_bLevel) return;
    tag_PRINT_PARAM p = m_owners.settings.Param();
    uint32_t lamps = 0;
    for (size_t i = 0; i < std::size(kChecks); ++i)
        if (kChecks[i].id >= 1113 && kChecks[i].id <= 1116 && m_pFields->check[i]) lamps |= kChecks[i].bit;
    if (lamps) {
        p.dwPrintOptions = (p.dwPrintOptions & ~print_opt::kUvLampMask) | lamps;
        m_owners.settings.Take(p);
    }
    LoadUvLamps(p.dwPrintOptions);
}

void CPrintOptView::StoreInto(tag_PRINT_PARAM& p)
{
    Fields& f = *m_pFields;
    const float dpi = p.fXDpi;
    const bool type1 = MachineType() == 1;
    // W starts from the block with the rebuilt bits cleared. The check boxes, colour bar side and
    // kept bits then set them again.
    uint32_t w = p.dwPrintOptions & ~options_page::kRebuiltBits;
    uint32_t cleanWord = m_keptV;
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        const PrintOptCheck& c = kChecks[i];
        bool set = (f.check[i] != 0) != c.inverted;
        // On type 1 the over-travel bit is always cleared, whatever the box shows.
        if (c.id == kOverTravelCheck && type1) set = false;
        uint32_t& word = c.cleanWord ? cleanWord : w;
        word = set ? (word | c.bit) : (word & ~c.bit);
    }
    if (m_nColourBarSide >= 0 && m_nColourBarSide <= 2) {
        // Bits 6 and 7 are among those cleared above, so the OR sets the side exactly. For
        // example, side 2 sets bit 7.
        w |= uint32_t(m_nColourBarSide) << 6;
        p.bColourBars = 1;
    } else {
        p.bColourBars = 0;
    }
    // The bits kept without a control go back as they were loaded.
    w = (w & ~(options_page::kKept19 | print_opt::kFlashWhileCapped)) | m_keptW;
    p.dwPrintOptions = w;
    p.dwCleanOptions = cleanWord;
    // The caption option is always cleared on apply.
    p.dwCaptionOption = 0;
    p.bTrimPasses = uint32_t(f.trim);
    p.bCapCheckAfterClean = uint32_t(f.capCheck);

    for (size_t i = 0; i < std::size(kFields); ++i) {
        const FieldDef& d = kFields[i];
        float v = f.value[i];
        switch (d.kind) {
        case Kind::Length:
            At<float>(p, d.offset) = UnitToMm(v, m_nUnit);
            break;
        case Kind::Dots:
            At<int32_t>(p, d.offset) = MmToDots(UnitToMm(v, m_nUnit), dpi);
            break;
        case Kind::Float:
            // Fields gets the raised value too, so OnApply can show it: 40 becomes 100.
            if (d.id == kMinimumOpt && v < kMinimumOptValue) f.value[i] = v = kMinimumOptValue;
            At<float>(p, d.offset) = v;
            break;
        case Kind::UintTrunc:
            At<uint32_t>(p, d.offset) = uint32_t(v);
            break;
        case Kind::Thousandths:
            // Truncated toward zero: 2.5 stores 2500.
            At<int32_t>(p, d.offset) = int32_t(double(v) * 1000.0);
            break;
        case Kind::ThousandthsQ:
            At<uint32_t>(p, d.offset) = uint32_t(double(v) * 1000.0);
            break;
        case Kind::IntThousandths:
            // The integer part times 1000: 3 stores 3000.
            At<uint32_t>(p, d.offset) = uint32_t(int(v) * 1000);
            break;
        case Kind::Int:
            At<int32_t>(p, d.offset) = int32_t(v);
            break;
        }
    }
    if (type1) {
        p.fMediaWidthMm = std::min(UnitToMm(f.mediaWidth, m_nUnit), kType1MediaLimitMm);
        p.fMediaStartMm = std::min(UnitToMm(f.mediaStart, m_nUnit), kType1MediaLimitMm);
        p.Media.nStartEdge = kMediaOrigin;
        p.Media.nWidth = MmToDots(kType1MediaWidthMm, dpi);
    } else {
        // Non-type-1 width in mm comes from control 1035, while the dot start and width come from
        // controls 1031 and 1034.
        p.fMediaWidthMm = UnitToMm(f.mediaWidthMm, m_nUnit);
        p.Media.nStartEdge = kMediaOrigin - MmToDots(UnitToMm(f.mediaStart, m_nUnit), dpi);
        p.Media.nWidth = MmToDots(UnitToMm(f.mediaWidth, m_nUnit), dpi);
    }
    // The media extends downward from the start edge. A start of 79999000 with a width of 4000
    // dots puts the far edge at 79995000.
    p.Media.nFarEdge = p.Media.nStartEdge - p.Media.nWidth;
    if (RollAndFlat()) p.fRollFlatYMm = UnitToMm(m_fRollFlatY, m_nUnit);
}

// Order: block update, print mode choice, then settings Apply, flash restart, ink cycle reset and,
// last, SaveBlock. A failed data exchange stops it before the block changes.
void CPrintOptView::OnApply()
{
    if (!UpdateData(TRUE)) return;
    tag_PRINT_PARAM p = m_owners.settings.Param();
    StoreInto(p);
    m_owners.settings.Take(p);
    // The corrected value of 1192 is shown.
    for (size_t i = 0; i < std::size(kFields); ++i)
        if (kFields[i].id == kMinimumOpt) {
            CString text;
            text.Format("%g", double(m_pFields->value[i]));
            SetDlgItemText(kMinimumOpt, text);
        }
    if (m_printModes.GetSafeHwnd()) {
        const int row = m_printModes.GetCurSel();
        if (row >= 0) {
            auto* mode = reinterpret_cast<tag_PRTMODE_PARAM*>(m_printModes.GetItemData(row));
            if (mode) {
                // The chosen mode becomes current and its name is stored under PRINTER\RIPPM.
                m_owners.dataFiles.SetCurrentPrintMode(mode);
                (void)m_owners.profile.WriteProfileString(
                    "PRINTER", "RIPPM", std::string(mode->szName, strnlen(mode->szName, sizeof mode->szName)).c_str());
            }
        }
    }
    m_owners.settings.Apply(TRUE, TRUE);
    CMachineOps& ke = m_owners.machine;
    if (ke.FlashPrintState()) {
        // Off and on again, so that the driver takes the new flash values.
        ke.SetFlashPrint(0);
        Sleep(1);
        ke.SetFlashPrint(1);
    }
    // Done after every apply, whether or not flash printing was on.
    ke.ResetInkCycleCtl();
    m_owners.settings.SaveBlock();
}

void CPrintOptView::OnSize(UINT type, int cx, int cy)
{
    CQVDialogEx::OnSize(type, cx, cy);
    CWnd* apply = GetDlgItem(kPoApply);
    if (!apply) return;
    CRect r;
    apply->GetWindowRect(&r);
    ScreenToClient(&r);
    // Where the button's right edge lies with the page unscrolled, and a small margin after it.
    constexpr int kMargin = 8;
    // Controls sit m_nScrollPos left of their unscrolled place. With the button's right edge at
    // 700 while scrolled by 100, and a width of 600, the range is 800 + 8 - 600 = 208.
    m_nScrollRange = std::max(0, r.right + m_nScrollPos + kMargin - cx);
    SetScrollRange(SB_HORZ, 0, m_nScrollRange, FALSE);
    ShowScrollBar(SB_HORZ, m_nScrollRange > 0 ? TRUE : FALSE);
    // When the page widens, the position shrinks to the new range and the controls move back.
    ScrollTo(std::min(m_nScrollPos, m_nScrollRange));
}

void CPrintOptView::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    constexpr int kLine = 16, kPage = 160;
    int to = m_nScrollPos;
    switch (code) {
    case SB_LINELEFT:
        to -= kLine;
        break;
    case SB_LINERIGHT:
        to += kLine;
        break;
    case SB_PAGELEFT:
        to -= kPage;
        break;
    case SB_PAGERIGHT:
        to += kPage;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        to = int(pos);
        break;
    case SB_LEFT:
        to = 0;
        break;
    case SB_RIGHT:
        to = m_nScrollRange;
        break;
    // Other codes, such as SB_ENDSCROLL, do not move the page.
    default:
        return;
    }
    ScrollTo(std::clamp(to, 0, m_nScrollRange));
}

// dx is positive when scrolling left, moving every child right by the difference. The children are
// moved without repainting and the page is invalidated once.
void CPrintOptView::ScrollTo(int pos)
{
    const int dx = m_nScrollPos - pos;
    m_nScrollPos = pos;
    (void)SetScrollPos(SB_HORZ, pos, TRUE);
    if (dx == 0) return;
    for (HWND h : GetChildren()) {
        CWnd* child = CWnd::FromHandle(h);
        CRect r;
        child->GetWindowRect(&r);
        ScreenToClient(&r);
        child->MoveWindow(r.left + dx, r.top, r.Width(), r.Height(), FALSE);
    }
    Invalidate();
}

// The list is refilled afterwards because the editor may change the modes. The selection returns
// to the current mode, dropping a choice not yet applied.
void CPrintOptView::OnModeEditor()
{
    CPrintModeEditDlg dlg(m_owners.dataFiles, m_owners.runSettings, m_owners.profile, this);
    dlg.DoModal();
    FillPrintModeList();
}

// Values go into the block only on OK. Whether or not it was OK, a taken tile line turns the TCM
// switch off and calls the owner's hook.
void CPrintOptView::OnTileConveyor()
{
    CTileConveyorDlg dlg(m_owners.road, m_owners.machine, this);
    dlg.TakeValues(m_owners.settings.Param());
    const INT_PTR result = dlg.DoModal();
    if (result == IDOK) {
        tag_PRINT_PARAM p = m_owners.settings.Param();
        dlg.GiveValues(p);
        m_owners.settings.Take(p);
    }
    if (dlg.m_bLineTaken) {
        m_owners.machine.SetTcmSwitch(0);
        if (m_tcmLineButton) m_tcmLineButton();
    }
}

// The font dialog opens on the current face at 12 points (120 tenths). On OK the name goes to the
// program files, to the profile under Option\FontName and to control 1143.
void CPrintOptView::OnFont()
{
    LOGFONT lf{};
    CFont font;
    (void)font.CreatePointFont(120, m_strFontName);
    font.GetLogFont(&lf);
    CFontDialog dlg(&lf, 0, nullptr, this);
    if (dlg.DoModal() != IDOK) return;
    m_strFontName = dlg.GetFaceName();
    m_owners.files.SetFontName(m_strFontName.GetString());
    (void)m_owners.profile.WriteProfileString("Option", "FontName", m_strFontName);
    SetDlgItemText(kPoFontName, m_strFontName);
}
