/*
 * Draws and edits a grid of layers against ink kinds on a static control. Each of the eight layer
 * words holds one bit per kind, and the count says how many rows are live. Measure derives the
 * cell size from the client rect, and painting and click hit-testing both call it first, so they
 * use the same cells. A left click flips the hit cell's bit, and SetLayout and GetLayout move the
 * count and the eight words as one nine-word block.
 */
#include "app/controls/layout_editor.h"

#include <algorithm>

#include "app/controls/layout_set_dlg.h"

BEGIN_MESSAGE_MAP(CLayoutEditor, CStatic)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CLayoutEditor::CLayoutEditor()
{
    // Every layer word starts as layer_kind::kKindMask until SetLayout replaces it.
    std::fill(std::begin(m_dwLayer), std::end(m_dwLayer), layer_kind::kKindMask);
}

void CLayoutEditor::GetLayout(uint32_t out[9]) const
{
    out[0] = m_nCount;
    std::copy(std::begin(m_dwLayer), std::end(m_dwLayer), out + 1);
}

void CLayoutEditor::SetLayout(const uint32_t in[9])
{
    // Only the count is clamped into 1..8; the eight words are copied as given. The GetSafeHwnd
    // check lets a layout be set before the window exists.
    m_nCount = std::clamp<uint32_t>(in[0], 1, kLayoutMaxLayers);
    std::copy(in + 1, in + 9, m_dwLayer);
    if (GetSafeHwnd()) Invalidate();
}

void CLayoutEditor::SetLayerCount(int count)
{
    const auto clamped = static_cast<uint32_t>(std::clamp(count, 1, kLayoutMaxLayers));
    if (clamped == m_nCount) return;
    m_nCount = clamped;
    if (GetSafeHwnd()) Invalidate();
}

void CLayoutEditor::Measure()
{
    CRect rc;
    GetClientRect(&rc);
    // The divisions round down, and max(1, ...) keeps HitTest's divisors nonzero on a tiny client.
    // A 220 x 217 client with three kinds gives columns of (220-40)/3 = 60 and rows of (217-25)/8
    // = 24.
    m_nColW = std::max(1, (rc.Width() - kNumberWidth) / kKinds);
    m_nRowH = std::max(1, (rc.Height() - kHeaderHeight) / kLayoutMaxLayers);
}

BOOL CLayoutEditor::HitTest(CPoint pt, int* layer, int* kind) const
{
    // Left of the checks or in the header nothing is hit (the division alone would round towards them).
    if (pt.x < kNumberWidth || pt.y < kHeaderHeight) return FALSE;
    const int column = (pt.x - kNumberWidth) / m_nColW;
    const int row = (pt.y - kHeaderHeight) / m_nRowH;
    // With count 3 and 60 x 24 cells, the point (100,49) gives column 1 and row 1, while (60,97)
    // gives row 3, which is past the count, so nothing is hit.
    if (column >= kKinds || row >= static_cast<int>(m_nCount)) return FALSE;
    *layer = row;
    *kind = column;
    return TRUE;
}

void CLayoutEditor::OnLButtonDown(UINT, CPoint pt)
{
    // Measured again because the client may have been resized since the last paint.
    Measure();
    int layer = 0, kind = 0;
    if (!HitTest(pt, &layer, &kind)) return;
    m_dwLayer[layer] ^= 1u << kind;
    Invalidate();
}

void CLayoutEditor::OnPaint()
{
    CPaintDC dc(this);
    Measure();
    CRect rc;
    GetClientRect(&rc);
    // Everything is drawn into a memory bitmap and copied in one BitBlt. Together with
    // OnEraseBkgnd returning TRUE, this keeps the grid from flickering.
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height());
    CBitmap* oldBitmap = mem.SelectObject(&picture);
    CFont* font = GetFont();
    CFont* oldFont = font ? mem.SelectObject(font) : nullptr;
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(0, 0, 0));

    // Rows up to the layer count are filled white and the rest kEmpty. For example, count 3 with
    // rows of 24 ends the white at 25 + 72 = 97.
    const int rowsBottom = kHeaderHeight + static_cast<int>(m_nCount) * m_nRowH;
    mem.FillSolidRect(0, 0, rc.Width(), rowsBottom, kRows);
    mem.FillSolidRect(0, rowsBottom, rc.Width(), rc.Height() - rowsBottom, kEmpty);

    // The header: the layer column, then a face for each kind.
    for (int i = 0; i <= kKinds; ++i) {
        CRect face = i == 0 ? CRect(0, 0, kNumberWidth, kHeaderHeight)
                            : CRect(kNumberWidth + (i - 1) * m_nColW, 0, kNumberWidth + i * m_nColW, kHeaderHeight);
        mem.DrawFrameControl(&face, DFC_BUTTON, DFCS_BUTTONPUSH);
        CString text;
        text.LoadString(kLayoutHeaderTexts[i]);
        mem.DrawText(text, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    CPen pen(PS_SOLID, 1, kLines);
    CPen* oldPen = mem.SelectObject(&pen);
    for (uint32_t row = 0; row <= m_nCount; ++row) {
        const int y = kHeaderHeight + static_cast<int>(row) * m_nRowH;
        mem.MoveTo(0, y);
        mem.LineTo(rc.Width(), y);
    }
    for (int x : {0, kNumberWidth, kNumberWidth + m_nColW, kNumberWidth + 2 * m_nColW, kNumberWidth + 3 * m_nColW}) {
        mem.MoveTo(x, kHeaderHeight);
        mem.LineTo(x, rowsBottom);
    }
    mem.SelectObject(oldPen);

    for (uint32_t row = 0; row < m_nCount; ++row) {
        const int top = kHeaderHeight + static_cast<int>(row) * m_nRowH;
        CRect number(0, top, kNumberWidth, top + m_nRowH);
        CString text;
        text.Format("%u", row + 1);
        mem.DrawText(text, &number, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        for (int k = 0; k < kKinds; ++k) {
            const int cx = kNumberWidth + k * m_nColW + m_nColW / 2;
            const int cy = top + m_nRowH / 2;
            CRect box(cx - kCheckSide / 2, cy - kCheckSide / 2, cx + kCheckSide / 2, cy + kCheckSide / 2);
            const bool on = (m_dwLayer[row] >> k) & 1;
            mem.DrawFrameControl(&box, DFC_BUTTON, DFCS_BUTTONCHECK | (on ? DFCS_CHECKED : 0));
        }
    }

    dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    // The old font and bitmap go back into the memory DC before it is destroyed.
    if (oldFont) mem.SelectObject(oldFont);
    mem.SelectObject(oldBitmap);
}
