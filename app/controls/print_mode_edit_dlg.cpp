/*
 * Dialog that edits the print-mode manager's records in place: the list box holds a pointer to
 * each record as item data, LoadRecord copies the chosen record into member values and list
 * selections, and SaveRecord copies them back. Index-read lists map to stored codes through the
 * header's tables, while the pass, follow, layout and media lists are matched by item data or
 * name. New, Save and Delete go through the manager at once, and m_pCur names the record shown,
 * cleared when its record is deleted. OnInitDialog must fill every list before LoadRecord, which
 * selects entries by their item data.
 */
#include "app/controls/print_mode_edit_dlg.h"

#include "app/core/run_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/controls/layout_set_dlg.h"
#include "app/controls/msg_box_dlg.h"
#include "app/core/task_setup.h"
#include "app/formats/text_rules.h"
#include "platform/kernel/system.h"

namespace {

// The flag word's bits and the checks that show them.
struct FlagCheck
{
    UINT id;
    uint32_t bit;
};
// The order matches the checks array in SaveRecord: entry i's bit is set when the i-th member is
// checked, so m_bWhiteOnly, the third, sets 1u << 4, the bit LoadRecord reads back for it.
constexpr FlagCheck kFlagChecks[] = {
    {kPeCheck1282, 1u << 0}, {kPeCheck1283, 1u << 1}, {kPeCheck1102, 1u << 4},
    {kPeCheck1103, 1u << 5}, {kPeCheck1101, 1u << 7},
};
// Checks from kPeHiddenFirst on, one for each of the low eight bits of dwHiddenChecks.
constexpr int kHiddenChecks = 8;
// The pass lists offer 1 to 24 passes, each entry's item data being its count.
constexpr int kPassCounts = 24;
// How close a stored ink volume must be to an entry to select it.
constexpr float kInkVolumeReach = 0.2f;

// Cuts text through CutUtf8 to the smaller of maxBytes and N - 1 bytes, and zeroes the whole field
// first, so a shorter new name leaves none of the old bytes behind.
template <size_t N> void CopyCut(char (&field)[N], const std::string& text, size_t maxBytes)
{
    const std::string cut = CutUtf8(text, std::min(maxBytes, N - 1));
    std::memset(field, 0, N);
    std::memcpy(field, cut.data(), cut.size());
}

// The file of a print mode's name in the manager's folder, for the messages of a failed save.
std::string ModeFile(const CPrtModeMan& modes, const std::string& name)
{
    return JoinPath(modes.Folder(), name + CPrtModeMan::kExt);
}

template <size_t N> std::string Field(const char (&field)[N])
{
    // Stops at the first zero byte or at N bytes, so a field with no terminator still gives at
    // most N characters.
    return std::string(field, strnlen(field, N));
}

// The layout words of the layers in use.
bool SameLayout(const tag_LAYER_DATA& a, const tag_LAYER_DATA& b)
{
    // A count above kLayoutMaxLayers never matches; only the first nLayerCount words are compared,
    // so the unused words may differ.
    if (a.nLayerCount != b.nLayerCount || a.nLayerCount > kLayoutMaxLayers) return false;
    return std::equal(a.dwLayer, a.dwLayer + a.nLayerCount, b.dwLayer);
}

// The entry of a list of values that holds value; the first when none does.
template <typename T, size_t N> int IndexOf(const T (&table)[N], T value)
{
    // Falling back to entry 0 means an unknown stored code shows as the first entry and is saved
    // back as that entry's code, e.g. white mode 4 is not in kPeWhiteModes, so it shows and saves
    // as 0.
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value) return static_cast<int>(i);
    return 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CPrintModeEditDlg, CDialog)
