#pragma once
// What the library's tests share: a parent window of one known colour that records what its controls post and
// send it, fixture pictures served from memory through a module of the resource chain, pictures of windows, and
// a virtual clock for the controls' timers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

namespace skin_test {

constexpr COLORREF kParent = RGB(30, 120, 60);
constexpr COLORREF kKey = RGB(255, 0, 255);

class CColourParent : public CWnd
{
  public:
    COLORREF colour = kParent;
    std::vector<std::pair<UINT, LPARAM>> posted; // WM_USER + 100 and others by ON_MESSAGE
    std::vector<std::pair<int, int>> commands;   // (id, code)
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    LRESULT OnTabSelect(WPARAM, LPARAM lParam)
    {
        posted.push_back({WM_USER + 100, lParam});
        return 0;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

// A picture as pixels: a solid colour with the four 3 x 3 corners in the key colour.
HBITMAP SolidWithKeyCorners(int cx, int cy, COLORREF colour);
// A picture of the window as drawn now.
std::unique_ptr<CBitmap> Grab(HWND h);
// The smallest rectangle holding every pixel of that colour inside area (empty when there is none).
CRect BoundsOf(const CBitmap& pic, COLORREF colour, CRect area);
int CountOf(const CBitmap& pic, COLORREF colour, CRect area);
// Writes a picture as a BMP file and deletes the handle; returns the path.
std::string WriteBmpFile(const std::string& dir, const std::string& name, HBITMAP bmp);

class SkinTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Serves a picture by id from a test module put first in the resource chain (the fixture keeps the bitmap).
    void AddBitmap(UINT id, HBITMAP bmp);
    // A private folder for files the test writes.
    const std::string& Dir();
    // Screen point of a client point of a window.
    static POINT ScreenPoint(CWnd& w, int x, int y);

    CVirtualClock clock;
    std::unique_ptr<CClockScope> clockScope;
    CColourParent parent;
    std::shared_ptr<CResourcePack> pack;
    std::map<std::string, std::vector<uint8_t>> files;
    std::string dir;
};

} // namespace skin_test
