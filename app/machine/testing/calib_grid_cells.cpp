// The machine pages' cell functions for the calibration tests while the head pages' own ones are not in the room:
// weak, so that the room's definitions take their place wherever both are linked. A header cell here is a flat
// grey face inside its frame (the head pages draw the cell bitmap); a value cell is drawn as the room draws it.
#include "app/machine/chromatic_ctrl.h"
#include "platform/ui/resource.h"

__attribute__((weak)) void DrawHeaderCell(CDC* dc, RECT* rc, LPCTSTR text, COLORREF textColour, int)
{
    CRect r(rc);
    dc->FillSolidRect(&r, RGB(230, 230, 230));
    dc->Draw3dRect(&r, RGB(190, 190, 190), RGB(190, 190, 190));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(textColour);
    dc->DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

__attribute__((weak)) void DrawHeaderCellId(CDC* dc, RECT* rc, UINT textId, COLORREF textColour, int fontHeight)
{
    DrawHeaderCell(dc, rc, LoadStringId(textId), textColour, fontHeight);
}

__attribute__((weak)) void DrawValueCell(CDC* dc, RECT* rc, LPCTSTR text, COLORREF bk)
{
    CRect r(rc);
    r.DeflateRect(1, 1);
    dc->FillSolidRect(&r, bk);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF - bk);
    dc->DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