ON_BN_CLICKED(kPeNew, OnNew)
ON_BN_CLICKED(kPeSave, OnSave)
ON_BN_CLICKED(kPeDelete, OnDelete)
ON_LBN_SELCHANGE(kPeList, OnListChange)
ON_CBN_SELCHANGE(kPeLayout, OnLayoutChange)
ON_CBN_SELCHANGE(kPeFeather, OnFeatherChange)
ON_BN_CLICKED(kPeCheck1282, On1282)
ON_BN_CLICKED(kPeCheck1103, On1103)
END_MESSAGE_MAP()

CPrintModeEditDlg::CPrintModeEditDlg(CDataFiles& dataFiles, const CRunSettings& runSettings, CSettingsFile& profile,
                                     CWnd* parent)
    : CDialog(kPrintModeEditTemplate, parent), m_dataFiles(dataFiles), m_runSettings(runSettings), m_profile(profile)
{
}

// Runs both ways: UpdateData(FALSE) pushes the members into the controls, and UpdateData(TRUE)
// reads them back and fails when a range check refuses a value, e.g. a varnish index above 5.
void CPrintModeEditDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kPeName, m_strName);
    DDX_Check(dx, kPeAltHalves, m_bAltHalves);
    DDX_Check(dx, kPeHighRes, m_bHighRes);
    DDX_Check(dx, kPeCheck1282, m_bStepPrint);
    DDX_Check(dx, kPeCheck1101, m_bNoOverlap);
    DDX_Check(dx, kPeCheck1283, m_bModeFlagBit1);
    DDX_Check(dx, kPeCheck1102, m_bWhiteOnly);
    DDX_Check(dx, kPeCheck1103, m_bPairedPasses);
    // The four checks from kPeCheck1112 on are the low four bits of dwChecks.
    for (int i = 0; i < 4; ++i)
        DDX_Check(dx, static_cast<int>(kPeCheck1112) + i, m_bCheck[i]);
    DDX_CBIndex(dx, kPeInkVolume, m_nInkVolume);
    DDX_CBIndex(dx, kPeMaskDiv, m_nMaskDiv);
    DDX_CBIndex(dx, kPeMicro, m_nMicro);
    DDX_CBIndex(dx, kPeYSpeed, m_nYSpeed);
    DDV_MinMaxInt(dx, m_nYSpeed, 0, 3);
    DDX_CBIndex(dx, kPeFeather, m_nFeather);
    DDX_CBIndex(dx, kPeWhite, m_nWhite);
    DDV_MinMaxInt(dx, m_nWhite, 0, 10);
    DDX_CBIndex(dx, kPeList1086, m_nSpareList2Index);
    DDX_CBIndex(dx, kPeList1084, m_nSpareListIndex);
    DDV_MinMaxInt(dx, m_nSpareListIndex, 0, 3);
    DDX_CBIndex(dx, kPeSpeed, m_nSpeed);
    DDX_CBIndex(dx, kPeVarnish, m_nVarnish);
    DDV_MinMaxInt(dx, m_nVarnish, 0, 5);
    DDX_Text(dx, kPeFeatherNozzles, m_nFeatherNozzles);
    DDX_Text(dx, kPeSlant, m_fSlant);
    DDX_Text(dx, kPeWhiteRepeat, m_nWhiteRepeat);
    DDX_Text(dx, kPeWhiteDensity, m_fWhiteDensity);
    DDX_Text(dx, kPeEdit1145, m_nSpareEntryValue);
    DDX_Text(dx, kPeVarnishDensity, m_fVarnishDensity);
    // Radio 0 is the fixed-pass button and 1 is none; SaveRecord reads the fixed-pass list only
    // for 0.
    DDX_Radio(dx, kPeFixedRadio, m_nPassRadio);
    DDV_MinMaxInt(dx, m_nPassRadio, 0, 1);
}

