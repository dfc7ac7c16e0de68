// The configuration load of the start-up thread: what it reports missing, the media folder it reads, the current
// print mode it chooses, and the file filter from the RIP descriptions.
#include "app/core/testing/app_fixture.h"
#include "app/formats/error_texts.h"
#include "common/checksum.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "imagesrc/pellow/writers/rdv_writer.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A program folder of its own with the files the load reads.
class ConfigFolder : public AppFixtureBase
{
  public:
    // Sets the application's registry key, then makes the RIP description folder and the media
    // folder under the program folder.
    ConfigFolder()
    {
        app->SetRegistryKey(CVelkorApp::kRegistryKey);
        fs::create_directories(BinPath("Driver/RIP"));
        fs::create_directories(BinPath("Medium"));
    }
    // Frees the task source that MachineConfig holds at the end of each fixture.
    ~ConfigFolder() { delete app->MachineConfig().TaskSource(); }

    // Every file the load reads, whole.
    void PutAll()
    {
        // Copies the simulated printer's parameter file, its mirror and the configuration set from
        // the source tree.
        for (const char* name : {"sysparam.cfg", "sysparam.cfg.dat", "PCS.pcm"})
            fs::copy_file(std::string(VELKOR_SOURCE_DIR) + "/resources/simprinter/" + name, BinPath(name));
        // An error text file with a single entry, code 101.
        ASSERT_TRUE(WriteErrorTextFile(BinPath("INFODES.edl"), {{101, "paper out", "load paper"}}));
        // Without this source the load reports kPrintFilter, as the task image source case checks.
        app->MachineConfig().SetTaskSource(new CImgDataSrc);
        // Two print modes, so the print mode count expected after the load is 2.
        PutMode("Fine", 4);
        PutMode("Draft", 2);
        tag_PrtLayoutFile lay{};
        lay.Data.nLayerCount = 2;
        // The layout checksum covers only the Data part, not the whole record.
        lay.dwSum = CalcByteSum(&lay.Data, sizeof lay.Data);
        WriteBytes(BinPath("Medium/Two.lay"), &lay, sizeof lay);
        tag_Medium_Property mat{};
        mat.dwId = 5;
        std::strcpy(mat.szName, "Film");
        // The medium checksum covers its first 396 bytes. Id 5 is what the id counter must show
        // after the load.
        mat.dwSum = CalcByteSum(&mat, 396);
        WriteBytes(BinPath("Medium/Film.mat"), &mat, sizeof mat);
    }
    void PutMode(const char* name, uint32_t passes)
    {
        tag_PRTMODE_PARAM m{};
        m.nFixedPass = passes;
        std::strcpy(m.szName, name);
        // The mode checksum covers the first 760 bytes, and the file is named after the mode.
        m.dwSum = CalcByteSum(&m, 760);
        WriteBytes(BinPath(std::string("Medium/") + name + ".pmc"), &m, sizeof m);
    }
};

class ConfigLoad : public ConfigFolder, public ::testing::Test
{
};

