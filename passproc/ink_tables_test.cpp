/*
 * Tests the ink tables a CPrintDataCore exposes: the ink estimate of packed pixel words weighed by
 * drop weights, the set-bit count, drop weights read from the parameter block, the over-jet clear
 * and the one-size drop reduction under a dot mask. Each test builds its own processor. The
 * dot-mask tests set the print parameters, optionally install the template library into a scratch
 * folder, and call InitModule on that folder before they read any mask.
 */
#include <gtest/gtest.h>

#include <vector>

#include "passproc/internal/ink_tables.h"
#include "passproc/internal/print_data_core.h"
#include "passproc/testing/param_block.h"
#include "passproc/testing/scratch_folder.h"

namespace {

// Drop weights by table position; the cases below show a 2-bit value of 3 weighing 21, of 2
// weighing 7 and of 1 weighing 14.
const int kWeights[4] = {7, 7, 14, 21};

struct InkCase
{
    const char* name;
    std::vector<uint8_t> data;
    int bits;
    // Summed weight units divided by one million, as the cases compute it.
    float expected;
};

std::vector<uint8_t> Repeat(uint8_t byte, size_t n)
{
    return std::vector<uint8_t>(n, byte);
}

TEST(InkTables, EstimateCases)
{
    // Only whole four-byte words count: the 7-byte case weighs only its first word (8 dots of
    // weight 7 = 0.000056), and a 3-byte buffer gives 0.
    const InkCase cases[] = {
        // fields 3, 0, 1, 2 and 0, 1, 2, 3 as one 16-bit value of a word whose other half is 0
        {"two of each level", {0xC6, 0x1B, 0x00, 0x00}, 2, (2 * 7 + 2 * 14 + 2 * 21) / 1e6f},
        {"a tail of three bytes is not counted", {0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, 1, 8 * 7 / 1e6f},
        {"shorter than a word", {0xFF, 0xFF, 0xFF}, 1, 0.0f},
        {"zero words", Repeat(0, 64), 2, 0.0f},
        // 500,000 dots of weight 7: 3,500,000 weight units
        {"whole millions carry", Repeat(0xFF, 62500), 1, 3.5f},
        {"2-bit full level", Repeat(0xFF, 4), 2, 16 * 21 / 1e6f},
        {"2-bit level 2 weighs the second weight", Repeat(0xAA, 4), 2, 16 * 7 / 1e6f},
        {"2-bit level 1 weighs the third weight", Repeat(0x55, 4), 2, 16 * 14 / 1e6f},
    };
    CPrintDataCore proc;
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(proc.InkTables().CalInkUlFormData(c.data.data(), int(c.data.size()), c.bits, kWeights),
                        c.expected)
            << c.name;
    // Null data gives 0 even with a length of 64.
    EXPECT_EQ(proc.InkTables().CalInkUlFormData(nullptr, 64, 1, kWeights), 0.0f);
}

TEST(InkTables, ValidBitCount)
{
    CPrintDataCore proc;
    const uint8_t data[] = {0xFF, 0x01, 0x80, 0x00, 0x7E};
    // 8 + 1 + 1 + 0 + 6 = 16 set bits; the length of 1 counts only the first byte's 8.
    EXPECT_EQ(proc.InkTables().CalValidBitCount(data, 5), 16);
    EXPECT_EQ(proc.InkTables().CalValidBitCount(data, 1), 8);
    EXPECT_EQ(proc.InkTables().CalValidBitCount(data, 0), 0);
}

TEST(InkTables, DropWeightsFromTheParameterBlock)
{
    struct
    {
        uint32_t word;
        std::array<int, 4> weights;
    } cases[] = {{0, {7, 7, 14, 21}}, {0x150E0707, {7, 7, 14, 21}}, {0x04030201, {1, 2, 3, 4}}};
    for (const auto& c : cases) {
        auto param = MakePassParam(1);
        param->dwDropWeights = c.word;
        CPrintDataCore proc;
        // 1 means the block was accepted; the weights are loaded only after that.
        ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
        proc.InkTables().LoadDropWeights(proc.PrintParam());
        EXPECT_EQ(std::vector<int>(proc.InkTables().DropWeights(), proc.InkTables().DropWeights() + 4),
                  std::vector<int>(c.weights.begin(), c.weights.end()))
            << std::hex << c.word;
    }
}

TEST(InkTables, OverJetClearsOnlyBelowOne)
{
    struct
    {
        int count;
        bool cleared;
    } cases[] = {{-3, true}, {0, true}, {1, false}, {5, false}};
    CPrintDataCore proc;
    for (const auto& c : cases) {
        std::vector<uint8_t> line(13, 0x5A);
        proc.InkTables().OverJetProc(line.data(), c.count, 0, 13);
        EXPECT_EQ(line, std::vector<uint8_t>(13, c.cleared ? 0 : 0x5A)) << c.count;
    }
}

TEST(InkTables, DropReductionWithLevelsZeroLeavesDataUnchanged)
{
    CPrintDataCore proc;
    proc.InkTables().ResetDropReduction(1000);
    // 1003 bytes reach past the 1000 given to ResetDropReduction and end in a 3-byte tail.
    std::vector<uint8_t> line(1003);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = uint8_t(i * 37);
    const auto before = line;
    // Sixteen rows with phases 0 to 7 twice, so every phase is tried and none may alter a byte.
    for (int row = 0; row < 16; ++row)
        proc.InkTables().MaskInkDecData(line.data(), int(line.size()), row, row % 8, 3);
    EXPECT_EQ(line, before);
}

TEST(InkTables, DropReductionLowersTheMaskedPixelsByOneSize)
{
    auto param = MakePassParam(8, 0, 4, 4);
    CScratchFolder folder;
    folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
    CPrintDataCore proc;
    proc.SetConverterCountOverride(1);
    ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    const int level = 31, nozzle = 2;
    const uint8_t* mask = proc.InkTables().DotMask(level);
    ASSERT_NE(mask, nullptr);

    std::vector<uint8_t> line(258); // 64 whole words and a tail of two bytes
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = uint8_t(0xE4 ^ (i * 11)); // every 2-bit value in turn
    const auto before = line;
    // Each nozzle's mask row is 64 bytes, so nozzle 2's row starts at byte 128.
    const uint8_t* row = mask + nozzle * 64;
    std::vector<uint8_t> scratch(line.size());
    ReduceMaskedDrops(line.data(), int(line.size()), row, scratch.data());

    int lowered = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        // The row repeats every 64 bytes over the 256 word bytes; tail bytes 256 and 257 use row
        // bytes 0 and 1.
        const uint8_t m = i < 256 ? row[i % 64] : row[i - 256];
        for (int f = 0; f < 4; ++f) {
            const int v = (before[i] >> (2 * f)) & 3;
            const int got = (line[i] >> (2 * f)) & 3;
            const bool selected = ((m >> (2 * f)) & 3) == 3;
            // Only a field whose mask field is 3 and whose value is 2 or 3 drops by one (3 to 2, 2
            // to 1); 0 and 1 stay.
            const int expected = selected && v >= 2 ? v - 1 : v;
            EXPECT_EQ(got, expected) << "byte " << i << " field " << f;
            lowered += got != v;
        }
    }
    // Makes sure the mask selects some field, so the checks above are not passed vacuously.
    EXPECT_GT(lowered, 0);
}

TEST(InkTables, DotMasksNeedTheTemplateLibrary)
{
    auto param = MakePassParam(8, 0, 16, 16);
    {
        CScratchFolder folder;
        CPrintDataCore proc;
        proc.SetConverterCountOverride(1);
        ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
        proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
        for (int k = 0; k < CInkTables::kDotMasks; ++k)
            EXPECT_EQ(proc.InkTables().DotMask(k), nullptr) << "no template library, no dot mask " << k;
    }
    CScratchFolder folder;
    folder.Install(HALFTEMPLATE_FILE, "libqvtemp.so");
    CPrintDataCore proc;
    proc.SetConverterCountOverride(1);
    ASSERT_EQ(proc.SetPrintParam(param.get()), 1);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    // Even with the library, mask 0 stays null while masks 1 up to kDotMasks - 1 exist.
    EXPECT_EQ(proc.InkTables().DotMask(0), nullptr);
    for (int k = 1; k < CInkTables::kDotMasks; ++k)
        EXPECT_NE(proc.InkTables().DotMask(k), nullptr) << k;
}

} // namespace
