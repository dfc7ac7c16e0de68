#pragma once
// CUiThreadPoster: the UI thread as a worker hands it a thread message, which the application's message map serves
// on that thread (the driver's job events, the abort question). The application gives its own thread.
#include "platform/ui/uitypes.h"

class CUiThreadPoster
{
  public:
    virtual ~CUiThreadPoster() = default;
    // Posts the message to the UI thread's queue from any thread; FALSE when it could not be posted.
    virtual BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};
