// The microcontroller models seen through their word protocol.
#include "platform/kernel/clock.h"
#include "sim/mcu_model.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> Read(CSimMcu& mcu, uint16_t address, int bytes)
{
    // The read frame is a header of 0xA540 with the word count less one in the low bits, then the
    // address, then one Word(0) per data word whose reply is taken low byte first, then header XOR
    // address.
    const uint16_t header = uint16_t(0xA540 | (bytes / 2 - 1));
    mcu.Word(header);
    mcu.Word(address);
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes / 2; ++i) {
        const uint16_t w = mcu.Word(0);
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(w >> 8));
    }
    mcu.Word(uint16_t(header ^ address));
    return out;
}

uint16_t Read16(CSimMcu& mcu, uint16_t address)
{
    const std::vector<uint8_t> b = Read(mcu, address, 2);
    return uint16_t(b[0] | b[1] << 8);
}

// Writes bytes (an even count, at most 32) at address.
bool Write(CSimMcu& mcu, uint16_t address, const std::vector<uint8_t>& bytes)
{
    // The closing word is the XOR of header, address and every data word. The result is true only
    // when the word after it reads 0xA5C3.
    const uint16_t header = uint16_t(0xA500 | (bytes.size() / 2 - 1));
    uint16_t sum = uint16_t(header ^ address);
    mcu.Word(header);
    mcu.Word(address);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const uint16_t w = uint16_t(bytes[i] | bytes[i + 1] << 8);
        mcu.Word(w);
        sum ^= w;
    }
    mcu.Word(sum);
    return mcu.Word(0) == 0xA5C3;
}

bool Execute(CSimMcu& mcu, int command)
{
    // Sends 0xA580 with command - 1 in the low bits, twice, then checks the reply as Write does.
    const uint16_t header = uint16_t(0xA580 | (command - 1));
    mcu.Word(header);
    mcu.Word(header);
    return mcu.Word(0) == 0xA5C3;
}

template <class T> std::vector<uint8_t> Bytes(const T& v)
{
    std::vector<uint8_t> out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

} // namespace

TEST(SimMcuModel, DriverBoardAppliesVoltagesAfterItsPolls)
{
    struct Case
    {
        int applyAfterPolls;
        std::vector<uint16_t> statusReads;
    } cases[] = {{0, {1, 1}}, {2, {0, 0, 1}}, {-1, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        CSimMcu mcu;
        auto model = AttachDriverMcuModel(mcu, 0xB00D);
        model->applyAfterPolls = c.applyAfterPolls;
        const float volts[4] = {20.5f, 21.5f, 22.5f, 23.5f};
        ASSERT_TRUE(Write(mcu, 6148, Bytes(volts)));
        ASSERT_TRUE(Execute(mcu, 3));
        std::vector<uint16_t> reads;
        for (size_t i = 0; i < c.statusReads.size(); ++i)
            reads.push_back(Read16(mcu, 6164));
        EXPECT_EQ(reads, c.statusReads) << c.applyAfterPolls;
        EXPECT_EQ(model->appliedVoltages[3], 23.5f);
        EXPECT_EQ(Read16(mcu, 2048), 0xB00D);
    }
    // Readings lie at 2516 for the 0xB00D family and for boards without voltage control, else at 2056.
    CSimMcu mcu;
    auto model = AttachDriverMcuModel(mcu, 0x0101);
    model->readings[0] = 77;
    EXPECT_EQ(Read16(mcu, 2516), 77);
    model->voltageControl = true;
    EXPECT_EQ(Read16(mcu, 2056), 77);
    EXPECT_EQ(Read16(mcu, 2516), 0);
    const float target = 41.0f;
    ASSERT_TRUE(Write(mcu, 6144, Bytes(target)));
    ASSERT_TRUE(Execute(mcu, 1));
    EXPECT_EQ(model->appliedTemperature, 41.0f);
}

TEST(SimMcuModel, SubBoardLoadsAndReadsBackWaveformsAndSettles)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CSimMcu mcu;
    auto model = AttachSubBoardMcuModel(mcu, 0x5B01);
    model->failHeads = 0x4;
    ASSERT_TRUE(Execute(mcu, 10));
    EXPECT_EQ(Read16(mcu, 2278), 1);
    // settleMs defaults to 100, so busy still holds at 99 ms and clears at exactly 100.
    clock.Advance(99);
    EXPECT_EQ(Read16(mcu, 2278), 1);
    clock.Advance(1);
    EXPECT_EQ(Read16(mcu, 2278), 0);

    std::vector<uint8_t> record(264, 0);
    record[0] = 0x6; // heads 1 and 2
    for (int i = 0; i < 256; ++i)
        record[size_t(8 + i)] = uint8_t(255 - i);
    // Write carries at most 32 bytes, so the 264-byte record goes in 24-byte pieces.
    for (size_t at = 0; at < record.size(); at += 24)
        ASSERT_TRUE(Write(
            mcu, uint16_t(6144 + at),
            std::vector<uint8_t>(record.begin() + long(at), record.begin() + long(std::min(at + 24, record.size())))));
    ASSERT_TRUE(Execute(mcu, 1));
    ASSERT_TRUE(Execute(mcu, 11));
    // Head 2 is in failHeads, so only head 1 reports 3 and head 2 stores nothing.
    EXPECT_EQ(Read(mcu, 2272, 6), std::vector<uint8_t>({0, 3, 0, 0, 0, 0}));
    EXPECT_TRUE(model->stored[2].empty());
    EXPECT_FALSE(model->loadOpen);

    // Request byte 1 = 3 asks for both halves of head 1's waveform (command 5 + 1). 2298 starts at
    // value 0, so byte i is 255 - i, and 2528 starts at value 32.
    ASSERT_TRUE(Write(mcu, 6144, {1, 3}));
    ASSERT_TRUE(Execute(mcu, 5 + 1));
    const std::vector<uint8_t> first = Read(mcu, 2298, 32);
    const std::vector<uint8_t> second = Read(mcu, 2528, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(first[size_t(i)], 255 - i);
        EXPECT_EQ(second[size_t(i)], 255 - 32 - i);
    }
    // Outside a load, command 1 switches the voltage adjustment.
    ASSERT_TRUE(Execute(mcu, 1));
    EXPECT_TRUE(model->voltageAdjust);
    ASSERT_TRUE(Execute(mcu, 2));
    EXPECT_FALSE(model->voltageAdjust);
    EXPECT_EQ(model->commands, std::vector<int>({10, 1, 11, 6, 1, 2}));
}
