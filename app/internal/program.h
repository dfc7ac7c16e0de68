#pragma once
// The main program's application object as the program runs it: the application object's start and end with the
// main window as its main dialog, and the thread that turns the stop signals into an orderly exit.
#include "app/core/velkor_app.h"

#include <memory>
#include <thread>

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

// SIGTERM, SIGINT and SIGHUP, blocked in the calling thread (and so in every thread it starts afterwards) and waited
// for by a thread of their own, which posts each as an exit request to the UI thread: a handler could not post, since
// the window layer's posting takes locks. Made before any other thread starts; its thread ends when it goes.
class CStopSignals
{
  public:
    CStopSignals();
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;
    // From now on each signal is posted to the thread uiThread as CVelkorApp::kExitRequestMessage.
    void Start(unsigned long uiThread);

  private:
    std::thread m_thread;
};
