#pragma once
// Private to the layer: the dispatcher that serves posted and cross-thread sent messages, calls and timers on the
// UI thread.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/ui/wnd.h"

namespace ui_p {

struct Timer
{
    HWND h;
    UINT_PTR id;
    uint32_t interval;
    uint64_t due;
    uint64_t seq; // order of equal due times: the older timer first
};

// Made once on the UI thread with the application; until then nothing can be posted or sent across threads.
void StartDispatcher();

// Queues a message for the UI thread; false when there is no UI thread yet (the message is dropped).
[[nodiscard]] bool PostToUi(const MSG& m);
// Runs fn on the UI thread after the current event (inside whatever loop is running).
void PostCall(std::function<void()> fn);
// From another thread: queues the message ahead of posted ones and waits until the UI thread served it. False
// when there is no UI thread, or the window went before the message was served.
[[nodiscard]] bool SendFromWorker(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
// From another thread: runs fn on the UI thread, served like a send, and waits for it.
void CallFromWorker(const std::function<void()>& fn);
// Sends from other threads not yet served or dropped from the list (for tests).
size_t ListedSends();

// Timers by window and id on the kernel clock.
void SetTimerFor(HWND h, UINT_PTR id, uint32_t ms);
[[nodiscard]] bool KillTimerFor(HWND h, UINT_PTR id);
void KillAllTimers(HWND h);
[[nodiscard]] bool HasTimerFor(HWND h, UINT_PTR id);
// The earliest timer due at or before limit, moved on by its interval; false when none.
[[nodiscard]] bool TakeDueTimer(uint64_t limit, Timer& out);

} // namespace ui_p
