// The wizard pages' white background.
#include "app/machine/wizard_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/controls/msg_box_dlg.h"
#include "app/core/config_set.h"
#include "app/core/printer_settings.h"
#include "app/core/special_tasks.h"
#include "app/machine/adjust_page.h"
#include "platform/kernel/log.h"

// Only WM_ERASEBKGND is routed here; every other message falls to CDialog's map.
BEGIN_MESSAGE_MAP(CWizardPage, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CWizardPage::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, RGB(255, 255, 255));
    // Returning TRUE reports the background as erased, so no default erase paints over the white
    // fill.
    return TRUE;
}
