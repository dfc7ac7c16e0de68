/*
 * Implements the main-window link for tests by turning calls into text lines appended to calls, so
 * a test can compare the sequence as strings. Numbers are written with std::to_string, and task
 * pointers become "task" or "none". Two calls do more than record: the work-view speed is capped
 * at 3 in place, and the position read returns curX and curY, which a test sets beforehand; that
 * read leaves no line.
 */
#pragma once
// A main-window link for tests: records every call as one line of text, in order.
#include "app/core/main_dlg_link.h"

#include <string>
#include <vector>

class CRecordingMainLink : public CMainDlgLink
{
  public:
    // Oldest call first; nothing here clears it, so it grows for the object's whole life.
    std::vector<std::string> calls;

    void LogMessage(UINT level, UINT code, LPCTSTR text) override
    {
        // A null text is written as "(null)", so the line never dereferences a null pointer.
        Add("LogMessage " + std::to_string(level) + " " + std::to_string(code) + " " + (text ? text : "(null)"));
    }
    void ClearMessageLine() override { Add("ClearMessageLine"); }
    void ShowTaskStatus(const tag_PRINT_TASKITEM* task) override
    {
        Add(std::string("ShowTaskStatus ") + (task ? "task" : "none"));
    }
    void SetWorkViewSpeed(int* speedLevel) override
    {
        // The cap is written back through the pointer, so the caller sees it too: a level of 5
        // becomes 3 and is logged as 3. Lower values pass unchanged.
        if (*speedLevel > 3) *speedLevel = 3;
        Add("SetWorkViewSpeed " + std::to_string(*speedLevel));
    }
    void ShowStartPosition() override { Add("ShowStartPosition"); }
    void EnableKeyboardMove(BOOL on) override { Add("EnableKeyboardMove " + std::to_string(on)); }
    void UpdateButtonsForState(int state) override { Add("UpdateButtonsForState " + std::to_string(state)); }
    void UpdateRollModeButton() override { Add("UpdateRollModeButton"); }
    BOOL AddPrintRecord(tag_PRINT_RECORD*) override
    {
        Add("AddPrintRecord");
        // The record is not inspected; success is reported every time.
        return TRUE;
    }
    void UpdateWorkViewProgress(int state, int pass, float rate, float length, UINT elapsed, UINT flags) override
    {
        Add("UpdateWorkViewProgress " + std::to_string(state) + " " + std::to_string(pass) + " " +
            std::to_string(rate) + " " + std::to_string(length) + " " + std::to_string(elapsed) + " " +
            std::to_string(flags));
    }
    void ShowTaskInWorkView(const tag_PRINT_TASKITEM* task) override
    {
        Add(std::string("ShowTaskInWorkView ") + (task ? "task" : "none"));
    }
    void ShowTaskStarted(const tag_PRINT_TASKITEM* task) override
    {
        Add(std::string("ShowTaskStarted ") + (task ? "task" : "none"));
    }
    void SetQueueHeadStatus(int status, int value, int flag) override
    {
        Add("SetQueueHeadStatus " + std::to_string(status) + " " + std::to_string(value) + " " + std::to_string(flag));
    }
    // A null name leaves the line as "ShowWaveformName " with its trailing space.
    void ShowWaveformName(LPCTSTR name) override { Add(std::string("ShowWaveformName ") + (name ? name : "")); }
    void RefreshHeadHeightPage() override { Add("RefreshHeadHeightPage"); }
    void SetMotionStepFactor(float factor) override { Add("SetMotionStepFactor " + std::to_string(factor)); }
    void ShowCarriagePosition(int x, int y) override
    {
        Add("ShowCarriagePosition " + std::to_string(x) + " " + std::to_string(y));
    }

    void RefreshMediaDisplay() override { Add("RefreshMediaDisplay"); }
    // The positions a test gives.
    int curX = 0, curY = 0;
    // Neither pointer is checked for null before being written.
    BOOL GetCurrentPositions(int* x, int* y) override
    {
        *x = curX;
        *y = curY;
        return TRUE;
    }

  private:
    void Add(std::string line) { calls.push_back(std::move(line)); }
};
