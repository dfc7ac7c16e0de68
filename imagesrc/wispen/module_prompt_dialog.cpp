// The module's question is the "Image Properties" dialog, built from the driver's own resources.
#include <dlfcn.h>
#include <stdexcept>

#include "imagesrc/wispen/internal/imgoptdlg.h"
#include "imagesrc/wispen/internal/module_prompt.h"
#include "platform/ui/wnd.h"

namespace {

void KeepLoaded(void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname) dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Once a dialog has run, neither the window layer (which this module may have been the first to bring into the
// process, toolkit and all) nor this module may leave the process: the UI thread can still be releasing a call
// of ours after the answer reached the opening thread and the host unloads the driver.
void KeepLoadedForTheUiThread()
{
    KeepLoaded(reinterpret_cast<void*>(&AfxRunOnUiThread));
    KeepLoaded(reinterpret_cast<void*>(&KeepLoadedForTheUiThread));
}

void Ask(WispenImageProps& props)
{
    CImgOptDlg dlg;
    dlg.m_nXDpi = props.xDpi;
    dlg.m_nYDpi = props.yDpi;
    dlg.SetImage(props.width, props.height, props.planes);
    // OK and the close box both keep what the fields last held; a dialog that could not be built keeps the
    // proposal.
    if (RunImgOptDlg(dlg) != -1) {
        props.xDpi = dlg.m_nXDpi;
        props.yDpi = dlg.m_nYDpi;
    }
}

void AskWithDialog(WispenImageProps& props)
{
    KeepLoadedForTheUiThread();
    bool failed = false;
    // Dialogs live on the UI thread; an open on a worker thread asks there and waits for the answer.
    AfxRunOnUiThread([&props, &failed] {
        try {
            Ask(props);
        } catch (...) {
            failed = true; // not through the toolkit's event loop: the driver fails the open instead
        }
    });
    if (failed) throw std::runtime_error("the image properties could not be asked");
}

} // namespace

WispenResolutionPrompt WispenModulePrompt()
{
    return &AskWithDialog;
}
