// Settings of the program folder that cannot be taken as they stand are refused or skipped with a word, never bent
// without one: an OEM number beyond what a setting holds, an OEM section or line that is not UTF-8, entries of the
// media folder and of the RIP descriptions' folder that are no files, and a logo whose size is beyond any screen.
// Each case keeps its default (or leaves the entry out) and says so once in the log, by name.
#include "app/core/data_files.h"
#include "app/formats/oem_info.h"
#include "imagesrc/pellow/ripman.h"
#include "platform/kernel/log.h"
#include "platform/kernel/testing/test_util.h"
#include "platform/ui/gdi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A bitmap file's two headers, 1 bit deep, whose header gives width and height; no pixels follow.
std::string BitmapHeaderOf(uint32_t width, uint32_t height)
{
    std::string f(62, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 62);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    put16(26, 1);
    put16(28, 1);
    return f;
}

uint32_t OemValue(const std::string& folder, const std::string& text, UINT index)
{
    WriteText(folder + "/oem/printer.ini", text);
    COemInfoVector oem;
    EXPECT_TRUE(oem.Load((folder + "/oem/printer.ini").c_str()));
    return oem.GetValue(index);
}

std::string OemString(const std::string& folder, const std::string& text, UINT index)
{
    WriteText(folder + "/oem/printer.ini", text);
    COemInfoVector oem;
    EXPECT_TRUE(oem.Load((folder + "/oem/printer.ini").c_str()));
    return oem.GetString(index);
}

struct RefusedCase
{
    const char* name;
    // Sets the case up in the folder, reads it as the program does, and says whether the default was kept (or the
    // entry left out).
    std::function<bool(const std::string& folder)> run;
    const char* module;
    const char* told; // the log line's text, once
};

TEST(RefusedSettings, EachIsRefusedOrSkippedWithItsLogLineAndTheDefaultKept)
{
    const RefusedCase cases[] = {
        {"an OEM number beyond an int",
         [](const std::string& f) {
             return OemValue(f, "[OEMSET]\nFunMask=99999999999999999999\n", kOemFunMask) == 255u;
         },
         "app", "[OEMSET] FunMask = \"99999999999999999999\" is beyond the range of a setting"},
        {"an OEM number below an int",
         [](const std::string& f) { return OemValue(f, "[CLNSET]\nClnScpSpd=-2147483649\n", kOemClnScpSpd) == 3u; },
         "app", "[CLNSET] ClnScpSpd = \"-2147483649\" is beyond the range of a setting"},
        {"an OEM hexadecimal number beyond an int",
         [](const std::string& f) {
             return OemValue(f, "[UIOPT]\nDlgBkColor=0xFFFFFFFFF\n", kOemDlgBkColor) == 0xFFFFFFu;
         },
         "app", "[UIOPT] DlgBkColor = \"0xFFFFFFFFF\" is beyond the range of a setting"},
        {"the OEM title colour beyond an int",
         [](const std::string& f) {
             return OemValue(f, "[UIOPT]\nTitleColor=99999999999\n", kOemTitleColor) == 1052688u;
         },
         "app", "[UIOPT] TitleColor = \"99999999999\" is beyond the range of a setting"},
        {"an OEM section whose name is not UTF-8",
         [](const std::string& f) {
             return OemValue(f, "[JQX]\nMsgTitle=Mine\n[OEMSET\xff]\nFunMask=3\n", kOemFunMask) == 255u;
         },
         "app", "line 3 (\"[OEMSET\\xFF]\") is not UTF-8: the section and its keys are skipped"},
        {"an OEM value that is not UTF-8",
         [](const std::string& f) {
             return OemString(f, "[JQX]\nMsgTitle=\xc4\xe3\xba\xc3\n", kOemMsgTitle) == "Velkor";
         },
         "app", "line 2 (\"MsgTitle=\\xC4\\xE3\\xBA\\xC3\") is not UTF-8: skipped"},
        {"a print mode that is a named pipe",
         [](const std::string& f) {
             std::filesystem::create_directories(f + "/Medium");
             if (::mkfifo((f + "/Medium/a.pmc").c_str(), 0600) != 0) return false;
             CDataFiles files;
             files.Load(f + "/Medium", "a");
             return files.PrintModes().GetCount() == 0;
         },
         "app", "/Medium/a.pmc skipped: a named pipe, not a record file"},
        {"a layout that is a folder",
         [](const std::string& f) {
             std::filesystem::create_directories(f + "/Medium/b.lay");
             CDataFiles files;
             files.Load(f + "/Medium", "DEFAULT");
             return files.Layouts().GetCount() == 0;
         },
         "app", "/Medium/b.lay skipped: a folder, not a record file"},
        {"a medium that is a folder",
         [](const std::string& f) {
             std::filesystem::create_directories(f + "/Medium/c.mat");
             CDataFiles files;
             files.Load(f + "/Medium", "DEFAULT");
             return files.Media().GetCount() == 0;
         },
         "app", "/Medium/c.mat skipped: a folder, not a record file"},
        {"a RIP description that is a folder",
         [](const std::string& f) {
             std::filesystem::create_directories(f + "/RIP/velkor_prt.rdv");
             CRipManager rips;
             (void)rips.EnumAllRiptype((f + "/RIP").c_str());
             return rips.GetRipItemCount() == 0;
         },
         "pellow", "/RIP/velkor_prt.rdv skipped: a folder, not a description"},
        {"a logo of a size beyond any screen",
         [](const std::string& f) {
             WriteText(f + "/OEM/MLogo.bmp", BitmapHeaderOf(0x7FFF0000u, 0x7FFF0000u));
             return LoadBitmapFile((f + "/OEM/MLogo.bmp").c_str()) == nullptr;
         },
         "ui", "/OEM/MLogo.bmp: picture refused: bad picture size"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        kernel_test::ScratchDir folder;
        const CLogCapture log;
        EXPECT_TRUE(c.run(folder.Path())) << "the default is kept, the entry left out";
        size_t told = 0;
        for (const CLogCapture::Line& l : log.Lines())
            if (l.module == c.module && l.message.find(c.told) != std::string::npos) ++told;
        EXPECT_EQ(told, 1u) << "said once: " << c.told;
    }
}

} // namespace
