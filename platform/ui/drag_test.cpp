// Files dragged out of a window: the person gets every path of the data source, in order, and the drag ends as the
// person dropped them, within what the source allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/drag.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace {

TEST(FileDrag, ThePersonGetsEveryPathAndTheDragEndsAsTheyDroppedThem)
{
    CWnd source;
    ASSERT_TRUE(source.CreateEx(0, "DragSource", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    (void)ui_test::TakeDraggedFiles();
    // Long paths, together far more than a fixed drop block of a few thousand bytes would hold.
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i)
        paths.push_back("/media/a folder/" + std::string(200, char('a' + i % 26)) + std::to_string(i) + ".prt");
    COleDataSource data;
    data.CacheFileDrop(paths);

    struct Case
    {
        DROPEFFECT allowed;
        bool answered;
        DROPEFFECT dropped;
        DROPEFFECT result;
    };
    const Case cases[] = {
        {DROPEFFECT_COPY | DROPEFFECT_MOVE, true, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {DROPEFFECT_COPY | DROPEFFECT_MOVE, true, DROPEFFECT_MOVE, DROPEFFECT_MOVE},
        {DROPEFFECT_COPY, true, DROPEFFECT_MOVE, DROPEFFECT_NONE}, // a move the source did not allow
        {DROPEFFECT_COPY | DROPEFFECT_MOVE, true, DROPEFFECT_NONE, DROPEFFECT_NONE},
        {DROPEFFECT_COPY | DROPEFFECT_MOVE, false, 0, DROPEFFECT_NONE}, // nobody drops it anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allowed << " " << c.dropped);
        if (c.answered) ui_test::AnswerNextDrag(c.dropped);
        EXPECT_EQ(data.DoDragDrop(c.allowed, &source), c.result);
        const std::vector<std::vector<std::string>> dragged = ui_test::TakeDraggedFiles();
        ASSERT_EQ(dragged.size(), 1u);
        EXPECT_EQ(dragged[0], paths);
    }
    // Nothing to drag, or nothing allowed: no drag starts.
    EXPECT_EQ(data.DoDragDrop(DROPEFFECT_NONE, &source), DROPEFFECT_NONE);
    data.Empty();
    EXPECT_EQ(data.DoDragDrop(DROPEFFECT_COPY, &source), DROPEFFECT_NONE);
    EXPECT_TRUE(ui_test::TakeDraggedFiles().empty());
    source.DestroyWindow();
}

} // namespace
