// The program folder data of the simulated printer as the main program loads it: the parameter file and the
// configuration set give the test kit's block of the profile.
#include "app/core/testing/app_fixture.h"
#include "app/testing/simdata.h"
#include "common/print_param.h"
#include "jobdriver/testing/kit_calibration.h"
#include "jobdriver/testing/machine_profile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class SimPrinterLoad : public AppFixtureBase, public ::testing::Test
{
};

// Fields the load itself sets whatever the files hold, or that only the main program reads: the one place where
// the loaded block may differ from the kit's, each with why.
struct Exception
{
    size_t offset;
    size_t size;
    uint32_t keptMask; // bits that must still be equal (for a word of flags); 0: the whole field may differ
    const char* why;
};
const Exception kExceptions[] = {
    {offsetof(tag_PRINT_PARAM, fWiperPulsesPerMm), 16, 0,
     "wiper and cap axis speeds and scales: the OEM settings replace them at every load"},
    {offsetof(tag_PRINT_PARAM, fPrintOpt168), 4, 0, "at least 100.0 after a load; nothing but its page reads it"},
    {offsetof(tag_PRINT_PARAM, fLoadFixed212), 4, 0, "0.588 after every load; nothing reads it"},
    // The print-job library reads the carriage-height axis (0x10), the notify signal (0x40) and capping (0x200).
    {offsetof(tag_PRINT_PARAM, dwConfigOptions), 4, 0x10 | 0x40 | 0x200,
     "the main program's own option bits: groups independent (0x20) and the OEM function mask's media monitor (0x800)"},
    {offsetof(tag_PRINT_PARAM, dwChannelMap2), sizeof(tag_PRINT_PARAM::dwChannelMap2), 0,
     "the second channel map: the load copies the record's bytes after its channel map over it; nothing reads it"},
    {offsetof(tag_PRINT_PARAM, nInkSupplyCount), 4, 0, "the header's ink supply count; nothing of the driver reads it"},
    {offsetof(tag_PRINT_PARAM, nCalib0), 3 * 256 * 8, 0,
     "the main program's calibration table, which the head offsets are derived from (they are compared)"},
    {offsetof(tag_PRINT_PARAM, nCalib1), 3 * 256 * 8, 0,
     "the calibration table of multi-bit jobs, which their head offsets are derived from (they are compared)"},
    {offsetof(tag_PRINT_PARAM, fHeadSpanMm), 4, 0, "the head span: the OEM settings replace it at every load"},
    {offsetof(tag_PRINT_PARAM, dwChecksum), 4, 0, "the file's check word"},
};

const Exception* ExceptionAt(size_t offset)
{
    for (const Exception& e : kExceptions)
        if (offset >= e.offset && offset < e.offset + e.size) return &e;
    return nullptr;
}

TEST_F(SimPrinterLoad, TheLoadedFilesGiveTheKitsBlockOfTheProfile)
{
    for (const char* name : {"PCS.pcm", "sysparam.cfg", "sysparam.cfg.dat"})
        fs::copy_file(fs::path(VELKOR_SOURCE_DIR) / "resources" / "simprinter" / name, BinPath(name));
    ASSERT_TRUE(app->Settings().Load(&app->Settings().MutableParam()));
    ASSERT_TRUE(app->ConfigLoad().LoadPrinterConfig(FALSE));

    // The kit printer's block of the profile: its layout and its calibrated bidirectional offset.
    const MachineProfile profile = SimPrinterProfile();
    auto kit = std::make_unique<tag_PRINT_PARAM>();
    FillProfileParam(profile, *kit);
    const KitBidirCalibration& calibration = CalibrateBidirectional(profile);
    ASSERT_TRUE(calibration.ok) << calibration.error;
    StoreBidirectionalOffset(*kit, calibration.stored);

    // Word by word (every field of the block is a whole number of 4-byte words, at a multiple of 4).
    const auto* loaded = reinterpret_cast<const uint8_t*>(&app->Settings().MutableParam());
    const auto* want = reinterpret_cast<const uint8_t*>(kit.get());
    int differing = 0;
    for (size_t at = 0; at < sizeof(tag_PRINT_PARAM); at += 4) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, loaded + at, 4);
        std::memcpy(&b, want + at, 4);
        const Exception* e = ExceptionAt(at);
        const uint32_t mask = e ? e->keptMask : 0xFFFFFFFFu;
        if ((a & mask) != (b & mask) && ++differing <= 20)
            ADD_FAILURE() << "byte " << at << ": loaded 0x" << std::hex << a << ", the profile's 0x" << b;
    }
    EXPECT_EQ(differing, 0);
    // A few of the fields the driver and the pass processor read, named, for whoever reads a failure.
    EXPECT_EQ(app->Settings().Param().fXDpi, profile.xDpi);
    EXPECT_EQ(app->Settings().Param().nColours, uint32_t(profile.colours));
    EXPECT_EQ(std::memcmp(app->Settings().Param().dwChannelMap, kit->dwChannelMap, sizeof kit->dwChannelMap), 0);
    EXPECT_EQ(std::memcmp(app->Settings().Param().nChannelXOffset, kit->nChannelXOffset, sizeof kit->nChannelXOffset),
              0);
    EXPECT_EQ(app->Settings().Param().nBidirOffset0[1], calibration.stored);

    // The configuration's machine type, channel count and current record.
    EXPECT_EQ(app->MachineConfig().MachineType(), kit->nMachineType);
    EXPECT_EQ(app->Settings().Param().nChannelCount, uint32_t(profile.channels));
    const tag_PrintHeadOpt* record = app->ConfigSet().GetCurHeadOpt();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->szName, profile.name.c_str());
    EXPECT_EQ(app->ConfigSet().GetHeader()->nCurrentRecord, 0u);
}

TEST_F(SimPrinterLoad, TheDerivedHeadOffsetsComeOutAsTheBlockHasThem)
{
    for (const char* name : {"PCS.pcm", "sysparam.cfg", "sysparam.cfg.dat"})
        fs::copy_file(fs::path(VELKOR_SOURCE_DIR) / "resources" / "simprinter" / name, BinPath(name));
    ASSERT_TRUE(app->Settings().Load(&app->Settings().MutableParam()));
    ASSERT_TRUE(app->ConfigLoad().LoadPrinterConfig(FALSE));
    auto before = std::make_unique<tag_PRINT_PARAM>(app->Settings().Param());
    // Both calibration sets: the first for jobs of one bit a dot, the second for jobs of more.
    for (const BOOL multiBit : {FALSE, TRUE}) {
        app->Settings().ComputeHeadOffsets(multiBit, TRUE);
        EXPECT_EQ(std::memcmp(app->Settings().Param().nChannelXOffset, before->nChannelXOffset,
                              sizeof before->nChannelXOffset),
                  0)
            << "multi-bit " << multiBit;
        EXPECT_EQ(std::memcmp(app->Settings().Param().nHeadYOffset, before->nHeadYOffset, sizeof before->nHeadYOffset),
                  0)
            << "multi-bit " << multiBit;
    }
}

} // namespace
