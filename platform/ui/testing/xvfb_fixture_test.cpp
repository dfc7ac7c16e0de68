// The real-window fixture itself, on an X server of its own: a window the test makes with colours it chose is read
// back from the screen pixel for pixel, kept as a PNG that reads back alike, and clicked twice at one place.
#include "platform/ui/testing/xvfb_fixture.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

using xvfb_test::CScreenPicture;
using xvfb_test::CXvfbFixture;
using xvfb_test::Rect;
using xvfb_test::Rgb;

namespace {

constexpr int kTimeoutMs = 20000;

// A window of the test's own on the fixture's display: one colour, placed on the root, taking button presses.
class TestWindow
{
  public:
    TestWindow(const std::string& display, const Rect& place, uint32_t pixel)
    {
        m_x = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_x)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        m_window = xcb_generate_id(m_x);
        // Placed where asked: no window manager runs to move it.
        const uint32_t values[] = {pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(place.x), int16_t(place.y),
                          uint16_t(place.width), uint16_t(place.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(m_x, m_window);
        xcb_flush(m_x);
    }
    ~TestWindow() { xcb_disconnect(m_x); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool Made() const { return !xcb_connection_has_error(m_x) && m_window != 0; }
    unsigned long Id() const { return m_window; }
    // The button presses that have reached the window so far.
    int Presses()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_x)) {
            m_presses += (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
            std::free(e);
        }
        return m_presses;
    }

  private:
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_window = 0;
    int m_presses = 0;
};

TEST(XvfbFixture, ReadsTheScreenKeepsItAsPngAndClicksTwiceAtOnePlace)
{
    if (const std::string missing = CXvfbFixture::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    CXvfbFixture x("xvfb_fixture");
    std::string why;
    if (!x.StartDisplay(why, 320, 240)) GTEST_SKIP() << why;
    // Red, green and blue each a value of its own, so that a channel read from the wrong place shows.
    const Rect place{40, 30, 64, 48};
    TestWindow window(x.Display(), place, 0x123456);
    ASSERT_TRUE(window.Made());

    CScreenPicture seen;
    const Rgb colour{0x12, 0x34, 0x56};
    ASSERT_TRUE(
        CXvfbFixture::WaitUntil([&] { return x.Look(seen, why) && seen.PixelsNot(place, colour) == 0; }, kTimeoutMs))
        << why;
    EXPECT_EQ(seen.Width(), 320);
    EXPECT_EQ(seen.Height(), 240);
    // Around the window the root shows.
    EXPECT_NE(seen.At(place.x - 1, place.y), colour);
    EXPECT_NE(seen.At(place.x + place.width, place.y + place.height - 1), colour);

    // The picture kept as a PNG reads back alike.
    const std::string png = x.Folder() + "/fixture.png";
    ASSERT_TRUE(seen.Save(png, why)) << why;
    CScreenPicture kept;
    ASSERT_TRUE(kept.Load(png, why)) << why;
    EXPECT_TRUE(kept.SameAs(seen));

    // Two clicks at one place: both reach the window.
    ASSERT_TRUE(x.Click(window.Id(), 10, 10));
    ASSERT_TRUE(x.Click(window.Id(), 10, 10));
    EXPECT_TRUE(CXvfbFixture::WaitUntil([&] { return window.Presses() == 2; }, kTimeoutMs)) << window.Presses();
}

} // namespace