void CPrintModeEditDlg::FillFixedLists()
{
    // Replaces a list's entries with count strings made by text(i); a control that is missing is
    // skipped.
    auto fill = [this](UINT id, int count, auto text) {
        CComboBox* c = Combo(id);
        if (!c) return;
        c->ResetContent();
        for (int i = 0; i < count; ++i)
            c->AddString(text(i).c_str());
    };
    // number(base) shows entry i as i + base, so the Y speed list reads 1 to 4, while LoadRecord
    // subtracts and SaveRecord adds that 1 to turn the stored value into a position.
    auto number = [](int base) { return [base](int i) { return std::to_string(i + base); }; };
    fill(kPeSpeed, 4, number(0));
    fill(kPeYSpeed, 4, number(1));
    fill(kPeMaskDiv, 8, number(1));
    fill(kPeInkVolume, 9, [](int i) {
        CString s;
        s.Format("%.1f", static_cast<double>(kPeInkVolumes[i]));
        return std::string(s.GetString());
    });
    fill(kPeFeather, 8, [](int i) { return std::to_string(kPeFeatherCodes[i]); });
    fill(kPeWhite, 5, [](int i) { return std::to_string(kPeWhiteModes[i]); });
    fill(kPeList1084, 4, number(0));
    fill(kPeList1086, 4, number(0));
    fill(kPeVarnish, 6, number(0));
    // The micro list shows 1 and 2 but stores its position, 0 or 1, as nMicroOption.
    fill(kPeMicro, 2, number(1));
    // Item data is the pass count itself, so these lists are selected and read by value, not by
    // position.
    auto passes = [this](UINT id, bool none) {
        CComboBox* c = Combo(id);
        if (!c) return;
        c->ResetContent();
        // The follow-up lists begin with "none" (0).
        if (none) c->SetItemData(c->AddString("-"), 0);
        for (int n = 1; n <= kPassCounts; ++n) {
            CString s;
            s.Format("%dPASS", n);
            c->SetItemData(c->AddString(s), static_cast<uintptr_t>(n));
        }
    };
    // The fixed-pass list has no none entry, so its entry 0 is 1PASS; the follow lists start with
    // a - entry whose data 0 means none.
    passes(kPeFixedPass, false);
    passes(kPeFollow, true);
    passes(kPeFollow2, true);
}

// Entry 0 (-) carries data 0 and means no layout, the next entries hold pointers to the manager's
// layout items, and the set-up entry added last gets no item data; every loop over this list stops
// before that last entry.
void CPrintModeEditDlg::FillLayouts()
{
    CComboBox* c = Combo(kPeLayout);
    c->ResetContent();
    c->SetItemData(c->AddString("-"), 0);
    const CPrtLayoutMan& layouts = m_dataFiles.Layouts();
    for (int i = 0; i < layouts.GetCount(); ++i) {
        const tag_PrtLayoutItem* item = layouts.GetAt(i);
        c->SetItemData(c->AddString(item->szName), reinterpret_cast<uintptr_t>(item));
    }
    CString setup;
    setup.LoadString(kPeLayoutSetup);
    c->AddString(setup);
    // Refilling always drops back to -, also after the set-up dialog has changed the layouts.
    c->SetCurSel(0);
    m_nLayoutSel = 0;
}

