#pragma once
// CMsgCtrl: the message line below the main window's work area. One line, time-stamped and coloured by level,
// blinking while a message above level 0 waits for the operator; it keeps every message of the run in memory.
#include <list>

#include "platform/kernel/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

class CErrorTextMan;

// One message added to the line. Kept in memory only (never written), oldest first.
struct MsgRecord
{
    int nLevel = 0; // 0 plain, 1 note, 2 warning, 3 error
    UINT nCode = 0;
    SYSTEMTIME time{};
};

// The look of a level: the string id of its text (formatted with the code) and its colour.
struct MsgLevelLook
{
    UINT textId;
    COLORREF colour;
};
constexpr int kMsgLevels = 4;
constexpr MsgLevelLook kMsgLevelLooks[kMsgLevels] = {
    {51596, RGB(255, 255, 255)},
    {51592, 0xC8967D},
    {51594, 0x00FFFF},
    {51595, 0x0000FF},
};
// Text colour of level 0 in the resting look.
constexpr COLORREF kMsgPlainText = 0x640000;
constexpr COLORREF kMsgFrame = 0xC8967D;
constexpr UINT kMsgLevelIcons = 210;
constexpr UINT_PTR kMsgBlinkTimer = 1;
constexpr UINT kMsgBlinkMs = 1000;

class CMsgCtrl : public CStatic
{
  public:
    CMsgCtrl();
    ~CMsgCtrl() override;

    // A child line with the notify style at rect of parent.
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // Where the texts of a code come from when a message has none (may stay null: empty texts).
    void SetErrorTexts(const CErrorTextMan* texts) { m_pTexts = texts; }

    // Appends a record with the local time and shows it: prefix "hh:mm:ss " and the level's text with the code;
    // the text, or without one the code's description texts. A level above 0 starts the blinking.
    void AddMessage(int level, UINT code, LPCTSTR text);
    // The same display without a record: the current time, the level's text and three blanks, and the text.
    void ShowMessage(int level, UINT code, LPCTSTR text);
    // The newest record, or null.
    const MsgRecord* GetLastMessage() const { return m_records.empty() ? nullptr : &m_records.back(); }
    const std::list<MsgRecord>& Records() const { return m_records; }
    // Stops the blinking and shows the resting look.
    void StopBlink();
    // Level 0, no texts, no blinking, code -1.
    void ClearMessage();

    // What the line shows now.
    int GetLevel() const { return m_nLevel; }
    UINT GetCode() const { return m_nCode; }
    const CString& GetPrefix() const { return m_strPrefix; }
    const CString& GetText() const { return m_strMsg; }
    const CString& GetText2() const { return m_strMsg2; }
    BOOL IsBlinking() const { return m_bBlink; }
    // TRUE while the lit phase is shown.
    BOOL IsLit() const { return m_bBlink && m_bLit; }

    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnLButtonUp(UINT flags, CPoint pt);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

  private:
    void Show(int level, UINT code, const SYSTEMTIME& t, LPCTSTR text, const char* afterLevel);
    void Draw(CDC& dc, bool lit);
    void LoadIcons();

    std::list<MsgRecord> m_records;
    const CErrorTextMan* m_pTexts = nullptr;
    int m_nLevel = 0;
    UINT m_nCode = UINT(-1);
    CString m_strMsg, m_strMsg2, m_strPrefix;
    BOOL m_bBlink = FALSE;
    // The lit phase is shown; each tick of the blinking flips it.
    BOOL m_bLit = FALSE;
    CImageList m_icons;
    BOOL m_bIcons = FALSE;
    CBrush m_frameBrush;
    CFont m_font;
};
