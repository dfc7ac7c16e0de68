#pragma once
// The dialog that writes the calibration pattern images for a RIP to print.
#include <memory>
#include <string>

#include "platform/outside/textraster/textraster.h"
#include "platform/ui/dialog.h"

constexpr UINT IDD_GENADJFILE = 102;

class CCalibImagesDlg : public CDialog
{
  public:
    explicit CCalibImagesDlg(CWnd* parent = nullptr);
    ~CCalibImagesDlg() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnSelectAll();
    void OnGenerate();

    // In: what the record editor hands over.
    std::string m_strProgramFolder;
    int m_nHeadType = 0;
    float m_fHeadDpi = 0, m_fCalibDpi = 0, m_fEncoderDpi = 0;
    int m_nColourIndex = 0, m_nGroupIndex = 0;
    // The dialog's values.
    int m_nNameId = 0;
    int m_bTwoColours = 0;
    int m_bPattern[7] = {1, 1, 1, 1, 1, 1, 1};
    int m_bSelectAll = 0;
    CString m_strLogo = "Corvel Electronic Device";
    int m_bPreview = 0;
    int m_bColourPrint = 0;
    // The folder of the last generation.
    std::string m_strOutput;
    // The rasteriser the labels are drawn with (null: the face "Arial" of the system, made on first use).
    ITextRaster* m_pText = nullptr;
    DECLARE_MESSAGE_MAP()

  private:
    std::unique_ptr<ITextRaster> m_ownText;
};