BOOL CPrintModeEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillFixedLists();
    // White mode 5 is not offered here.
    Combo(kPeWhite)->DeleteString(4);
    (void)m_list.SubclassDlgItem(kPeList, this);
    m_list.ResetContent();
    // The field allows 64 characters, but TypedName and SaveRecord cut the name to kPeMaxName
    // bytes.
    if (auto* name = static_cast<CEdit*>(GetDlgItem(kPeName))) name->SetLimitText(64);
    for (UINT id : kPeHiddenControls)
        if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->ShowWindow(SW_HIDE);
    for (int i = 0; i < kHiddenChecks; ++i)
        if (CWnd* w = GetDlgItem(static_cast<int>(kPeHiddenFirst) + i)) w->ShowWindow(SW_HIDE);

    const CPrtModeMan& modes = m_dataFiles.PrintModes();
    // The mode remembered by the task setup is selected, matched by pointer; when it is not found,
    // the first entry is.
    const tag_PRTMODE_PARAM* last = TaskSetupRemembered().pPrtMode;
    int sel = -1;
    for (int i = 0; i < modes.GetCount(); ++i) {
        tag_PRTMODE_PARAM* rec = modes.GetAt(i);
        const int at = m_list.AddString(rec->szName);
        m_list.SetItemData(at, reinterpret_cast<uintptr_t>(rec));
        if (rec == last) sel = at;
    }
    // Layouts and media are filled before LoadRecord runs, which selects their entries by item
    // data.
    FillLayouts();
    CComboBox* media = Combo(kPeMedia);
    media->ResetContent();
    media->SetItemData(media->AddString("-"), 0);
    for (int i = 0; i < m_dataFiles.Media().GetCount(); ++i) {
        const tag_Medium_Property* m = m_dataFiles.Media().GetAt(i);
        media->SetItemData(media->AddString(m->szName), reinterpret_cast<uintptr_t>(m));
    }
    media->SetCurSel(0);
    Combo(kPeFixedPass)->SetCurSel(0);
    Combo(kPeFollow)->SetCurSel(0);
    Combo(kPeFollow2)->SetCurSel(0);

    if (sel < 0 && m_list.GetCount() > 0) sel = 0;
    // With no modes at all, the controls show the member defaults and m_pCur stays null, so Save
    // does nothing.
    if (sel >= 0) {
        m_list.SetCurSel(sel);
        LoadRecord(reinterpret_cast<tag_PRTMODE_PARAM*>(m_list.GetItemData(sel)));
    } else {
        UpdateData(FALSE);
        EnableFeatherNozzles();
    }
    return TRUE;
}

