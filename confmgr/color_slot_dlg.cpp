// The colour assignment dialog and its reading of the ink-id table.
#include "confmgr/internal/color_slot_dlg.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/ui/readable.h"

namespace {

constexpr const char* kSpaces = " \t\r\n\f\v";

std::string TrimLeft(const std::string& s)
{
    const size_t from = s.find_first_not_of(kSpaces);
    return from == std::string::npos ? std::string() : s.substr(from);
}

std::string Trim(const std::string& s)
{
    const std::string left = TrimLeft(s);
    const size_t to = left.find_last_not_of(kSpaces);
    return to == std::string::npos ? std::string() : left.substr(0, to + 1);
}

// The colours of the name edit for each kind: the display colour, white, varnish grey.
constexpr COLORREF kWhiteKind = RGB(255, 255, 255), kVarnishKind = 0xC0C0C0;

} // namespace

uint32_t ParseInkColourText(const std::string& raw)
{
    std::string text = Trim(raw);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // Decimal is chosen for any text of two or more characters without the prefix, so "255" gives
    // 255; text shorter than two characters, or prefixed, is read as hex, so "0x1f" becomes "1F"
    // and then 1*16+15 = 31.
    if (text.size() >= 2 && text.compare(0, 2, "0X") != 0) return uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    if (text.compare(0, 2, "0X") == 0) text = Trim(text.substr(2));
    uint32_t value = 0;
    // Each character is a digit as it stands, most significant first, unchecked as the table's writers expect.
    for (const char c : text)
        value = value * 16u + (c < 'A' ? uint32_t(c - '0') : uint32_t(c - 'A' + 10));
    return value;
}

std::vector<InkIdItem> ParseInkIdTable(const std::string& text)
{
    std::vector<InkIdItem> items;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // Each line is read as an id, a name and a colour separated by spaces; "3 Cyan 0xFF00"
        // gives id 3, colour 65280 and the text "3-Cyan". A line with fewer than two spaces after
        // trimming is skipped.
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const long id = std::strtol(line.substr(0, space).c_str(), nullptr, 10);
        const std::string rest = TrimLeft(line.substr(space));
        if (rest.empty()) continue;
        const size_t nameEnd = rest.find(' ');
        if (nameEnd == std::string::npos) continue;
        // The record keeps the id in a byte: an id it cannot hold is not offered.
        if (id < 0 || id > 255) continue;
        items.push_back({int(id), ParseInkColourText(TrimLeft(rest.substr(nameEnd))),
                         std::to_string(id) + "-" + rest.substr(0, nameEnd)});
    }
    return items;
}

std::vector<InkIdItem> PlaceholderInkIds()
{
    std::vector<InkIdItem> items;
    // Sixteen entries, ids 0 to 15, each with colour 0xFFFF and the text "-id-".
    for (int id = 0; id < 16; ++id)
        items.push_back({id, 0xFFFF, "-" + std::to_string(id) + "-"});
    return items;
}

std::vector<InkIdItem> LoadInkIdTable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Only a file that cannot be opened falls back to the placeholders; a readable but empty file
    // gives an empty list.
    if (!in) return PlaceholderInkIds();
    std::ostringstream text;
    text << in.rdbuf();
    return ParseInkIdTable(text.str());
}

BEGIN_MESSAGE_MAP(CColorSlotDlg, CDialog)
ON_BN_CLICKED(1098, OnKindColour)
ON_BN_CLICKED(1099, OnKindWhite)
ON_BN_CLICKED(1100, OnKindVarnish)
ON_BN_CLICKED(1097, OnColourButton)
ON_CBN_SELCHANGE(1101, OnInkIdChange)
END_MESSAGE_MAP()

CColorSlotDlg::CColorSlotDlg(CWnd* parent) : CDialog(IDD_TITLECLR, parent) {}

void CColorSlotDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Radio(dx, 1098, m_nKind);
    DDX_Text(dx, 1096, m_strName);
}

