#pragma once
#include "platform/ui/uitypes.h"

// What the start-up and shut-down sequences (CStartupSequence) show: rows of the main window's check list. Called on
// the sequence's thread.
class CStartupView
{
  public:
    virtual ~CStartupView() = default;
    // The first row of the start-up (its time and text; the window stops being top-most) and of the shut-down:
    // their index.
    virtual int AddStartRow() = 0;
    virtual int AddShutdownRow() = 0;
    // A row of the text given with its result mark, shown: its index.
    virtual int AddTextRow(const CString& text, UINT result) = 0;
    // A row of a text of the language pack (and a second one, 0: none) with its result mark: its index.
    virtual int AddCheckItem(UINT textId, UINT secondTextId, UINT result) = 0;
    // The row's result mark, shown; the row shown again.
    virtual void SetRowResult(int row, UINT result) = 0;
    virtual void ShowRow(int row) = 0;
    // The board's connection after the start-up connected it: the board kind the connection picture shows.
    virtual void ShowExtendedDevice(int device) = 0;
    // The start-up's end (returns once the window handled it) and the shut-down's end (posted).
    virtual void StartupDone() = 0;
    virtual void ShutdownDone() = 0;
};
