#pragma once
// What the print page's tests share: an application object whose two image sources read print files of a program
// folder of the test's own (the shipped RIP descriptions), and print files written there by pattern.
#include "app/core/testing/app_fixture.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A sparse pattern: about one byte in five carries a few dots, so that sums stay below saturation and every line,
// plane and column differs.
inline uint8_t SparseByte(int line, int plane, int column)
{
    const uint8_t v = PatternByte(line, plane, column);
    return v % 5 == 0 ? uint8_t(v & 0x91) : uint8_t(0);
}

class PrintPageFixture : public AppFixtureBase
{
  public:
    PrintPageFixture()
    {
        AfxUiInit();
        for (const auto& [name, bytes] : DefaultRipDescriptions())
            folder.AddBytes("Driver/RIP/" + name, bytes);
        task.Init(folder.Home().c_str());
        preview.Init(folder.Home().c_str());
        CImgDataSrc::GetRipMan()->EnumAllRiptype(folder.RipFolder().c_str());
        app->MachineConfig().SetTaskSource(&task);
        app->MachineConfig().SetPreviewSource(&preview);
    }
    ~PrintPageFixture()
    {
        ui_test::ProcessEvents();
        app->MachineConfig().SetTaskSource(nullptr);
        app->MachineConfig().SetPreviewSource(nullptr);
    }

    // A print file at path (made with the folders on its way) filled with SparseByte.
    static std::string MakePrintFile(const std::string& path, PrintFileLayout layout)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const int32_t bpl = BytesPerLineOf(layout);
        EXPECT_TRUE(WritePrintFile(path, layout, [bpl](int line, int plane, uint8_t* out) {
            for (int c = 0; c < bpl; ++c)
                out[c] = SparseByte(line, plane, c);
        }));
        return path;
    }
    static PrintFileLayout Layout(int width, int height, int planes, int bits, int xDpi = 720, int yDpi = 720,
                                  PrintHeaderKind kind = PrintHeaderKind::Own48)
    {
        PrintFileLayout l;
        l.kind = kind;
        l.width = width;
        l.height = height;
        l.planes = planes;
        l.bitsPerPixel = bits;
        l.xDpi = xDpi;
        l.yDpi = yDpi;
        return l;
    }

    // Serves the UI thread's events until done() holds, for at most a second of real time. A window that follows
    // a folder hears of a change from the kernel's file events on its watch's thread, one posted message after
    // the change (a file's writer closing it); no period of its own lies on that path, so a second leaves a loaded
    // machine room while a window that only reads the folder again on a timer, or on the operator's word, misses.
    static bool WithinASecond(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            ui_test::WaitForEvents(20);
        }
        return true;
    }

    CTestFolder folder;
    CImgDataSrc task;
    CImgDataSrc preview;
};

// A window that keeps every preview report it gets; onReport runs after each one.
class CReportWnd : public CWnd
{
  public:
    std::vector<std::pair<int, int>> reports;
    std::function<void(int, int)> onReport;
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override
    {
        if (message != WM_USER + 777) return CWnd::WindowProc(message, w, l);
        reports.emplace_back(int(intptr_t(w)), int(intptr_t(l)));
        if (onReport) onReport(int(intptr_t(w)), int(intptr_t(l)));
        return 0;
    }
};