BOOL CColorSlotDlg::OnInitDialog()
{
    // The incoming kind 1, 2 or 4 becomes radio index 0, 1 or 2, and any other value becomes 0;
    // this is set before the base call so that its data exchange shows it in the radio group
    // starting at 1098.
    m_nKind = 0;
    if (m_nKindIn == 1)
        m_nKind = 0;
    else if (m_nKindIn == 2)
        m_nKind = 1;
    else if (m_nKindIn == 4)
        m_nKind = 2;
    const BOOL result = CDialog::OnInitDialog();
    // Subclassing needs the dialog's controls, which exist only after the base initialisation.
    m_name.SubclassDlgItem(1096, this);

    auto* index = static_cast<CComboBox*>(GetDlgItem(1103));
    for (int i = 0; i < 16; ++i)
        index->AddString(std::to_string(i).c_str());
    index->SetCurSel(m_nDataIndex);

    m_items = LoadInkIdTable(m_strTablePath);
    auto* ids = static_cast<CComboBox*>(GetDlgItem(1101));
    for (size_t i = 0; i < m_items.size(); ++i) {
        const int at = ids->AddString(m_items[i].text.c_str());
        // The item data keeps the index into m_items, so a lookup does not depend on where
        // AddString placed the entry.
        ids->SetItemData(at, uintptr_t(i));
        // If several entries share the stored id, the last one stays selected; if none match,
        // nothing is selected.
        if (m_items[i].id == m_nInkId) ids->SetCurSel(at);
    }

    if (m_buttonPicture.LoadBitmap(IDB_COLOURBUTTON))
        static_cast<CButton*>(GetDlgItem(1097))->SetBitmap(HBITMAP(m_buttonPicture.GetSafeHandle()));
    Recolour();
    return result;
}

void CColorSlotDlg::Recolour()
{
    // Recolour can run before the edit is subclassed, and then it does nothing.
    if (!m_name.GetSafeHwnd()) return;
    switch (m_nKind) {
    case 1:
        m_name.SetColors(RGB(0, 0, 0), kWhiteKind);
        break;
    case 2:
        m_name.SetColors(RGB(0, 0, 0), kVarnishKind);
        break;
    // Kind 0 and any unexpected kind use the chosen ink colour: for 0x00FF00 the text starts from
    // 0xFF00FF. The mask drops the top byte before the subtraction.
    default:
        // The opposite colour, in a shade that reads on the ink's.
        m_name.SetColors(ReadableOn(0xFFFFFF - (m_crColour & 0xFFFFFF), m_crColour & 0xFFFFFF), m_crColour);
        break;
    }
}

void CColorSlotDlg::OnKindColour()
{
    m_nKind = 0;
    Recolour();
}

void CColorSlotDlg::OnKindWhite()
{
    m_nKind = 1;
    Recolour();
}

void CColorSlotDlg::OnKindVarnish()
{
    m_nKind = 2;
    Recolour();
}

void CColorSlotDlg::OnInkIdChange()
{
    auto* ids = static_cast<CComboBox*>(GetDlgItem(1101));
    const int at = ids->GetCurSel();
    // With no selection, or item data outside m_items, the colour stays as it was.
    if (at < 0) return;
    const uintptr_t item = ids->GetItemData(at);
    if (item >= m_items.size()) return;
    m_crColour = m_items[item].colour;
    Recolour();
}

void CColorSlotDlg::OnColourButton()
{
    CColorDialog dlg(m_crColour, 0, this);
    if (dlg.DoModal() != IDOK) return;
    m_crColour = dlg.GetColor();
    Recolour();
}

void CColorSlotDlg::OnOK()
{
    auto* ids = static_cast<CComboBox*>(GetDlgItem(1101));
    const int at = ids->GetCurSel();
    // With no selection, the index is set to m_items.size(), which makes the next line store id 0.
    const uintptr_t item = at >= 0 ? ids->GetItemData(at) : m_items.size();
    m_nInkId = item < m_items.size() ? m_items[item].id : 0;
    // GetCurSel gives -1 when nothing is selected, and this clamps it to index 0.
    m_nDataIndex = std::max(0, static_cast<CComboBox*>(GetDlgItem(1103))->GetCurSel());
    // The base OnOK reads the radio group and the name back into m_nKind and m_strName.
    CDialog::OnOK();
}
