#pragma once
// The "Image Properties" dialog: shows the size of the image being opened and asks for its resolutions.
#include "platform/ui/dialog.h"

constexpr UINT IDD_IMGOPT = 1000;
constexpr UINT IDC_IMGOPT_WIDTH = 1000;  // width read-out
constexpr UINT IDC_IMGOPT_HEIGHT = 1001; // height read-out
constexpr UINT IDC_IMGOPT_COLORS = 1002; // plane count
constexpr UINT IDC_IMGOPT_XDPI = 1003;
constexpr UINT IDC_IMGOPT_YDPI = 1005;

class CImgOptDlg : public CDialog
{
  public:
    explicit CImgOptDlg(CWnd* parent = nullptr);

    // Before the dialog is shown: the image and the read-outs for the current resolutions.
    void SetImage(int width, int height, int planes);

    int m_nWidth = 0;  // pixels
    int m_nHeight = 0; // lines
    int m_nXDpi = 720;
    int m_nYDpi = 720;
    CString m_strWidth;
    CString m_strHeight;
    CString m_strColors;

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnChangeXDpi();
    void OnChangeYDpi();
    DECLARE_MESSAGE_MAP()

  private:
    // Takes the number in an edit into value; false (value untouched) while the edit holds no number.
    bool ReadDpi(UINT id, int& value) const;
    void ShowReadout(UINT id, const CString& text);
};

// Shows dlg modally from the driver's own resources (they come first in the resource chain while it runs and
// leave it afterwards, so the program's own ids are never shadowed for long). DoModal's result.
INT_PTR RunImgOptDlg(CImgOptDlg& dlg);
