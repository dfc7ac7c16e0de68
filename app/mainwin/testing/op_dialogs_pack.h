#pragma once
// A resource pack for tests of what runs machine operations and asks questions: the wait dialog's and the message
// box's templates, the wait dialog's own texts, and the texts a test gives.
#include "app/controls/wait_dlg.h"
#include "platform/ui/resource.h"

#include <map>
#include <memory>

constexpr UINT kTestMsgBoxTemplateId = 212;

inline std::shared_ptr<CResourcePack> OpDialogsPack(const std::map<UINT, const char*>& texts)
{
    auto pack = std::make_shared<CResourcePack>();
    pack->AddString(kWaitDlgCaption, "请稍候");
    pack->AddString(kWaitDlgZeroResultText, "操作未完成");
    for (const auto& [id, text] : texts)
        pack->AddString(id, text);
    for (UINT id : {kWaitDlgTemplate, kTestMsgBoxTemplateId}) {
        CDialogTemplate t;
        t.id = id;
        t.cx = 150;
        t.cy = 60;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        pack->AddDialog(t);
    }
    return pack;
}
