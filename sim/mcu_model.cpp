/*
 * Gives simulated microcontrollers their behaviour by installing read and execute hooks on a
 * CSimMcu. Each Attach function makes a model, seeds the identity word and captures the model by
 * shared_ptr in both hooks. The model therefore lives as long as the hooks, and the caller's copy
 * sees and steers the same state. Read hooks rewrite the words a test may change before each read.
 * Execute hooks take their parameters from memory, update the model and write results back.
 */
#include "sim/mcu_model.h"

#include "platform/kernel/clock.h"
#include "sim/board.h"
#include "sim/headdriver.h"

#include <cstring>

namespace {

constexpr uint16_t kIdentity = 2048;
constexpr uint16_t kHeadStatus = 2052;
constexpr uint16_t kReadingsA = 2056;
constexpr uint16_t kReadingsB = 2516;
constexpr uint16_t kResult = 2272;
constexpr uint16_t kBusy = 2278;
constexpr uint16_t kWaveBackA = 2298;
constexpr uint16_t kWaveBackB = 2528;
constexpr uint16_t kParams = 6144;
constexpr uint16_t kVoltages = 6148;
constexpr uint16_t kVoltageStatus = 6164;
constexpr size_t kWaveValues = 256;
constexpr size_t kWaveBack = 224;

template <class T> std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

template <class T> T Value(const CSimMcu& mcu, uint16_t address)
{
    T value;
    const std::vector<uint8_t> bytes = mcu.Memory(address, sizeof value);
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

void DriverRead(SimDriverMcuModel& m, CSimMcu& mcu, uint16_t address)
{
    mcu.SetMemory(kIdentity, Bytes(m.identity));
    mcu.SetMemory(kHeadStatus, Bytes(m.status));
    // Readings go to 2056 only on a voltage-control board outside the 0xB00D family. The other
    // location is zeroed so a read there shows 0 rather than stale values.
    const bool atA = m.voltageControl && m.identity != 0xB00D;
    int32_t zero[4] = {};
    if (m.drive) {
        for (int c = 0; c < 4; ++c) {
            // Bits 12..21 of the channel's voltage word give x; e.g. x = 1023 makes u = 1 and the
            // reading offset + gain (1 + bend). With drive set, these floats overwrite any
            // readings a test wrote.
            const float u = float(m.drive->Voltage(c) >> 12 & 1023) / 1023.0f;
            const float volts = m.offset[c] + m.gain[c] * u * (1.0f + m.bend * u);
            std::memcpy(&m.readings[c], &volts, 4);
        }
    }
    mcu.SetMemory(atA ? kReadingsA : kReadingsB, Bytes(m.readings));
    mcu.SetMemory(atA ? kReadingsB : kReadingsA, Bytes(zero));
    // Only reads of 6164 count down. With applyAfterPolls = 2, command 3 sets pollsLeft to 2, and
    // the first two reads step it to 1 then 0 and see 0. The third read writes 1 before its data
    // is taken and ends the wait.
    if (address == kVoltageStatus && m.pollsLeft >= 0) {
        if (m.pollsLeft == 0) {
            mcu.SetMemory(kVoltageStatus, Bytes(uint16_t(1)));
            m.pollsLeft = -1;
        } else {
            --m.pollsLeft;
        }
    }
}

void DriverExecute(SimDriverMcuModel& m, CSimMcu& mcu, int command)
{
    if (command == 1) {
        m.appliedTemperature = Value<float>(mcu, kParams);
        ++m.temperatureCommands;
    } else if (command == 3) {
        for (int i = 0; i < 4; ++i)
            m.appliedVoltages[size_t(i)] = Value<float>(mcu, uint16_t(kVoltages + 4 * i));
        ++m.voltageCommands;
        mcu.SetMemory(kVoltageStatus, Bytes(uint16_t(0)));
        // A command 3 while voltages are already waiting keeps the current count rather than
        // restarting it.
        if (m.applyAfterPolls < 0)
            m.pollsLeft = -1;
        else if (m.pollsLeft < 0)
            m.pollsLeft = m.applyAfterPolls;
    }
}

void SubBoardExecute(SimSubBoardMcuModel& m, CSimMcu& mcu, int command)
{
    m.commands.push_back(command);
    // Every command, even an unknown one, is logged and restarts the busy time. Result bytes not
    // touched below keep their previous values.
    m.busyUntilMs = GetClock().NowMs() + m.settleMs;
    std::vector<uint8_t> result = mcu.Memory(kResult, 6);
    if (command == 10) {
        m.loadOpen = true;
        result.assign(6, 0);
    } else if (command == 1 && m.loadOpen) {
        const std::vector<uint8_t> record = mcu.Memory(kParams, 8 + kWaveValues);
        // Byte 0 is a head mask; e.g. 0x6 selects heads 1 and 2.
        for (int p = 0; p < 6; ++p) {
            if (!(record[0] >> p & 1)) continue;
            if (m.failHeads >> p & 1) {
                result[size_t(p)] = 0;
                continue;
            }
            m.stored[size_t(p)].assign(record.begin() + 8, record.end());
            result[size_t(p)] = 3;
        }
    } else if (command == 11) {
        m.loadOpen = false;
    } else if (command == 1 || command == 2) {
        m.voltageAdjust = command == 1;
    } else if (command >= 5 && command < 11) {
        const int p = command - 5;
        const std::vector<uint8_t> request = mcu.Memory(kParams, 2);
        // A head with nothing stored reads back 256 zeros, because the empty vector is padded.
        std::vector<uint8_t> wave = m.stored[size_t(p)];
        wave.resize(kWaveValues, 0);
        if (m.spoilReadBack >> p & 1) wave[0] = uint8_t(~wave[0]);
        if (request[1] & 1) mcu.SetMemory(kWaveBackA, std::vector<uint8_t>(wave.begin(), wave.begin() + kWaveBack));
        if (request[1] & 2) mcu.SetMemory(kWaveBackB, std::vector<uint8_t>(wave.end() - kWaveBack, wave.end()));
        result[size_t(p)] = 3;
    }
    mcu.SetMemory(kResult, result);
}

} // namespace

std::shared_ptr<SimDriverMcuModel> AttachDriverMcuModel(CSimMcu& mcu, uint16_t identity)
{
    auto model = std::make_shared<SimDriverMcuModel>();
    model->identity = identity;
    mcu.SetMemory(kIdentity, Bytes(identity));
    mcu.onRead = [model](CSimMcu& m, uint16_t address) { DriverRead(*model, m, address); };
    mcu.onExecute = [model](CSimMcu& m, int command) { DriverExecute(*model, m, command); };
    return model;
}

std::shared_ptr<SimSubBoardMcuModel> AttachSubBoardMcuModel(CSimMcu& mcu, uint16_t identity)
{
    auto model = std::make_shared<SimSubBoardMcuModel>();
    model->identity = identity;
    mcu.SetMemory(kIdentity, Bytes(identity));
    // The busy word reads 1 while the clock is before busyUntilMs. With settleMs 100, a command at
    // t reads busy through t + 99 and idle from t + 100.
    mcu.onRead = [model](CSimMcu& m, uint16_t) {
        m.SetMemory(kIdentity, Bytes(model->identity));
        const uint16_t busy = GetClock().NowMs() < model->busyUntilMs ? 1 : 0;
        m.SetMemory(kBusy, Bytes(busy));
    };
    mcu.onExecute = [model](CSimMcu& m, int command) { SubBoardExecute(*model, m, command); };
    return model;
}

SimMcuModels AttachMcuModels(CSimBoard& board)
{
    SimMcuModels models;
    for (int b = 0; b < 2; ++b)
        board.WithSubBoard(b, [&models, b](CSimSubBoard& s) {
            models.subBoard[b] = AttachSubBoardMcuModel(s.mcu, uint16_t(0x5B00 + b));
            for (int d = 0; d < CSimSubBoard::kDrivers; ++d)
                models.driver[b][d] = AttachDriverMcuModel(s.drivers[d].mcu, uint16_t(0x0100 + 16 * b + d));
        });
    return models;
}
