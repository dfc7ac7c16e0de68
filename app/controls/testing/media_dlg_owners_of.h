#pragma once
// The media dialogs' owners as the program's top builds them, from an application of a test's own.
#include "app/controls/media_dlgs.h"
#include "app/core/velkor_app.h"

inline MediaDlgOwners MediaDlgOwnersOf(CVelkorApp& app)
{
    return {app.Settings(),
            app.StartState(),
            app.RunSettings(),
            app.MachineConfig(),
            app.Machine(),
            app,
            [&app](const MachineOpParams& params, UINT textId) { return app.Links().RunMachineOp(params, textId); },
            [&app] { return app.Links().MainDlgLink(); },
            app.Media()};
}
