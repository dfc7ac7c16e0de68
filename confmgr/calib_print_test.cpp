// What a RIP would print: the nozzle status chart as the dialog writes it, made into a print file by mkprint (the
// picture as it is seen, its top line first) and printed by vprint on the small entry roll printer. The sheet holds
// every dot of the file, and each of its four bands carries the chart's staircase and ruler.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "confmgr/internal/calib_images.h"
#include "jobdriver/adjust/testing/pattern_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST(CalibPrint, TheStatusChartPrintsItsStaircaseInFourBands)
{
    const fs::path dir = fs::temp_directory_path() / ("hollin_calib_print_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    CStubTextRaster blocks;
    ASSERT_TRUE(WriteCalibrationImages(dir.string(), CCalibImageDrawer(&blocks)).empty());
    dib::CDib chart;
    ASSERT_TRUE(dib::ReadBmpFile((dir / "TEST/STATUS.bmp").string(), chart));
    ASSERT_EQ(chart.width, 1024);
    ASSERT_EQ(chart.height, 3072);

    // The picture as seen (the last memory row on top): black (palette entry 1) is full ink.
    {
        std::ofstream pgm(dir / "status.pgm", std::ios::binary);
        pgm << "P5 " << chart.width << " " << chart.height << " 255\n";
        for (int y = 0; y < chart.height; ++y)
            for (int x = 0; x < chart.width; ++x)
                pgm.put(chart.GetPixelValue(x, y) == 1 ? char(0) : char(255));
    }
    const std::string prt = (dir / "status.prt").string(), out = (dir / "sheet").string();
    ASSERT_EQ(std::system((std::string(MKPRINT_EXE) + " --input '" + (dir / "status.pgm").string() +
                           "' --xdpi 720 --ydpi 1440 '" + prt + "' > /dev/null")
                              .c_str()),
              0);
    // Exit status 0: the sheet equals the file, every dot on its own pixel.
    ASSERT_EQ(std::system((std::string(VPRINT_EXE) + " --profile S-small --out '" + out + "' '" + prt + "' > '" + out +
                           ".log' 2>&1")
                              .c_str()),
              0);

    // The sheet's dots by line (feed position, top line first), each line's dots by carriage position.
    std::map<double, std::set<long>> lines;
    std::ifstream dots(out + "/sheet-dots.txt");
    ASSERT_TRUE(dots) << out;
    for (std::string line; std::getline(dots, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long x = 0;
        double y = 0;
        fields >> x >> y;
        lines[y].insert(x);
    }
    ASSERT_EQ(lines.size(), 3072u);
    // The ruler's line is the leftmost dot of every line; the last line (memory row 0) carries all five ticks, 16
    // pixels apart, which gives the carriage counts a pixel.
    const std::set<long>& bottom = lines.rbegin()->second;
    const long ruler = *bottom.begin();
    const long perPixel = (*std::next(bottom.begin()) - ruler) / 16;
    ASSERT_GT(perPixel, 0);
    int line = 0;
    for (const auto& [y, xs] : lines) {
        const int row = 3071 - line++; // memory row
        const int band = row / 768, r = row % 768, phase = r % 6;
        SCOPED_TRACE("memory row " + std::to_string(row));
        ASSERT_EQ(*xs.begin(), ruler);
        if (phase != 0) {
            EXPECT_TRUE(xs.count(ruler + perPixel * 16 * phase));
        }
        // Seven bytes 0x55 from the staircase's byte: every second pixel, 28 dots, nothing between them.
        const int first = ((band % 2 == 0 ? 32 : 74) + 7 * phase) * 8 + 1 - 87;
        for (int i = 0; i < 56; ++i)
            EXPECT_EQ(xs.count(ruler + perPixel * (first + i)), i % 2 == 0 ? 1u : 0u) << i;
    }
    fs::remove_all(dir);
}

} // namespace
