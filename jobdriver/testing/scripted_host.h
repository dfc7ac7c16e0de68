#pragma once
// A host for tests: records every message box and answers them from a script (the safe answer once the script is
// used up); reports the Escape toggle as many times as the test asks.
#include "jobdriver/kestrin_host.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CScriptedHost : public CKestrinHost
{
  public:
    struct Box
    {
        std::string text;
        std::string caption;
        KeBoxButtons buttons;
    };

    KeBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption, KeBoxButtons buttons) override
    {
        std::lock_guard lock(m_lock);
        m_boxes.push_back({text, caption, buttons});
        if (!m_answers.empty()) {
            const KeBoxAnswer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        switch (buttons) {
        case KeBoxButtons::Ok:
            return KeBoxAnswer::Ok;
        case KeBoxButtons::YesNo:
            return KeBoxAnswer::No;
        default:
            return KeBoxAnswer::Cancel;
        }
    }

    bool EscapeToggled() override
    {
        std::lock_guard lock(m_lock);
        if (m_escapes == 0) return false;
        --m_escapes;
        return true;
    }

    void Answer(KeBoxAnswer answer)
    {
        std::lock_guard lock(m_lock);
        m_answers.push_back(answer);
    }
    // The next n polls of the Escape toggle report a press.
    void PressEscape(int n = 1)
    {
        std::lock_guard lock(m_lock);
        m_escapes += n;
    }
    std::vector<Box> Boxes() const
    {
        std::lock_guard lock(m_lock);
        return m_boxes;
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_lock);
        std::vector<std::string> out;
        for (const Box& b : m_boxes)
            out.push_back(b.text);
        return out;
    }

  private:
    mutable std::mutex m_lock;
    std::vector<Box> m_boxes;
    std::deque<KeBoxAnswer> m_answers;
    int m_escapes = 0;
};