// Copies every field into its member or list: counts stored from 1 become positions from 0, coded
// values go through the tables, and the pass, follow, layout and media lists are matched by item
// data or name.
BOOL CPrintModeEditDlg::LoadRecord(tag_PRTMODE_PARAM* rec)
{
    if (!rec) return FALSE;
    m_strName = Field(rec->szName).c_str();
    m_bStepPrint = (rec->dwFlags & (1u << 0)) != 0;
    m_bModeFlagBit1 = (rec->dwFlags & (1u << 1)) != 0;
    m_bWhiteOnly = (rec->dwFlags & (1u << 4)) != 0;
    m_bPairedPasses = (rec->dwFlags & (1u << 5)) != 0;
    m_bNoOverlap = (rec->dwFlags & (1u << 7)) != 0;
    for (int i = 0; i < 4; ++i)
        m_bCheck[i] = (rec->dwChecks >> i) & 1u;
    // A stored fixed pass of 0 means none, so radio 1 is chosen.
    m_nPassRadio = rec->nFixedPass != 0 ? 0 : 1;
    m_nSpeed = static_cast<int>(rec->nSpeedLevel);
    m_nYSpeed = static_cast<int>(rec->nYSpeedIndex) - 1;
    m_nMaskDiv = static_cast<int>(rec->nMaskLineDiv) - 1;
    m_nInkVolume = 0;
    // Picks the first volume within kInkVolumeReach, so 2.1 selects 2.0 (entry 2), while a value
    // near none, such as 10, falls back to entry 0 (1.0).
    for (int i = 0; i < 9; ++i)
        if (std::fabs(rec->fInkVolume - kPeInkVolumes[i]) <= kInkVolumeReach) {
            m_nInkVolume = i;
            break;
        }
    m_nFeather = IndexOf(kPeFeatherCodes, rec->nFeatherType);
    m_nFeatherNozzles = rec->nFeatherNozzles;
    m_nWhite = IndexOf(kPeWhiteModes, rec->nWhiteMode);
    m_nWhiteRepeat = rec->nWhiteRepeat;
    m_fWhiteDensity = rec->fWhiteDensity;
    m_bAltHalves = rec->bAltHalves != 0;
    m_bHighRes = rec->bHighRes != 0;
    m_nSpareListIndex = static_cast<int>(rec->nCombo1084);
    m_nSpareList2Index = static_cast<int>(rec->nCombo1086);
    m_nVarnish = static_cast<int>(rec->nVarnishMode);
    m_nMicro = static_cast<int>(rec->nMicroOption);
    m_nSpareEntryValue = rec->nEdit1145;
    m_fVarnishDensity = rec->fVarnishDensity;
    m_fSlant = rec->fSlant;
    UpdateData(FALSE);

    // Selects the entry whose item data equals data, or entry 0 when none does, so a fixed pass of
    // 0 or one above 24 shows 1PASS.
    auto selectData = [this](UINT id, uintptr_t data) {
        CComboBox* c = Combo(id);
        int at = 0;
        for (int i = 0; i < c->GetCount(); ++i)
            if (c->GetItemData(i) == data) {
                at = i;
                break;
            }
        c->SetCurSel(at);
    };
    selectData(kPeFixedPass, rec->nFixedPass);
    selectData(kPeFollow, rec->nFollowLayer);
    selectData(kPeFollow2, rec->nFollowLayer2);

    CComboBox* layouts = Combo(kPeLayout);
    m_nLayoutSel = 0;
    // A single-layer record counts as no layout, just as SaveRecord writes one layer of 255 words
    // for -; the loop skips - and the last, set-up entry.
    if (rec->Layers.nLayerCount > 1)
        for (int i = 1; i + 1 < layouts->GetCount(); ++i) {
            const auto* item = reinterpret_cast<const tag_PrtLayoutItem*>(layouts->GetItemData(i));
            if (item && SameLayout(item->Data, rec->Layers)) {
                m_nLayoutSel = i;
                break;
            }
        }
    layouts->SetCurSel(m_nLayoutSel);

    CComboBox* media = Combo(kPeMedia);
    int mediaSel = 0;
    // Media names compare without regard to case; a medium that is not in the list shows -.
    for (int i = 1; i < media->GetCount(); ++i) {
        const auto* m = reinterpret_cast<const tag_Medium_Property*>(media->GetItemData(i));
        if (m && strcasecmp(Field(m->szName).c_str(), Field(rec->szMedia).c_str()) == 0) {
            mediaSel = i;
            break;
        }
    }
    media->SetCurSel(mediaSel);

    for (int i = 0; i < kHiddenChecks; ++i)
        CheckDlgButton(static_cast<int>(kPeHiddenFirst) + i, (rec->dwHiddenChecks >> i) & 1u);
    // Reads the feather list, so it must follow UpdateData(FALSE), which set that list.
    EnableFeatherNozzles();
    // m_pCur is set only once the controls show rec, so OnListChange will not reload it.
    m_pCur = rec;
    return TRUE;
}

