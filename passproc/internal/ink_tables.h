#pragma once
// The ink tables of the processor: dot counting, the ink-use estimate (the conversion library's, so that the
// converter threads and the distribution count ink one way), the drop weights, drop reduction with its graded dot
// masks, and over-jet.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/print_param.h"
#include "passproc/internal/screens.h"

// Drop reduction of one line of 2-bit pixels: the pixels whose bits the mask row sets (the row's 64 bytes repeat
// over the whole words, the tail takes its first bytes) go down one drop size (3 to 2, 2 to 1); scratch holds
// length bytes.
void ReduceMaskedDrops(uint8_t* data, int length, const uint8_t* maskRow, uint8_t* scratch);

class CInkTables
{
  public:
    static constexpr int kDotMasks = 32;

    CInkTables();

    int CalValidBitCount(const unsigned char* data, int length) const;
    float CalInkUlFormData(const unsigned char* data, int length, int bitsPerPixel, const int* weights) const;
    // Drop reduction of one nozzle line at the level of its head (none at level 0, the level after a reset).
    void MaskInkDecData(unsigned char* data, int length, int headRow, int headColumn, int nozzle);
    // Clears the line when the over-jet count is below one.
    static void OverJetProc(unsigned char* data, int count, int notUsed, int length);

    // Job start: the drop weights from the parameter block (none, or all zero: 7, 7, 14, 21), the drop-reduction
    // levels cleared, and the scratch line for a job of bytesPerLine.
    void LoadDropWeights(const tag_PRINT_PARAM* param);
    void ResetDropReduction(int bytesPerLine);
    const int* DropWeights() const { return m_dropWeights.data(); }

    // Module set-up: the graded dot masks of the drop reduction, a row a nozzle of a head group, from the template
    // library of the program folder (absent without it).
    void BuildDotMasks(const std::string& folder, const tag_PRINT_PARAM* param);
    const uint8_t* DotMask(int entry) const;

  private:
    std::array<int32_t, 256> m_byteBits{};
    std::array<int, 4> m_dropWeights{7, 7, 14, 21};
    std::array<int32_t, 16 * 8> m_dropLevels{};
    std::vector<uint8_t> m_dropScratch;
    std::array<ScreenBlock, kDotMasks> m_dotMasks;
    int m_nDotMaskRows = 0;
};
