#pragma once
// Dialogs from templates, data exchange and validation, message boxes and the common dialogs.
#include <string>
#include <vector>

#include "platform/ui/velkor_ui_export.h"
#include "platform/ui/wnd.h"

VELKOR_UI_INTERFACE_BEGIN

struct CDialogTemplate;

class CDialog : public CWnd
{
  public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;
    DECLARE_DYNAMIC(CDialog)

    // Modal: builds the dialog from its template, runs OnInitDialog and a modal loop; returns the EndDialog
    // value, or -1 when the template is missing.
    virtual INT_PTR DoModal();
    // Modeless: builds the dialog as a child (WS_CHILD in the template) or top-level window.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // From a template object instead of a resource id.
    BOOL CreateIndirect(const CDialogTemplate& t, CWnd* parent = nullptr);
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    UINT GetTemplateId() const { return m_nIDTemplate; }
    // Dialog units to pixels with the dialog's font.
    void MapDialogRect(LPRECT rc) const;
    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

  protected:
    BOOL Build(const CDialogTemplate& t, CWnd* parent, bool modal);
    CFont m_dlgFont;
    int m_baseX = 6, m_baseY = 13;
    DECLARE_MESSAGE_MAP()
};

// Data exchange: DoDataExchange calls the DDX_ functions for each bound control; with m_bSaveAndValidate they
// read and check the controls, otherwise they fill them. The first failure shows the framework's message, named by
// the control's field (the label beside it, or a button's own caption), puts the focus on the control and makes
// the rest of the exchange do nothing; UpdateData then returns FALSE. A range check on a list's index asks for a
// choice from the list.
class CDataExchange
{
  public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    bool m_bFailed = false;
    int m_idLastControl = 0;
    bool m_bEditLastControl = false;
    // Marks the exchange failed after a message was shown; focus goes to the last control.
    void Fail();
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
};

void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// value = index of the checked button in the group that starts at control id (-1: none checked).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
struct SYSTEMTIME;
// A date-time control and a local time, both ways.
void DDX_DateTimeCtrl(CDataExchange* dx, int id, SYSTEMTIME& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxFloat(CDataExchange* dx, float const& value, float minVal, float maxVal);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);

// Ids of the framework's own strings; a module of the resource chain may give them in its language.
constexpr UINT AFX_IDP_PARSE_INT = 0xF110, AFX_IDP_PARSE_REAL = 0xF111, AFX_IDP_PARSE_INT_RANGE = 0xF112,
               AFX_IDP_PARSE_REAL_RANGE = 0xF113, AFX_IDP_PARSE_STRING_SIZE = 0xF114, AFX_IDP_PARSE_UINT = 0xF116;
// A list with no entry chosen; a check's message with the name of its field (%1 the field, %2 the message).
constexpr UINT AFX_IDP_PARSE_CHOICE = 0xF120, AFX_IDP_FIELD_MESSAGE = 0xF121;
// The captions of the message box's buttons.
constexpr UINT AFX_IDS_BUTTON_OK = 0xF130, AFX_IDS_BUTTON_CANCEL = 0xF131, AFX_IDS_BUTTON_YES = 0xF132,
               AFX_IDS_BUTTON_NO = 0xF133, AFX_IDS_BUTTON_ABORT = 0xF134, AFX_IDS_BUTTON_RETRY = 0xF135,
               AFX_IDS_BUTTON_IGNORE = 0xF136;
// The language of the chain's texts as a locale name ("zh_CN"): the toolkit's own dialogs (the file dialog's labels
// and buttons) speak it where the toolkit has a translation for it; without it they stay in English.
constexpr UINT AFX_IDS_TOOLKIT_LANGUAGE = 0xF140;
// The framework's message for an id with %1 and %2 filled in.
CString AfxFormatFrameworkString(UINT id, const char* arg1 = nullptr, const char* arg2 = nullptr);

// Message boxes. The caption defaults to the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = UINT(-1));
int AfxMessageBoxText(LPCTSTR text, LPCTSTR caption, UINT type, CWnd* owner);
// Ends every message box open on the screen as its Escape key would (No or Cancel, never Yes or OK by choice), for
// a program that must end while a question nobody answers is up. Boxes answered by a program's own CPerson are
// not on the screen and are not touched. The count of boxes ended.
int AfxEndOpenMessageBoxes();

// Common dialogs.
constexpr DWORD OFN_READONLY = 1, OFN_OVERWRITEPROMPT = 2, OFN_HIDEREADONLY = 4, OFN_ALLOWMULTISELECT = 0x200,
                OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000, OFN_EXPLORER = 0x80000;
struct OPENFILENAME
{
    DWORD Flags;
    std::string lpstrInitialDir;
    std::string lpstrTitle;
};

// The extension a file dialog adds to a saved name, from the default extension its caller gave ("cbk", ".cbk" or
// "*.cbk" all give "cbk"; a pattern with a wildcard left, "*.pr*" or "*.*", gives none).
std::string FileDialogExtension(const std::string& defExt);
// The name a save dialog writes for the name chosen: the name plus "." and the extension when it has no extension
// of its own (a name ending in it, in any case, or in another is kept); without an extension to add, as chosen.
std::string SavedFileName(const std::string& chosen, const std::string& defExt);

class CFileDialog
{
  public:
    // filter: "Name (*.a;*.b)|*.a;*.b|All (*.*)|*.*||" as the framework takes it.
    CFileDialog(BOOL openFile, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;
    virtual INT_PTR DoModal();
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    // Multiple selection.
    std::vector<std::string> GetPathNames() const { return m_paths; }
    OPENFILENAME m_ofn;

  private:
    BOOL m_open;
    std::string m_defExt, m_fileName, m_filter;
    CWnd* m_parent;
    std::vector<std::string> m_paths;
};

class CColorDialog
{
  public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CColorDialog() = default;
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_color; }

  private:
    COLORREF m_color;
    CWnd* m_parent;
};

class CFontDialog
{
  public:
    explicit CFontDialog(const LOGFONT* initial = nullptr, DWORD flags = 0, CDC* printer = nullptr,
                         CWnd* parent = nullptr);
    virtual ~CFontDialog() = default;
    virtual INT_PTR DoModal();
    void GetCurrentFont(LOGFONT* lf) const
    {
        if (lf) *lf = m_lf;
    }
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    LOGFONT m_lf{};

  private:
    CWnd* m_parent;
};

VELKOR_UI_INTERFACE_END
