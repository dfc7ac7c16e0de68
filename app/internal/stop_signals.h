#pragma once
#include <thread>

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
