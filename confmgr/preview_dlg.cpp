// The record editor's preview: the lines of the record's head rows, scaled by two sliders.
#include "confmgr/internal/preview_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A coordinate far outside any window is drawn at the window's far side, not converted beyond an int.
int Pixel(double v)
{
    // Inside the range it truncates toward zero: -2.7 gives -2, and 3.0e9 becomes 1000000 first.
    return int(std::clamp(v, -1.0e6, 1.0e6));
}

} // namespace

BEGIN_MESSAGE_MAP(CPreviewDlg, CDialog)
ON_WM_PAINT()
ON_WM_SIZE()
ON_NOTIFY(NM_RELEASEDCAPTURE, 1079, OnSliderReleased)
ON_NOTIFY(NM_RELEASEDCAPTURE, 1080, OnSliderReleased)
END_MESSAGE_MAP()

BOOL CPreviewDlg::OnInitDialog()
{
    // Both sliders run from 1 to 50; the scales change only when a slider is released.
    auto* xs = static_cast<CSliderCtrl*>(GetDlgItem(1079));
    xs->SetRange(1, 50);
    xs->SetPos(25);
    auto* ys = static_cast<CSliderCtrl*>(GetDlgItem(1080));
    ys->SetRange(1, 50);
    ys->SetPos(10);
    return CDialog::OnInitDialog();
}

void CPreviewDlg::OnSliderReleased(NMHDR*, LRESULT*)
{
    const int xp = static_cast<CSliderCtrl*>(GetDlgItem(1079))->GetPos();
    const int yp = static_cast<CSliderCtrl*>(GetDlgItem(1080))->GetPos();
    // The scales are always positive: X position 25 gives 25/25+0.1 = 1.1 (range 0.14 to 2.1), and
    // Y position 10 gives 10/20+0.1 = 0.6.
    m_fXScale = float(xp) / 25.0f + 0.1f;
    m_fYScale = float(yp) / 20.0f + 0.1f;
    char text[64];
    std::snprintf(text, sizeof text, "X向比率系数:%0.1f", double(m_fXScale));
    SetDlgItemText(1081, text);
    std::snprintf(text, sizeof text, "Y向比率系数:%0.1f", double(m_fYScale));
    SetDlgItemText(1082, text);
    Invalidate();
}

void CPreviewDlg::Draw(CDC& dc, const CRect& client) const
{
    if (!m_pRecord) return;
    const tag_PrintHeadOpt& r = *m_pRecord;
    // Without a head resolution there is no nozzle length to draw.
    if (!(r.fHeadDpi > 0.0f) || !(m_fXScale > 0.0f) || !(m_fYScale > 0.0f)) return;
    // These bounds keep the indexes inside the record's tables: head c*8+g and entry head*16+k.
    const int colours = std::clamp(int(r.nColours), 0, 16);
    const int groups = std::clamp(int(r.nGroups), 0, 8);
    const int splits = std::clamp(int(r.nSplitCount), 0, 16);
    // The millimetres of one nozzle row divided by the Y scale give pixels: 128 jets at 180 dpi
    // with scale 0.6 make 18.06/0.6, about 30 pixels.
    const double length = double(r.nJetsPerGroup) * 25.4 / double(r.fHeadDpi) / double(m_fYScale);
    for (int c = 0; c < colours; ++c) {
        CPen pen(PS_SOLID, 4, r.dwColourRGB[c]);
        CPen* old = dc.SelectObject(&pen);
        for (int g = 0; g < groups; ++g) {
            const int head = c * 8 + g;
            // Each head's lines start 10 pixels above the bottom, raised by its Y offset in the
            // same units, and run upward.
            const double y0 = double(client.bottom - 10) -
                              double(r.nHeadYOffset[head]) * 25.4 / double(r.fHeadDpi) / double(m_fYScale);
            for (int k = 0; k < splits; ++k) {
                const int32_t pos = r.nPosA[head * 16 + k][m_bHomeRight ? 0 : 1];
                // Micrometres over 1000 times the X scale, truncated: 55000 at scale 1.1 gives 50,
                // so the line is drawn at x = 60.
                const int x = 10 + int(std::trunc(double(pos) / (double(m_fXScale) * 1000.0)));
                dc.MoveTo(x, Pixel(y0));
                dc.LineTo(x, Pixel(y0 - length));
            }
        }
        // The old pen goes back before the loop's pen is destroyed.
        dc.SelectObject(old);
    }
}

void CPreviewDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    Draw(dc, rc);
}
