#pragma once
// The print records window as the main window uses it: the program makes it (its class lives above the main
// window's room) and hands it over through this interface; the main window docks it on the message line and shows
// its list or one message's details.
#include "app/controls/msg_ctrl.h"
#include "platform/ui/wnd.h"

#include <list>

struct tag_PRINT_RECORD;

class CPrintRecordsView
{
  public:
    virtual ~CPrintRecordsView() = default;
    virtual CWnd* RecordsWindow() = 0;
    // The message line's records, for the detail view's previous and next buttons (the caller keeps them).
    virtual void SetMessageList(const std::list<MsgRecord>* records) = 0;
    virtual void ShowMessageDetail(const MsgRecord* record) = 0;
    // TRUE: one message's details; FALSE: the list of print records.
    virtual void ShowDetail(BOOL detail) = 0;
    virtual void EnableClear(BOOL enable) = 0;
    // A print record just written, at the top of the list.
    virtual void InsertRecordRow(const tag_PRINT_RECORD* record) = 0;
};
