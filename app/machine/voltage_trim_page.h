#pragma once
// CVoltageTrimPage: per print head, a temperature-compensation curve of drive-voltage trims (points of temperature
// and signed trim) in a list and a chart, all heads' curves kept in a ".vtc" file. The page has no tab in the
// maintenance view; whoever shows it hands it the heads to show as tabs (the heads in use, as the head
// temperature/voltage grid finds them). A dialog (CTrimPointDlg) enters one trim point.
#include <array>
#include <vector>

#include "app/core/error_report.h"
#include "app/machine/vtrim_chart.h"
#include "app/machine/vtrim_file.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CRunSettings;

constexpr UINT kVTrimPageTemplate = 199;
namespace vtrim {
constexpr UINT kTabs = 1000, kList = 1162, kChart = 1164;
constexpr UINT kOpen = 1163, kAdd = 1161, kSave = 1160, kButton1140 = 1140, kPageFlag = 1165, kButton1145 = 1145,
               kWaveFile = 1171, kEnable = 1173, kHeadValue = 1172;
constexpr UINT kNodeTemp = 1168, kNodeTrim = 1167;
// Texts: duplicate temperature, refused file, the dialog's caption, a head full, a file not written.
constexpr UINT kStrDuplicate = 51727, kStrBadFile = 51728, kStrNodeCaption = 51729, kStrHeadFull = 52803,
               kStrNotWritten = 52804;
constexpr const char* kFilter = "Vtrim Compensation File(*.vtc)|*.vtc||";
constexpr const char* kWaveFilter = "X382 WaveForm File(*.txt)|*.txt|All File(*.*)|*.*||";
} // namespace vtrim

class CVoltageTrimPage : public CDialog, public CVTrimCurveSource
{
  public:
    CVoltageTrimPage(const CRunSettings& runSettings, ErrorReport report, CWnd* parent = nullptr);
    ~CVoltageTrimPage() override;

    // The heads shown as tabs (before the window is made); each gets a curve colour in tab order.
    void SetHeads(const std::vector<int>& heads);
    void SetAccessLevel(int level);

    // The curves the chart reads.
    int CurveColour(int curve) const override;
    const std::vector<tag_VTrimItem>& CurvePoints(int curve) const override;
    int LineMode() const override { return m_bPageFlag; }

    // What the page holds, for tests.
    int CurrentHead() const;
    const VTrimHead& Head(int h) const { return m_heads[size_t(h)]; }
    CListCtrl& List() { return m_List; }
    CVTrimChart& Chart() { return m_Chart; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnTabChange(NMHDR*, LRESULT*);
    void OnListDblClk(NMHDR*, LRESULT*);
    void OnAdd();
    void OnSave();
    void OnOpen();
    void OnWaveFile();
    void OnButton1140() {}
    void OnButton1145() {}
    void OnEnable();
    void OnHeadValueChange();
    void OnPageFlag();
    void OnDestroy();
    void OnOK() override {}
    void OnCancel() override {}
    // Removes every selected row's point of the current head (the Delete key in the list).
    void DeleteSelected();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowHead();
    void FillList();

    const CRunSettings& m_runSettings;
    ErrorReport m_report;
    std::array<VTrimHead, kVTrimHeads> m_heads;
    std::vector<int> m_tabs;
    int m_bPageFlag = 0;
    int m_nLevel = 0;
    CTabCtrl m_Tabs;
    CListCtrl m_List;
    CVTrimChart m_Chart;
};
