#include "app/mainwin/internal/color_row_list.h"

#include "platform/ui/readable.h"

BEGIN_MESSAGE_MAP(CColorRowList, CListCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CColorRowList::OnCustomDraw(NMHDR* nm, LRESULT* result)
{
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    case CDDS_ITEMPREPAINT:
        cd->clrTextBk = static_cast<COLORREF>(cd->nmcd.lItemlParam);
        // The opposite colour, in a shade that reads on it (a middle grey's opposite is the same grey).
        cd->clrText = ReadableOn(0xFFFFFF - cd->clrTextBk, cd->clrTextBk);
        *result = CDRF_DODEFAULT;
        return;
    default:
        *result = CDRF_DODEFAULT;
    }
}
