#pragma once
// For dialog tests: the next dialogs ended with given replies in turn, the texts of the message boxes among them
// noted.
#include <deque>
#include <string>
#include <vector>

#include "app/controls/msg_box_dlg.h"
#include "platform/ui/testing/uitest.h"

// The next dialogs, one a reply, end with the replies in turn; the text of each skinned message box among them is
// appended to asked, which must outlive them.
inline void AnswerBoxes(const std::deque<int>& replies, std::vector<std::string>& asked)
{
    for (int reply : replies)
        ui_test::AnswerNextDialog([&asked, reply](CDialog& d) {
            if (auto* box = dynamic_cast<CMsgBoxDlg*>(&d)) asked.push_back(box->GetText().GetString());
            d.EndDialog(reply);
        });
}