BOOL CPrintModeEditDlg::SaveRecord(tag_PRTMODE_PARAM* rec)
{
    // When the exchange fails, rec is left as it was; otherwise every field below is rewritten
    // from the controls, so OnSave passes a copy and OnNew a zeroed record.
    if (!rec || !UpdateData(TRUE)) return FALSE;
    uint32_t flags = 0;
    const int* checks[] = {&m_bStepPrint, &m_bModeFlagBit1, &m_bWhiteOnly, &m_bPairedPasses, &m_bNoOverlap};
    for (size_t i = 0; i < std::size(kFlagChecks); ++i)
        if (*checks[i]) flags |= kFlagChecks[i].bit;
    rec->dwFlags = flags;
    rec->nFixedPass = 0;
    // Radio 1 or an empty selection leaves nFixedPass at 0.
    if (m_nPassRadio == 0) {
        CComboBox* c = Combo(kPeFixedPass);
        if (c->GetCurSel() >= 0) rec->nFixedPass = static_cast<uint32_t>(c->GetItemData(c->GetCurSel()));
    }
    rec->dwChecks = 0;
    for (int i = 0; i < 4; ++i)
        if (m_bCheck[i]) rec->dwChecks |= 1u << i;
    // The editor writes these two fields as 0 every time.
    rec->dwZero20 = 0;
    rec->nEdgeDotStrength = 0;
    rec->nSpeedLevel = static_cast<uint32_t>(m_nSpeed);
    rec->nYSpeedIndex = static_cast<uint32_t>(m_nYSpeed + 1);
    rec->nMaskLineDiv = static_cast<uint32_t>(m_nMaskDiv + 1);
    // Clamping keeps a stray position inside the tables; e.g. feather position 3 stores code 1.
    rec->fInkVolume = kPeInkVolumes[std::clamp(m_nInkVolume, 0, 8)];
    rec->nFeatherType = kPeFeatherCodes[std::clamp(m_nFeather, 0, 7)];
    rec->nFeatherNozzles = m_nFeatherNozzles;
    rec->nWhiteMode = kPeWhiteModes[std::clamp(m_nWhite, 0, 4)];
    rec->nWhiteRepeat = m_nWhiteRepeat;
    rec->fWhiteDensity = m_fWhiteDensity;
    rec->bAltHalves = m_bAltHalves ? 1 : 0;
    rec->bHighRes = m_bHighRes ? 1 : 0;
    rec->nCombo1084 = static_cast<uint32_t>(m_nSpareListIndex);
    rec->nCombo1086 = static_cast<uint32_t>(m_nSpareList2Index);
    rec->nVarnishMode = static_cast<uint32_t>(m_nVarnish);
    rec->nMicroOption = static_cast<uint32_t>(m_nMicro);
    rec->nEdit1145 = m_nSpareEntryValue;
    rec->fVarnishDensity = m_fVarnishDensity;
    rec->fSlant = m_fSlant;
    CopyCut(rec->szName, m_strName.GetString(), kPeMaxName);

    CComboBox* media = Combo(kPeMedia);
    // Entry 0 (-) stores an empty medium name.
    const auto* medium = media->GetCurSel() > 0
                             ? reinterpret_cast<const tag_Medium_Property*>(media->GetItemData(media->GetCurSel()))
                             : nullptr;
    CopyCut(rec->szMedia, medium ? Field(medium->szName) : std::string(), kPeMaxMediaName);

    CComboBox* layouts = Combo(kPeLayout);
    const int layoutSel = layouts->GetCurSel();
    // Only the entries between - and the set-up entry carry a layout; any other choice writes a
    // single layer with every word set to 255.
    const auto* layout = layoutSel > 0 && layoutSel + 1 < layouts->GetCount()
                             ? reinterpret_cast<const tag_PrtLayoutItem*>(layouts->GetItemData(layoutSel))
                             : nullptr;
    if (layout) {
        rec->Layers = layout->Data;
    } else {
        rec->Layers.nLayerCount = 1;
        std::fill(std::begin(rec->Layers.dwLayer), std::end(rec->Layers.dwLayer), 255u);
    }
    // The follow lists give 0 for - or no selection, and otherwise the pass count of the chosen
    // entry.
    auto followWord = [this](UINT id) -> uint32_t {
        CComboBox* c = Combo(id);
        return c->GetCurSel() > 0 ? static_cast<uint32_t>(c->GetItemData(c->GetCurSel())) : 0;
    };
    rec->nFollowLayer = followWord(kPeFollow);
    rec->nFollowLayer2 = followWord(kPeFollow2);

    uint32_t hidden = 0;
    for (int i = 0; i < kHiddenChecks; ++i)
        if (IsDlgButtonChecked(static_cast<int>(kPeHiddenFirst) + i) == BST_CHECKED) hidden |= 1u << i;
    // Only the low eight bits come from the checks, and the higher bits of dwHiddenChecks keep
    // what rec held.
    rec->dwHiddenChecks = (rec->dwHiddenChecks & ~0xFFu) | hidden;
    return TRUE;
}

