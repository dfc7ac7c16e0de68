#pragma once
// CMsgBoxDlg: the program's own message box. The type word of a message box chooses its icon and its row of
// buttons; the box sizes itself to its text each time it paints, growing or shrinking evenly on both sides.
#include <string>
#include <vector>

#include "app/controls/xp_dialog_ex.h"
#include "skin/xpbutton.h"

class CRunSettings;

constexpr UINT kMsgBoxTemplate = 212;
constexpr UINT kMsgBoxIconStop = 217, kMsgBoxIconQuestion = 215, kMsgBoxIconExclamation = 216, kMsgBoxIconOther = 214;
constexpr int kMsgBoxButtonWidth = 100, kMsgBoxButtonHeight = 25, kMsgBoxButtonStep = 125;

// What a type word chooses: the icon picture, the button row, its buttons in order and the button area's width.
struct MsgBoxChoice
{
    UINT iconId;
    int row;
    std::vector<int> buttons;
    int areaWidth;
};
MsgBoxChoice ChooseMsgBox(UINT type);
// The caption's string id of button id 1..7.
UINT MsgBoxButtonTextId(int id);

// Where the box's parts go for a text of textSize and a button area of areaWidth, with work as the current work
// area: the work area grows or shrinks by half the difference on each side.
struct MsgBoxLayout
{
    CSize needed;   // the work area's new size
    CRect work;     // the new work area (client coordinates of the old window)
    CPoint button0; // top-left of the first button
    CRect text;     // where the text is drawn
};
MsgBoxLayout LayoutMsgBox(CSize textSize, int areaWidth, const CRect& work);

class CMsgBoxDlg : public CXPDialogEx
{
  public:
    explicit CMsgBoxDlg(CWnd* parent = nullptr);
    ~CMsgBoxDlg() override;

    // Runs the box; either text may be null to keep the current one. Returns the pressed button's id.
    INT_PTR DoMessageBox(LPCTSTR text, LPCTSTR caption, UINT type);
    // Ends every box now running as if its No (else Cancel, else its last button) were pressed, for a program that
    // must end while nobody answers them; the count of boxes ended.
    static int EndOpenBoxes();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPaint();
    void OnButton(UINT id);
    DECLARE_MESSAGE_MAP()

    // What the box holds (tests).
    const MsgBoxChoice& Choice() const { return m_choice; }
    const CString& GetCaption() const { return m_strCaption; }
    const CString& GetText() const { return m_strText; }
    CXPButton* Button(int i) { return i >= 0 && i < m_nCount ? &m_btn[i] : nullptr; }

  private:
    static std::vector<CMsgBoxDlg*>& OpenBoxes();

    CString m_strCaption;
    CString m_strText;
    CBitmap m_bmpIcon;
    CSize m_szIcon;
    MsgBoxChoice m_choice{kMsgBoxIconOther, 1, {IDOK}, 150};
    int m_nCount = 0;
    int m_nAreaWidth = 150;
    CXPButton m_btn[3];
};

// The application's two message boxes: caption, text and type; and a text by string id under the OEM message
// title (the run settings' message title).
INT_PTR ShowMsgBox(LPCTSTR caption, LPCTSTR text, UINT type);
INT_PTR ShowMsgBoxID(const CRunSettings& runSettings, UINT textId, UINT type);

// A record of the media folder that was not saved, renamed or removed: string textId with the record's name and its
// file's path put in at its two "%s", in a warning box. The log holds the system's own reason.
constexpr UINT kModeNotSavedText = 52810, kLayoutNotSavedText = 52811, kMediumNotSavedText = 52812,
               kNotRenamedText = 52813, kNotRemovedText = 52814;
void ShowRecordNotSaved(const CRunSettings& runSettings, UINT textId, const std::string& name, const std::string& file);
