#pragma once
// A head-driver board from its own side: what it does with the command words its sub-board forwards to it.
//
// It keeps its setting mode, enable and voltage-output state, the per-channel waveform segment buffers (64 step
// words of 18 bits each, filled by the step words while the setting mode is open), the channel voltages, the
// segment-format buffer, and the hex-text image of each head group; it answers information items and the CRC
// requests with the CRC over what it holds.
//
// Board behaviours chosen where the protocol leaves them open:
// - Words that change the driver (enable, steps, voltages, segment words) are acted on only while the setting
//   mode is open; they are still taken (echoed), as the firmware cannot refuse a forwarded word.
// - The CRC of a channel is Crc32NoFinalXor over its 64 step words, bits 0 to 17, as little-endian 32-bit words.
// - Status word: bits 0 to 3 the voltage-output bits, bit 16 the hex-text image of the last group committed and
//   checked, bit 17 enabled.
// - A hex-text image commits (status bit 16) only when all 1,024 pairs arrived in order with their sequence
//   numbers, byte 0 is 200 and its last four bytes hold the standard CRC-32 of the rest.
// - Opcode 0x03 is an information request for every head kind; 0x1D is one for head kinds 0 to 2 (except with
//   the hex-text guard).
#include "sim/velkor_sim_export.h"
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

class CSimBoard;
struct SimDriver;

// The guard arguments this firmware expects.
struct SimHeadDriverGuards
{
    uint32_t setting = 0x5AC3A5;
    uint32_t enable = 0x3C9612;      // head kinds 0, 8, 9; head kind 7 this plus 1
    uint32_t enableOther = 0x69A54B; // the other head kinds
    uint32_t vcom = 0x7E81;          // 16 bits
    uint32_t hexOpen = 0x2BD459;
};

class CSimHeadDriverModel
{
  public:
    explicit CSimHeadDriverModel(uint32_t headKind = 1) : m_headKind(headKind) {}
    void SetHeadKind(uint32_t headKind) { m_headKind = headKind; }
    uint32_t HeadKind() const { return m_headKind; }

    // One forwarded word (bits 0 to 29). reply gets the answer of an information request; true when it was one.
    bool Command(uint32_t word, uint32_t* reply = nullptr);
    uint32_t Info(uint32_t item) const;
    uint32_t Status() const;

    // ---- Observation.
    bool SettingOpen() const { return m_setting; }
    bool Enabled() const { return m_enabled; }
    uint32_t VcomBits() const { return m_vcom; }
    const uint32_t* Steps(int channel) const { return m_steps[channel & 3]; }
    uint32_t ChannelCrc(int channel) const;
    uint32_t Voltage(int channel) const { return m_voltage[channel & 3]; }
    const uint32_t* SegmentSteps() const { return m_segment; }
    const std::vector<uint8_t>& HexImage(int group) const { return m_hexImage[group & 1]; }
    const std::vector<uint32_t>& Words() const { return m_words; }
    void ClearWords() { m_words.clear(); }

    // ---- Scripting and fault injection.
    SimHeadDriverGuards guards;
    std::map<uint32_t, uint32_t> info; // items answered as they stand (5 phase word, 6 clock word, 7, ...)
    int wrongCrcReads = 0;             // CRC answers to spoil (-1: all)
    // A stored step whose bits get flipped as it lands (a damaged buffer).
    int tamperChannel = -1;
    int tamperIndex = -1;
    uint32_t tamperXor = 0;

  private:
    bool GroupA() const;
    uint32_t CrcAnswer(uint32_t crc);
    void StoreStep(uint32_t word);
    void HexWord(uint32_t arg);

    uint32_t m_headKind;
    bool m_setting = false;
    bool m_enabled = false;
    uint32_t m_vcom = 0;
    int m_channel = 0;
    uint32_t m_steps[4][64] = {};
    uint32_t m_voltage[4] = {};
    uint32_t m_segment[64] = {};
    uint32_t m_segmentCrc = 0;
    uint32_t m_crc14 = 0;
    uint32_t m_crc21 = 0;
    bool m_hexOpen = false;
    int m_hexGroup = 0;
    uint32_t m_hexPos = 0;
    bool m_hexBroken = false;
    std::vector<uint8_t> m_hexBuffer;
    std::vector<uint8_t> m_hexImage[2];
    bool m_hexLoaded = false;
    std::vector<uint32_t> m_words;
};

// Plugs model into a head-driver board of a simulated sub-board: the model sees every word the driver takes and
// keeps the driver's CRC items (14 for head kinds 3, 4, 5, 6, 10; 21; 40) and its status bits 0 to 3, 16 and 17
// up to date. Other information items and status bits stay as the test sets them in the driver.
void AttachHeadDriverModel(SimDriver& driver, std::shared_ptr<CSimHeadDriverModel> model);
// Plugs a model of the sub-board's head kind into every head-driver board of both sub-boards (the board of a
// program run on the simulator).
void AttachHeadDriverModels(CSimBoard& board);

VELKOR_SIM_INTERFACE_END
