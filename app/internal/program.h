#pragma once
// The main program's application object as the program runs it: the application object's start and end with the
// main window as its main dialog.
#include "app/core/velkor_app.h"

#include <memory>

class CVelkorDlg;
class CMachinePages;
class CQueueTaskDlg;

class CVelkorProgram : public CVelkorApp
{
  public:
    // The driver on a context of the program's own, or on the one given (CVelkorApp).
    explicit CVelkorProgram(CKeContext* driverContext = nullptr);
    ~CVelkorProgram() override;

    // The main window from CreateMainDialog to DestroyMainDialog (null otherwise).
    CVelkorDlg* MainDialog() const { return m_dlg.get(); }

  protected:
    BOOL CreateMainDialog() override;
    INT_PTR RunMainDialog() override;
    void DestroyMainDialog() override;
    void OnExitRequest() override;

  private:
    // The machine pages' link outlives the main window that holds it.
    std::unique_ptr<CMachinePages> m_machinePages;
    std::unique_ptr<CVelkorDlg> m_dlg;
    std::unique_ptr<CQueueTaskDlg> m_taskDialog;
};
