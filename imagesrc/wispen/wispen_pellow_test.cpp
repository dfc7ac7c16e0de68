// The driver as the image data source meets it: loaded by name from the RIP folder through a RIP description.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/wispen/testing/wispen_file.h"
#include "platform/kernel/log.h"
#ifdef WISPEN_WITH_DIALOG
#include "platform/ui/dialog.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"
#include <atomic>
#include <thread>
#endif

namespace {

#ifdef WISPEN_WITH_DIALOG
// The operator accepts what the "Image Properties" dialog proposes.
void AcceptNextDialog()
{
    // The handler answers the next dialog that appears by sending WM_COMMAND with IDOK, which is
    // the same as pressing OK.
    ui_test::AnswerNextDialog([](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK); });
}
#else
// Without WISPEN_WITH_DIALOG, the tests still call this at the same places, and it does nothing.
void AcceptNextDialog() {}
#endif

RdvLayout DriverDescription(const std::string& ext, const std::string& driver)
{
    RdvLayout s;
    s.signature = kSigRasterDriver;
    s.headerSize = 16;
    s.name = "Raster driver files";
    s.ext = ext;
    s.driver = driver;
    s.tables = IdentityTables(1, 15);
    return s;
}

class WispenThroughSourceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The description names Wispen.dll while the module is copied in as libWispen.so. The
        // broken drivers below use the same pairing, and these tests rely on the host resolving
        // the name that way.
        std::filesystem::copy_file(WISPEN_MODULE, m_folder.RipFolder() + "libWispen.so");
        m_folder.AddRdv("wispen.rdv", DriverDescription("wsp", "Wispen.dll"));
    }
    // The RIP descriptions are read once per process; each test reads its own folder again.
    void Init(CImgDataSrc& src)
    {
        src.Init(m_folder.Home().c_str());
        // The broken-driver test calls this again after each AddRdv, so descriptions added to the
        // folder since the last read are found.
        CImgDataSrc::GetRipMan()->EnumAllRiptype(m_folder.RipFolder().c_str());
    }
    std::string Write(const std::string& name, const WispenFileLayout& desc)
    {
        const std::string path = m_folder.Path(name);
        EXPECT_TRUE(WriteBytes(path, BuildWispenFile(desc)));
        return path;
    }

    CTestFolder m_folder;
};

TEST_F(WispenThroughSourceTest, OpensByDescriptionAndDeliversTheLinesByteExact)
{
    // A width of 100 gives 13 bytes per plane line; the test uses 4 planes and 5 lines.
    const WispenFileLayout desc = WispenFile(100, 5, 4);
    const std::string path = Write("page.wsp", desc);
    CImgDataSrc src;
    Init(src);
    for (const unsigned mode : {1u, 5u}) {
        SCOPED_TRACE(mode);
        // Each open runs the driver's Start again, so each one needs its own answered dialog.
        AcceptNextDialog();
        ASSERT_EQ(src.OpenImg(path.c_str(), mode), 1) << ImageOpenErrorText(src.GetOpenError());
        EXPECT_TRUE(src.IsDriverInUse());
        const tag_PRT_IMAGE_INFO& info = *src.GetImageInfo();
        EXPECT_EQ(info.dwSignature, kSigRasterDriver);
        EXPECT_EQ(info.nXDpi, 720);
        EXPECT_EQ(info.nYDpi, 720);
        EXPECT_EQ(info.nWidth, 100);
        EXPECT_EQ(info.nHeight, 5);
        EXPECT_EQ(info.nBytesPerLine, 13);
        EXPECT_EQ(info.nPlanes, 4);
        EXPECT_EQ(info.dwExtra, 1u);
        // The source reports 1 where the driver stored 0 in nBitsPerPixel.
        EXPECT_EQ(info.nBitsPerPixel, 1); // the driver says 0, which means one bit a pixel
        // 4 planes x 13 bytes x 5 lines = 260 bytes.
        EXPECT_EQ(src.GetDataSize(), 4 * 13 * 5);
        for (int line = 0; line < 5; ++line) {
            const int fileLine = mode == 5 ? 4 - line : line;
            std::vector<uint8_t> all(4 * 13);
            // Every line is read twice: once with all planes together, then plane by plane. Both
            // reads must agree with the file.
            ASSERT_EQ(src.GetLineData(all.data(), line, -1, 0), 1);
            for (int p = 0; p < 4; ++p) {
                const std::vector<uint8_t> expected = WispenPlaneBytes(desc, fileLine, p);
                EXPECT_EQ(0, std::memcmp(all.data() + p * 13, expected.data(), 13)) << line << "/" << p;
                std::vector<uint8_t> one(13);
                ASSERT_EQ(src.GetLineData(one.data(), line, p, 0), 1);
                EXPECT_EQ(one, expected) << line << "/" << p;
            }
        }
        std::vector<uint8_t> dst(13);
        // Plane 4 equals nPlanes, so the driver's bounds check refuses it, and the source passes
        // that 0 on.
        EXPECT_EQ(src.GetLineData(dst.data(), 0, 4, 0), 0); // the driver's answer for a plane it lacks
        src.Close();
        // The driver holds one image at a time, so it must be released before the next mode can
        // open.
        EXPECT_FALSE(src.IsDriverInUse());
    }
}

