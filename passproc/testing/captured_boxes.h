#pragma once
// The processor's messages to the operator (text, caption), as a test's notifier takes them: clear it first.
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> g_boxes;
inline void CaptureBox(const char* text, const char* caption)
{
    g_boxes.emplace_back(text, caption);
}
