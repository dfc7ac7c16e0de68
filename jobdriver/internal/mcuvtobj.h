#pragma once
// The client of the microcontrollers on the head-driver boards and on the sub-boards (print cards): block reads
// and writes in 32-byte chunks, the standard drive voltages and target temperatures of the driver boards, the
// head status and readings shown by the main program, and KJ4 waveform loads through a sub-board's
// microcontroller. Each context keeps one (CKeContext::Mcu, module_state.h); a test may build one on a machine view
// of its own. The head drive's VT_ operations are its front.
//
// Addressing: a head-driver board by its number 0 to 31; the microcontroller of sub-board c as driver -1 of
// sub-board c. Addresses are the microcontrollers' byte addresses (their low 16 bits), lengths in bytes.
#include "jobdriver/machine/internal/context.h"

#include <atomic>
#include <cstdint>
#include <string_view>

// Microcontroller memory map.
constexpr unsigned kMcuIdentity = 2048;      // identity word (2 bytes)
constexpr unsigned kMcuHeadStatus = 2052;    // driver board: head status word (4 bytes)
constexpr unsigned kMcuReadingsA = 2056;     // driver board: four head readings (boards with voltage control)
constexpr unsigned kMcuReadingsB = 2516;     // driver board: four head readings (all other boards)
constexpr unsigned kMcuResult = 2272;        // sub-board: result of the last command, one byte a head position
constexpr unsigned kMcuBusy = 2278;          // sub-board: busy word, 0 while idle
constexpr unsigned kMcuWaveBackA = 2298;     // sub-board: waveform read back, first part (224 bytes)
constexpr unsigned kMcuWaveBackB = 2528;     // sub-board: waveform read back, second part (224 bytes)
constexpr unsigned kMcuParams = 6144;        // sub-board: command parameters; driver board: target temperature
constexpr unsigned kMcuVoltages = 6148;      // driver board: four standard voltages (floats)
constexpr unsigned kMcuVoltageStatus = 6164; // driver board: 1 or 2 once the voltages are applied
constexpr uint32_t kMcuIdReadingsB = 0xB00D; // identity of a driver board whose readings lie at 2516
constexpr unsigned kWaveBackBytes = 224;
constexpr unsigned kKj4RecordBytes = 264;
constexpr unsigned kKj4MaxValues = 256;

// The values of a KJ4 waveform text file: one decimal value a line (a line that is not a number counts as 0),
// each kept as its low byte, in values[0 .. count-1]. False (with count kKj4MaxValues) when the text holds more
// lines than kKj4MaxValues; values past count are untouched.
[[nodiscard]] bool ParseKj4WaveText(std::string_view text, uint8_t (&values)[kKj4MaxValues], unsigned& count);

class CMcuVTObj
{
  public:
    // On a context's records and table.
    explicit CMcuVTObj(const KeMachineContext& context);
    virtual ~CMcuVTObj();
    CMcuVTObj(const CMcuVTObj&) = delete;
    CMcuVTObj& operator=(const CMcuVTObj&) = delete;

    // Everything back to zero, as constructed (module reset).
    void Reset();

    // Block transfers: 32-byte chunks, a failed chunk tried once more (after 20 ms reading, 1 ms writing); the
    // remainder below 32 bytes in one last transfer without retry. 1 / 0.
    int ReadMcuBlock(void* destination, unsigned address, unsigned length, int driver, int subBoard);
    int WriteMcuBlock(const void* source, unsigned address, unsigned length, int driver, int subBoard);
    // 1 once the sub-board's busy word reads 0; 0 when the sub-board is not in the head-group mask, a read
    // fails or it stays busy for 5 s.
    int WaitMcuIdle(int subBoard);
    // The six result bytes of the sub-board's last command, once it is idle.
    int ReadMcuResult(int subBoard, void* sixBytes);

    // Four voltages a board (voltages[4 j] ..) to every linked board j of mask, read back and applied. 1 when
    // every board applied them.
    int SendStdVoltage(const float* voltages, unsigned boardMask);
    int ReadHeadStatus();
    int ReadHeadData(int single);
    // The identity word of driver board 0..31, or (board -1) of the microcontroller of sub-board 0.
    int ReadBoardId(unsigned* out, int board);
    int UpdateTemperature();
    int LoadKJ4WaveForm(const char* file, unsigned subBoard, unsigned headMask, unsigned flags);
    int GetWaveFormData(unsigned subBoard, unsigned head, unsigned char* buffers[2]);
    int EnableVolAdj(int on);

    // Steps of the board initialisation that this board family needs no work for.
    int Init() { return 1; }
    int BeginVoltageUpdate() { return 1; }
    int UpdateInkCurve() { return 1; }
    int ReadExtraData() { return 1; }

    uint32_t BoardMask() const { return m_boardMask; }
    uint32_t BoardId(int board) const { return board >= 0 && board < 32 ? m_boardIds[board] : 0; }

  private:
    KeMachineContext m_context;
    uint8_t m_area[2048];      // kept with the object's data; nothing uses it
    uint32_t m_boardMask = 0;  // driver boards of the last voltage send
    uint32_t m_boardIds[32]{}; // identity word per driver board
};