TEST_F(WispenThroughSourceTest, ModuleLoadGoesToTheProcessLog)
{
    const std::string path = Write("page.wsp", WispenFile(16, 2, 1));
    CImgDataSrc src;
    Init(src);
    CLogCapture log;
    // The load trace is logged at Debug level, so the threshold is lowered before the open that
    // loads the module.
    SetLogThreshold(LogLevel::Debug);
    AcceptNextDialog();
    const bool opened = src.OpenImg(path.c_str(), 1) == 1;
    src.Close();
    // The threshold is restored before any ASSERT can return early, so a failure cannot leave
    // Debug logging on for later tests.
    SetLogThreshold(LogLevel::Info);
    ASSERT_TRUE(opened) << ImageOpenErrorText(src.GetOpenError());
    // The unload line comes only when the module really leaves the process, which the window layer may prevent.
    EXPECT_TRUE(log.Contains("wispen", "Initializing"));
}

TEST_F(WispenThroughSourceTest, ABrokenFileFailsTheOpenCleanly)
{
    WispenFileLayout swapped = WispenFile(16, 2, 1);
    swapped.magic0 = 0x1F;
    swapped.magic1 = 0x1B;
    WispenFileLayout truncated = WispenFile(16, 2, 1);
    truncated.recordsWritten = 0;
    CImgDataSrc src;
    Init(src);
    // Each of these files fails one of Start's header or size checks: swapped magic bytes, no
    // record after the header, a negative width, or zero planes.
    for (const WispenFileLayout& bad : {swapped, truncated, WispenFile(-16, 2, 1), WispenFile(16, 2, 0)}) {
        EXPECT_EQ(src.OpenImg(Write("bad.wsp", bad).c_str(), 1), 0);
        EXPECT_FALSE(src.IsDriverInUse());
        EXPECT_EQ(src.GetPellowLock(), 0);
    }
    // The driver was left closed: a good file opens next.
    AcceptNextDialog();
    // A still-open driver would refuse this Start, so its success shows that each refusal left the
    // driver closed.
    ASSERT_EQ(src.OpenImg(Write("good.wsp", WispenFile(16, 2, 1)).c_str(), 1), 1);
    EXPECT_TRUE(src.IsDriverInUse());
}

TEST_F(WispenThroughSourceTest, ADriverLackingAFunctionIsRefusedUncalled)
{
    struct Case
    {
        const char* missing;
        const char* module;
    };
    const Case cases[] = {{"IGD_Start", WISPEN_BROKEN_START},
                          {"IGD_GetImageInfo", WISPEN_BROKEN_INFO},
                          {"IGD_GetLineData", WISPEN_BROKEN_LINE},
                          {"IGD_Close", WISPEN_BROKEN_CLOSE}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // Each case gets its own module name and extension, so every description sends its
        // extension only to its own incomplete module.
        const std::string name = "Broken" + std::to_string(n);
        const std::string ext = "br" + std::to_string(n++);
        std::filesystem::copy_file(c.module, m_folder.RipFolder() + "lib" + name + ".so");
        m_folder.AddRdv(name + ".rdv", DriverDescription(ext, name + ".dll"));
        const std::string path = Write("image." + ext, WispenFile(8, 1, 1));
        CImgDataSrc src;
        Init(src);
        // No description reads this extension without a driver, so a refused driver fails the open.
        EXPECT_EQ(src.OpenImg(path.c_str(), 1), 0);
        EXPECT_FALSE(src.IsDriverInUse());
        EXPECT_FALSE(std::filesystem::exists(path + ".started")) << "the host called into an incomplete driver";
    }
    // The complete driver still opens afterwards.
    CImgDataSrc src;
    Init(src);
    AcceptNextDialog();
    ASSERT_EQ(src.OpenImg(Write("page.wsp", WispenFile(8, 1, 1)).c_str(), 1), 1);
}