TEST_F(ConfigLoad, TheMaskNamesEachFileThatWasMissing)
{
    // Each case starts from a full folder, takes one input away, and gives the single mask bit the
    // load must return. The parameter case removes the file and its mirror together.
    const struct
    {
        const char* what;
        std::function<void(ConfigFolder&)> take;
        UINT mask;
    } cases[] = {
        {"nothing", [](ConfigFolder&) {}, 0},
        {"the parameter file and its mirror",
         [](ConfigFolder& t) {
             fs::remove(t.BinPath("sysparam.cfg"));
             fs::remove(t.BinPath("sysparam.cfg.dat"));
         },
         config_missing::kParamFile},
        {"the configuration set", [](ConfigFolder& t) { fs::remove(t.BinPath("PCS.pcm")); },
         config_missing::kConfigSet},
        {"the task image source",
         [](ConfigFolder& t) {
             delete t.app->MachineConfig().TaskSource();
             // Set to null after deleting, so the destructor's delete does nothing.
             t.app->MachineConfig().SetTaskSource(nullptr);
         },
         config_missing::kPrintFilter},
        {"the error texts", [](ConfigFolder& t) { fs::remove(t.BinPath("INFODES.edl")); }, config_missing::kErrorTexts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture per case, so a removed file or source never carries into the next case.
        ConfigFolder t;
        t.PutAll();
        c.take(t);
        // The mask must be exactly the bit of the removed input; the case that removes nothing
        // expects 0.
        EXPECT_EQ(t.app->ConfigLoad().LoadConfigFiles(), c.mask);
        // The media folder is read whatever else was missing.
        EXPECT_EQ(t.app->DataFiles().PrintModes().GetCount(), 2);
        EXPECT_EQ(t.app->DataFiles().Layouts().GetCount(), 1);
        EXPECT_EQ(t.app->DataFiles().Media().GetCount(), 1);
        EXPECT_EQ(t.app->DataFiles().Media().IdCounter(), 5u);
    }
}

TEST_F(ConfigLoad, TheCurrentPrintModeIsTheOneTheProfileNamesElseTheBuiltInOne)
{
    // Each case either sets the RIPPM entry of the PRINTER profile section or leaves it unset, and
    // gives the mode that must be current after the load.
    const struct
    {
        const char* ripPm; // null: the profile holds none
        const char* expected;
    } cases[] = {
        {"Fine", "Fine"},   {"Draft", "Draft"}, {"fine", "DEF"}, // print-mode names count their case
        {"Missing", "DEF"}, {nullptr, "DEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ripPm ? c.ripPm : "(none)");
        ConfigFolder t;
        t.PutAll();
        if (c.ripPm) {
            ASSERT_TRUE(t.app->WriteProfileString("PRINTER", "RIPPM", c.ripPm));
        }
        (void)t.app->ConfigLoad().LoadConfigFiles();
        ASSERT_NE(t.app->DataFiles().CurrentPrintMode(), nullptr);
        EXPECT_STREQ(t.app->DataFiles().CurrentPrintMode()->szName, c.expected);
        // The pointer must be the built-in object exactly when DEF is expected, so a file mode
        // that merely carried that name would fail.
        EXPECT_EQ(t.app->DataFiles().CurrentPrintMode() == &t.app->DataFiles().DefaultPrintMode(),
                  std::strcmp(c.expected, "DEF") == 0);
    }
}

TEST_F(ConfigLoad, ThePrintFilterListsEveryRipDescription)
{
    // Before any task source is set here and before any description is enumerated, the build fails
    // and leaves the filter empty.
    EXPECT_FALSE(app->ConfigLoad().BuildPrintFilter());
    EXPECT_EQ(app->ProgramFiles().PrintFilter(), "");

    RdvLayout own;
    own.signature = 0x11;
    own.name = "Own files";
    own.ext = "prt";
    // Both descriptions share tables; they differ only in signature, name and extension.
    own.tables = IdentityTables(1, 4);
    RdvLayout other = own;
    other.signature = 0x22;
    other.name = "Other RIP";
    other.ext = "prn";
    ASSERT_TRUE(WriteFileAtomic(BinPath("Driver/RIP/a.rdv"), BuildRdv(own)));
    ASSERT_TRUE(WriteFileAtomic(BinPath("Driver/RIP/b.rdv"), BuildRdv(other)));
    // Both files are written before the folder is scanned, and the scan is expected to return 1.
    // The path keeps its trailing slash.
    ASSERT_EQ(CImgDataSrc::GetRipMan()->EnumAllRiptype(BinPath("Driver/RIP/").c_str()), 1);
    app->MachineConfig().SetTaskSource(new CImgDataSrc);
    // The filter opens with the all-files pair, then has one name|*.ext pair per description, all
    // joined by bars and ended by a double bar.
    ASSERT_TRUE(app->ConfigLoad().BuildPrintFilter());
    // Each later name goes to the front of the manager's list.
    EXPECT_EQ(app->ProgramFiles().PrintFilter(), "All Support File|*.*|Other RIP|*.prn|Own files|*.prt||");
}

} // namespace