// Reads the field directly rather than through the exchange; with dashForSemicolon each ; becomes
// - and the field is rewritten to match. The name is cut to kPeMaxName bytes before IsNameAllowed
// judges it.
CString CPrintModeEditDlg::TypedName(bool dashForSemicolon)
{
    CString typed;
    GetDlgItemText(kPeName, typed);
    std::string name = typed.GetString();
    if (dashForSemicolon) std::replace(name.begin(), name.end(), ';', '-');
    name = CutUtf8(name, kPeMaxName);
    if (!CPrtModeMan::IsNameAllowed(name.c_str())) {
        (void)ShowMsgBoxID(m_runSettings, kPeNoName, MB_OK | MB_ICONWARNING);
        return CString();
    }
    if (dashForSemicolon) SetDlgItemText(kPeName, name.c_str());
    return CString(name.c_str());
}

int CPrintModeEditDlg::ListIndexOf(const tag_PRTMODE_PARAM* rec)
{
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (reinterpret_cast<const tag_PRTMODE_PARAM*>(m_list.GetItemData(i)) == rec) return i;
    return -1;
}

void CPrintModeEditDlg::OnNew()
{
    // The returned name only gates the action: SaveRecord reads the name again from the field and
    // cuts it to kPeMaxName bytes.
    const CString name = TypedName(false);
    if (name.IsEmpty()) return;
    tag_PRTMODE_PARAM rec{};
    if (!SaveRecord(&rec)) return;
    CPrtModeMan& modes = m_dataFiles.PrintModes();
    // A mode with that name is overwritten in place once confirmed; it keeps its pointer, so its
    // list entry needs no change.
    if (tag_PRTMODE_PARAM* existing = modes.FindByName(rec.szName)) {
        if (ShowMsgBoxID(m_runSettings, kPeOverwrite, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
        // The mode keeps its id: tasks and lists know it by that.
        rec.nId = existing->nId;
        // The copy lets the old record be put back when the write fails, so memory matches the
        // file.
        const tag_PRTMODE_PARAM before = *existing;
        *existing = rec;
        if (!modes.Write(existing)) {
            *existing = before;
            ShowRecordNotSaved(m_runSettings, kModeNotSavedText, Field(rec.szName), ModeFile(modes, Field(rec.szName)));
            return;
        }
        m_bModified = TRUE;
        return;
    }
    // The manager owns the added record, and the list keeps only its pointer.
    tag_PRTMODE_PARAM* added = modes.Add(rec, rec.szName);
    if (!added) {
        ShowRecordNotSaved(m_runSettings, kModeNotSavedText, Field(rec.szName), ModeFile(modes, Field(rec.szName)));
        return;
    }
    const int at = m_list.AddString(added->szName);
    m_list.SetItemData(at, reinterpret_cast<uintptr_t>(added));
    m_list.SetCurSel(at);
    m_pCur = added;
    m_bModified = TRUE;
}

void CPrintModeEditDlg::OnSave()
{
    // The typed name with ; made into -; when it differs from the current name, the mode is
    // renamed before its fields are written.
    const CString name = TypedName(true);
    if (name.IsEmpty() || !m_pCur) return;
    CPrtModeMan& modes = m_dataFiles.PrintModes();
    // Any change of the name renames the file, a change of case too: file names here tell case apart.
    if (name != CString(Field(m_pCur->szName).c_str())) {
        if (!modes.Rename(m_pCur->nId, name)) {
            // Saving on would write the record under a name the manager refused, over another mode's file.
            (void)ShowMsgBox(m_runSettings.MsgTitle().c_str(), "Failed", MB_OK | MB_ICONWARNING);
            return;
        }
        m_bModified = TRUE;
        // The entry is removed and inserted again so the list shows the new name in the same
        // place, still pointing at the same record.
        const int at = ListIndexOf(m_pCur);
        if (at >= 0) {
            m_list.DeleteString(static_cast<UINT>(at));
            m_list.InsertString(at, m_pCur->szName);
            m_list.SetItemData(at, reinterpret_cast<uintptr_t>(m_pCur));
            m_list.SetCurSel(at);
        }
    }
    // Edits go into a copy, so a refused exchange leaves the current record as it was; SaveRecord
    // fills the copy's name from the field too.
    tag_PRTMODE_PARAM edited = *m_pCur;
    if (!SaveRecord(&edited)) return;
    *m_pCur = edited;
    // When the write fails, the edited values stay in memory and the mode's file is reported.
    if (!modes.Write(m_pCur))
        ShowRecordNotSaved(m_runSettings, kModeNotSavedText, Field(m_pCur->szName),
                           ModeFile(modes, Field(m_pCur->szName)));
}

void CPrintModeEditDlg::OnDelete()
{
    // Acts on the list's selection, which can differ from m_pCur; m_pCur is cleared either way.
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    if (ShowMsgBoxID(m_runSettings, kPeDeleteAsk, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    auto* rec = reinterpret_cast<tag_PRTMODE_PARAM*>(m_list.GetItemData(sel));
    // The id and both pointer checks are taken before Delete; once the delete succeeds, rec is not
    // read again.
    const UINT id = rec->nId;
    // Nothing may point at the record once the manager has freed it.
    const bool remembered = TaskSetupRemembered().pPrtMode == rec;
    const bool inUse = m_dataFiles.CurrentPrintMode() == rec;
    if (!m_dataFiles.PrintModes().Delete(id)) {
        ShowRecordNotSaved(m_runSettings, kNotRemovedText, Field(rec->szName),
                           ModeFile(m_dataFiles.PrintModes(), Field(rec->szName)));
        return;
    }
    if (remembered) TaskSetupRemembered().pPrtMode = nullptr;
    // A deleted mode that was in use is replaced by the default mode.
    if (inUse) m_dataFiles.SetCurrentPrintMode(&m_dataFiles.DefaultPrintMode());
    m_list.DeleteString(static_cast<UINT>(sel));
    m_pCur = nullptr;
    m_bModified = TRUE;
}

void CPrintModeEditDlg::OnListChange()
{
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    auto* rec = reinterpret_cast<tag_PRTMODE_PARAM*>(m_list.GetItemData(sel));
    // Selecting the entry already shown does not reload it, so edits not yet saved stay in the
    // controls.
    if (rec != m_pCur) LoadRecord(rec);
}

void CPrintModeEditDlg::OnLayoutChange()
{
    CComboBox* c = Combo(kPeLayout);
    const int sel = c->GetCurSel();
    if (sel < 0) return;
    // Every entry but the last is just remembered, so that leaving the set-up entry can restore
    // it.
    if (sel + 1 < c->GetCount()) {
        m_nLayoutSel = sel;
        return;
    }
    CLayoutSetDlg dlg(m_dataFiles, m_runSettings, m_profile, this);
    (void)dlg.DoModal();
    // Changed layouts refill the list, which selects -; otherwise the earlier choice comes back,
    // so the set-up entry never stays selected.
    if (dlg.IsModified())
        FillLayouts();
    else
        c->SetCurSel(m_nLayoutSel);
}

void CPrintModeEditDlg::EnableFeatherNozzles()
{
    if (CWnd* w = GetDlgItem(kPeFeatherNozzles))
        w->EnableWindow(Combo(kPeFeather)->GetCurSel() == kPeFeatherWithNozzles ? TRUE : FALSE);
}

void CPrintModeEditDlg::OnFeatherChange()
{
    EnableFeatherNozzles();
}

void CPrintModeEditDlg::On1282()
{
    // Checking this box clears kPeCheck1103, and On1103 does the reverse, so a click never leaves
    // both checked.
    if (IsDlgButtonChecked(kPeCheck1282) == BST_CHECKED) CheckDlgButton(kPeCheck1103, BST_UNCHECKED);
}

void CPrintModeEditDlg::On1103()
{
    if (IsDlgButtonChecked(kPeCheck1103) == BST_CHECKED) CheckDlgButton(kPeCheck1282, BST_UNCHECKED);
}