#ifdef WISPEN_WITH_DIALOG
TEST_F(WispenThroughSourceTest, TheOperatorsResolutionsReachTheImage)
{
    // The image is 1000 pixels wide with 2 planes, so each plane line is 125 bytes.
    const std::string path = Write("page.wsp", WispenFile(1000, 3, 2));
    CImgDataSrc src;
    Init(src);
    struct Case
    {
        const char* xDpi;
        const char* yDpi;
        bool closeBox;
        int expectedX, expectedY;
    };
    // 300 dpi is snapped to the encoder's 360 by the source.
    for (const Case& c : {Case{"360", "180", false, 360, 180}, Case{"300", "1440", true, 360, 1440}}) {
        std::string widthText, colorsText;
        ui_test::AnswerNextDialog([&](CDialog& d) {
            d.GetDlgItem(1003)->SetWindowText(c.xDpi);
            d.GetDlgItem(1005)->SetWindowText(c.yDpi);
            CString text;
            // The width field follows the typed x resolution: 1000 / 360 x 25.4 = 70.6 mm, and
            // 1000 / 300 x 25.4 = 84.7 mm, before the source snaps 300 to 360.
            d.GetDlgItemText(1000, text);
            widthText = static_cast<const char*>(text);
            d.GetDlgItemText(1002, text);
            colorsText = static_cast<const char*>(text);
            if (c.closeBox)
                d.SendMessage(WM_CLOSE);
            else
                d.SendMessage(WM_COMMAND, IDOK);
        });
        ASSERT_EQ(src.OpenImg(path.c_str(), 1), 1);
        EXPECT_EQ(colorsText, "2");
        EXPECT_EQ(widthText, c.closeBox ? "84.7mm" : "70.6mm");
        EXPECT_EQ(src.GetImageInfo()->nXDpi, c.expectedX);
        EXPECT_EQ(src.GetImageInfo()->nYDpi, c.expectedY);
        // The buffer holds 2 planes x 125 bytes for the all-planes read.
        std::vector<uint8_t> line(2 * 125);
        EXPECT_EQ(src.GetLineData(line.data(), 2, -1, 0), 1);
        src.Close();
    }
}

TEST_F(WispenThroughSourceTest, AnOpenOnAWorkerThreadAsksOnTheUiThread)
{
    AfxUiInit(); // this thread is the UI thread
    const std::string path = Write("page.wsp", WispenFile(64, 2, 1));
    std::thread::id askedOn;
    ui_test::AnswerNextDialog([&askedOn](CDialog& d) {
        askedOn = std::this_thread::get_id();
        d.GetDlgItem(1003)->SetWindowText("360");
        d.SendMessage(WM_COMMAND, IDOK);
    });
    std::atomic<bool> done{false};
    int opened = 0;
    int xDpi = 0;
    // opened and xDpi are read only after join, which orders them after the worker's writes. done
    // is atomic because this thread polls it while the worker sets it.
    std::thread worker([&] {
        CImgDataSrc src;
        Init(src);
        opened = src.OpenImg(path.c_str(), 1);
        // The info is read before Close, while the source still holds the image.
        xDpi = src.GetImageInfo()->nXDpi;
        src.Close();
        done = true;
    });
    // The UI thread keeps serving its events, as the program's does while a preview worker opens a file.
    while (!done)
        ui_test::ProcessEvents();
    worker.join();
    // The dialog ran on this thread, the UI thread, even though the open happened on the worker.
    EXPECT_EQ(askedOn, std::this_thread::get_id());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(xDpi, 360);
}
#endif

} // namespace
