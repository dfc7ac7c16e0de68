/*
 * Draws its text as a row of pictures from a digit strip, which is loaded into an image list the
 * first time it is needed. OnPaint whitens the whole control and redraws every cell. SetText keeps
 * the previously shown text, and when it can draw, repaints only the cells that differ and blanks
 * the cells past the new end.
 */
#include "app/mainwin/digital_led.h"

#include "app/controls/velkor_resources.h"
#include "platform/ui/resource.h"

namespace {

// Cell i starts at x = 2 + 10 i, so the fourth character (i = 3) starts at 32. 13 is the strip
// index used for any character without its own picture.
constexpr int kCellPitch = 10, kCellLeft = 2, kCellTop = 2, kBlankCell = 13;
constexpr COLORREF kWhite = RGB(255, 255, 255);

} // namespace

BEGIN_MESSAGE_MAP(CDigitalLED, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDigitalLED::CDigitalLED() = default;

CDigitalLED::~CDigitalLED()
{
    if (m_hWnd) DestroyWindow();
}

// '7' gives 7, ':' 10, '-' 11, '.' 12, and a letter or a space 13.
int CDigitalLED::CellOf(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c == ':') return 10;
    if (c == '-') return 11;
    if (c == '.') return 12;
    return kBlankCell;
}

bool CDigitalLED::LoadDigits()
{
    // The image list is filled only once; later calls return at once.
    if (m_bDigits) return true;
    CBitmap strip;
    HBITMAP h = VelkorResourcePack()->LoadBitmap(kDigitStripBitmap);
    if (!h) return false;
    (void)strip.Attach(h);
    const CSize size = strip.GetBitmapDimension();
    if (!m_digits.Create(int(kDigitCellWidth), size.cy, ILC_COLOR24 | ILC_MASK, int(kDigitCellCount), 0)) return false;
    m_bDigits = m_digits.Add(&strip, COLORREF(kDigitMaskColour)) >= 0;
    return m_bDigits;
}

void CDigitalLED::DrawCell(CDC& dc, int index, char c)
{
    const int x = kCellLeft + kCellPitch * index;
    // The cell's ground first: a blank or a digit with fewer segments must not show what was there.
    const int height = m_bDigits ? m_digits.GetImageSize().cy : 0;
    dc.FillSolidRect(x, kCellTop, int(kDigitCellWidth), height, kWhite);
    if (m_bDigits) (void)m_digits.Draw(&dc, CellOf(c), CPoint(x, kCellTop), ILD_TRANSPARENT);
}

void CDigitalLED::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kWhite);
    (void)LoadDigits();
    for (size_t i = 0; i < m_strText.size(); ++i)
        DrawCell(dc, int(i), m_strText[i]);
}

void CDigitalLED::SetText(LPCTSTR text)
{
    const std::string next = text ? text : "";
    if (next == m_strText) return;
    m_strPrev = m_strText;
    m_strText = next;
    // Before the window exists, or when the strip fails to load, only the stored texts change and
    // the next OnPaint draws everything.
    if (!m_hWnd || !LoadDigits()) return;
    CClientDC dc(this);
    for (size_t i = 0; i < m_strText.size(); ++i)
        if (i >= m_strPrev.size() || m_strPrev[i] != m_strText[i]) DrawCell(dc, int(i), m_strText[i]);
    for (size_t i = m_strText.size(); i < m_strPrev.size(); ++i)
        DrawCell(dc, int(i), ' ');
}
