#pragma once
// The colour assignment of one colour slot: its kind, name, display colour, global ink id and data index, with
// the ink ids, names and colours of the program folder's ink-id table "globalink.tbl".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "sharedctrls/color_edit.h"

constexpr UINT IDD_TITLECLR = 137, IDB_COLOURBUTTON = 138;

// One entry of the ink-id list: its id, its colour (0x00BBGGRR) and the text the list shows.
struct InkIdItem
{
    int id = 0;
    uint32_t colour = 0;
    std::string text;
    bool operator==(const InkIdItem&) const = default;
};

// A colour as the table writes it: decimal, or hexadecimal after "0x" (a single character is one hexadecimal
// digit).
uint32_t ParseInkColourText(const std::string& text);
// The entries of the table's text, one line each: "<id> <name> <colour>". Lines without a name and a colour are
// skipped; so are ids the record cannot hold (outside 0..255).
std::vector<InkIdItem> ParseInkIdTable(const std::string& text);
// The list offered when the table is missing: ids 0..15 as "-<id>-", each with the colour 0xFFFF.
std::vector<InkIdItem> PlaceholderInkIds();
// The list for the table at path: its entries, or the placeholders when it cannot be read.
std::vector<InkIdItem> LoadInkIdTable(const std::string& path);

class CColorSlotDlg : public CDialog
{
  public:
    explicit CColorSlotDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    void OnKindColour();
    void OnKindWhite();
    void OnKindVarnish();
    void OnInkIdChange();
    void OnColourButton();
    // The name edit coloured for the chosen kind.
    void Recolour();
    CColorEdit& NameEdit() { return m_name; }
    const std::vector<InkIdItem>& Items() const { return m_items; }

    // In: the ink-id table's path and the slot as it is; out: the slot as assigned.
    std::string m_strTablePath;
    int m_nKindIn = 1;
    int m_nKind = 0; // 0 colour ink, 1 white, 2 varnish
    CString m_strName;
    COLORREF m_crColour = 0;
    int m_nInkId = 0;
    int m_nDataIndex = 0;
    DECLARE_MESSAGE_MAP()

  private:
    CColorEdit m_name{ColorEditVariant::ConfigManager};
    CBitmap m_buttonPicture;
    std::vector<InkIdItem> m_items;
};
