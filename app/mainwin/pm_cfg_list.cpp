#include "app/mainwin/internal/pm_cfg_list.h"

#include "platform/ui/readable.h"

BEGIN_MESSAGE_MAP(CPmCfgList, CListCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CPmCfgList::OnCustomDraw(NMHDR* nm, LRESULT* result)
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
