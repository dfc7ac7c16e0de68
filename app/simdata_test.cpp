// The program folder data of the simulated printer: what the generator writes is what is committed, and it says
// what the profile is.
#include "app/testing/simdata.h"
#include "common/pcs_file.h"
#include "common/print_param.h"
#include "jobdriver/testing/machine_profile.h"
#include "platform/kernel/file_io.h"
#include "sim/scenario.h"
#include "tools/cli/testing/run_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads the whole file, up to 16 MiB (1 << 24 bytes). Any result other than Ok gives an empty
// vector, so an unreadable generated file would match an unreadable committed one; the later check
// that the made bytes are not empty rules that out.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    return ReadWholeFile(path, size_t(1) << 24, bytes) == ReadResult::Ok ? bytes : std::vector<uint8_t>();
}

TEST(SimPrinterData, TheGeneratorWritesTheCommittedFilesByteForByte)
{
    // The folder is named after the process id so that runs at the same time do not share it. Any
    // leftover folder with that name is removed first, so the listing holds only what this run
    // writes.
    const fs::path out = fs::temp_directory_path() / ("simprinter_" + std::to_string(::getpid()));
    fs::remove_all(out);
    // The generator gets the folder as its only argument. A nonzero exit stops the test here and
    // shows the tool's output.
    const toolcli::testing::ToolRun run = toolcli::testing::RunTool(VELKOR_SIMDATA_EXE, out.string());
    ASSERT_EQ(run.exit, 0) << run.output;
    const fs::path committed = fs::path(VELKOR_SOURCE_DIR) / "resources" / "simprinter";
    std::vector<std::string> written, kept;
    for (const auto& e : fs::directory_iterator(out))
        written.push_back(e.path().filename().string());
    // The media folder's text is the project's own, not the generator's (mkappdata writes its files at build time).
    for (const auto& e : fs::directory_iterator(committed))
        if (e.path().filename() != "medium.txt") kept.push_back(e.path().filename().string());
    // The directory iterator's order is unspecified, so both name lists are sorted before they are
    // compared.
    std::sort(written.begin(), written.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(written, kept);
    // Each written file is compared byte for byte with the committed file of the same name. The
    // trace names the file that fails.
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> made = FileBytes((out / name).string());
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == FileBytes((committed / name).string()))
            << "regenerate with: build/tests/velkor_simdata resources/simprinter";
    }
    // This is reached only when no ASSERT has stopped the test. A failed run leaves the folder
    // behind, and the next run with that id removes it at its start.
    fs::remove_all(out);
}

TEST(SimPrinterData, TheScenarioIsTheProfilesWithTheSheetAtExit)
{
    const MachineProfile profile = SimPrinterProfile();
    // at() throws if the set has no scenario file, which fails the test.
    const std::vector<uint8_t> bytes = SimPrinterFiles(profile).at(kSimPrinterScenarioName);
    const std::string text(bytes.begin(), bytes.end());
    const std::string base = ProfileScenarioText(profile);
    // The scenario must begin with the profile's scenario text, unchanged. Only what follows it
    // belongs to the set.
    ASSERT_EQ(text.substr(0, base.size()), base);
    SimScenario scenario;
    std::vector<std::string> problems;
    ASSERT_TRUE(ParseSimScenario(text, scenario, problems));
    EXPECT_EQ(scenario.sheetAtExit, kSimPrinterSheetFolder);
    // Beyond the profile's scenario one setting only: the key.
    std::istringstream tail(text.substr(base.size()));
    std::vector<std::string> settings;
    // In the remaining text, blank lines and lines starting with '#' are skipped. Exactly one
    // setting line must remain.
    for (std::string line; std::getline(tail, line);)
        if (!line.empty() && line[0] != '#') settings.push_back(line);
    EXPECT_EQ(settings, std::vector<std::string>{"sheet_at_exit = " + std::string(kSimPrinterSheetFolder)});
}

TEST(SimPrinterData, TheSetHoldsTheProfilesHeadsAndTheParameterFileItsBlock)
{
    const MachineProfile profile = SimPrinterProfile();
    const auto files = SimPrinterFiles(profile);
    auto param = std::make_unique<tag_PRINT_PARAM>();
    // Builds the expected block from the profile, to compare with the parameter file's bytes.
    SimPrinterParam(profile, *param);
    const std::vector<uint8_t>& sys = files.at("sysparam.cfg");
    // The parameter file is the raw block, with the struct's exact size and bytes. Its .dat
    // companion must be byte-identical to it.
    ASSERT_EQ(sys.size(), sizeof(tag_PRINT_PARAM));
    EXPECT_EQ(std::memcmp(sys.data(), param.get(), sys.size()), 0);
    EXPECT_EQ(files.at("sysparam.cfg.dat"), sys);

    const std::vector<uint8_t>& pcm = files.at("PCS.pcm");
    PcsSet set;
    // Decoding checks the sums with the per-part rule and must succeed with a single record.
    ASSERT_EQ(PcsDecode(pcm.data(), pcm.size(), PcsSumRule::PerPart, set), kPcsOk);
    ASSERT_EQ(set.records.size(), 1u);
    EXPECT_EQ(set.header.nCurrentRecord, 0u);
    EXPECT_EQ(set.header.fEncoderDpi, profile.xDpi);
    EXPECT_EQ(set.header.nChannelCount, uint32_t(profile.channels));
    const tag_PrintHeadOpt& r = set.records[0];
    EXPECT_EQ(r.nColours, uint32_t(profile.colours));
    EXPECT_EQ(r.nGroups, uint32_t(profile.groups));
    EXPECT_EQ(r.nSplitCount, uint32_t(profile.split));
    // Every (colour, group, split) names the profile's channel, every other entry none.
    for (int c = 0; c < 16; ++c)
        for (int g = 0; g < 8; ++g)
            for (int k = 0; k < 16; ++k) {
                // The channel table is indexed as (c * 8 + g) * 16 + k over 16 colours, 8 groups
                // and 16 splits. For example, colour 1, group 2, split 3 is entry (8 + 2) * 16 + 3
                // = 163. Entries outside the profile's counts must hold 0xFFFF.
                const bool used = c < profile.colours && g < profile.groups && k < profile.split;
                EXPECT_EQ(r.dwChannel[(c * 8 + g) * 16 + k],
                          used ? uint32_t(ProfileChannel(profile, c, g, k)) : 0xFFFFu)
                    << c << " " << g << " " << k;
            }
}

} // namespace
