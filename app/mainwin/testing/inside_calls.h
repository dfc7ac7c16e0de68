#pragma once
// The main window's owners as the program builds them, with the calls that reach past the window's owners left
// empty: the print road's start, stop and head refresh, the media measurement and the dialogs of other rooms. A test
// gives those it drives; the others do nothing, so that a test's window never opens another room's modal dialog nor
// starts a job by itself.
#include "app/bundles/owner_bundles.h"

inline MainDlgOwners InsideCallsOnly(MainDlgOwners owners)
{
    MainDlgCalls& c = owners.calls;
    c.startFirstTask = nullptr;
    c.stop = nullptr;
    c.refreshHeadState = nullptr;
    c.measureMedia = nullptr;
    c.mediaPause = nullptr;
    c.addPrintRecord = nullptr;
    c.maintPassword = nullptr;
    c.maintLevel3Code = nullptr;
    c.motionDebug = nullptr;
    c.usageInfo = nullptr;
    c.makePrintRecords = nullptr;
    return owners;
}
