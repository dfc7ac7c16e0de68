/*
 * Records, under one lock, every window message, posted thread message and string message that the
 * code under test sends to its host, each with its tick time. A test can make a set number of
 * coming posts fail, then read back copies of what was recorded.
 */
#pragma once
// A host that records the job events it is given.
#include "jobdriver/kestrin.h"
#include "jobdriver/testing/scripted_host.h"
#include "platform/kernel/clock.h"

#include <mutex>
#include <vector>

class CEventHost : public CScriptedHost
{
  public:
    struct Event
    {
        // The target tells a refused post from an accepted one, so a test can check that a message
        // was tried even though it did not get through.
        char target; // 'w' window, 't' thread (posted), 'r' thread (refused)
        unsigned message;
        int wParam;
        int lParam;
        uint64_t timeMs;
        bool operator==(const Event&) const = default;
    };

    void SendWindowMessage(HWND, unsigned message, int wParam, int lParam) override
    {
        std::lock_guard lock(m_lock);
        m_events.push_back({'w', message, wParam, lParam, GetTickCount64()});
    }
    // Each post made while refusals remain is recorded as 'r' and returns false. Later posts are
    // recorded as 't' and return true.
    bool PostThreadMessage(unsigned long, unsigned message, int wParam, int lParam) override
    {
        std::lock_guard lock(m_lock);
        const bool refused = m_refusals > 0;
        if (refused) --m_refusals;
        m_events.push_back({refused ? 'r' : 't', message, wParam, lParam, GetTickCount64()});
        return !refused;
    }
    void ShowStringMessage(int stringId) override
    {
        std::lock_guard lock(m_lock);
        m_strings.push_back(stringId);
    }

    // Sets the count of posts to refuse rather than adding to it: RefusePosts(2) followed by three
    // posts gives 'r', 'r', 't'.
    void RefusePosts(int n)
    {
        std::lock_guard lock(m_lock);
        m_refusals = n;
    }
    // Returns a copy taken under the lock, so the test can read it while other threads keep
    // recording.
    std::vector<Event> Events()
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    std::vector<int> Strings()
    {
        std::lock_guard lock(m_lock);
        return m_strings;
    }

  private:
    std::mutex m_lock;
    std::vector<Event> m_events;
    std::vector<int> m_strings;
    int m_refusals = 0;
};
