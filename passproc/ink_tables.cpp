// Dot counting, the ink-use estimate, drop reduction and over-jet.
#include <algorithm>
#include <array>
#include <cstring>

#include "passproc/internal/ink_tables.h"

#include "passproc/convert/channel_convert.h"

namespace {

// Adjusts packed print-line data for ink use: it counts set bits through a byte table, estimates
// ink with per-drop weights, and steps masked 2-bit drops down one size. ResetDropReduction sizes
// the scratch line, and BuildDotMasks fills the masks that MaskInkDecData reads; until both have
// run, MaskInkDecData returns with the data unchanged. Words move through memcpy, so the pointers
// need no alignment.
inline uint32_t LoadWord(const unsigned char* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
inline void StoreWord(unsigned char* p, uint32_t w)
{
    std::memcpy(p, &w, 4);
}

} // namespace

void ReduceMaskedDrops(uint8_t* data, int length, const uint8_t* maskRow, uint8_t* scratch)
{
    // Each 2-bit pixel one size down: 3 to 2, 2 to 1; 1 and 0 stay.
    static const std::array<uint8_t, 256> reduce = [] {
        std::array<uint8_t, 256> table{};
        for (int x = 0; x < 256; ++x)
            for (int f = 0; f < 4; ++f) {
                uint32_t v = (unsigned(x) >> (2 * f)) & 3;
                if (v >= 2) --v;
                table[size_t(x)] = static_cast<uint8_t>(table[size_t(x)] | v << (2 * f));
            }
        return table;
    }();
    const int words = length / 4;
    for (int j = 0; j < words; ++j) {
        const uint32_t word = LoadWord(data + 4 * j);
        // The mask row is 64 bytes, so it repeats every 16 words along the line.
        const uint32_t removed = word & LoadWord(maskRow + 4 * (j % 16));
        StoreWord(scratch + 4 * j, removed);
        StoreWord(data + 4 * j, word & ~removed);
    }
    for (int t = 0; t < length % 4; ++t) {
        const int at = words * 4 + t;
        const uint8_t removed = data[at] & maskRow[t];
        scratch[at] = removed;
        data[at] = static_cast<uint8_t>(data[at] & ~removed);
    }
    // Masked pixels were cleared from data above, so OR-ing the reduced bits back is exact: a byte
    // 0xFF fully masked becomes 0xAA (each 3 becomes 2).
    for (int i = 0; i < length; ++i) {
        scratch[i] = reduce[scratch[i]];
        data[i] |= scratch[i];
    }
}

CInkTables::CInkTables()
{
    for (int x = 0; x < 256; ++x) {
        m_byteBits[x] = __builtin_popcount(unsigned(x));
    }
}

int CInkTables::CalValidBitCount(const unsigned char* data, int length) const
{
    if (!data || length <= 0) return 0;
    int count = 0;
    for (int i = 0; i < length; ++i)
        count += m_byteBits[data[i]];
    return count;
}

float CInkTables::CalInkUlFormData(const unsigned char* data, int length, int bitsPerPixel, const int* weights) const
{
    if (!data || length < 4 || !weights) return 0.0f;
    return convert::EstimateInk(data, size_t(length), bitsPerPixel, weights);
}

void CInkTables::MaskInkDecData(unsigned char* data, int length, int headRow, int headColumn, int nozzle)
{
    if (!data || length <= 0 || headRow < 0 || headRow >= 16 || headColumn < 0 || headColumn >= 8) return;
    // Levels form a 16 by 8 grid indexed by head row and column; level 0 means no reduction.
    const int level = m_dropLevels[headRow * 8 + headColumn];
    if (level <= 0 || level >= kDotMasks || !m_dotMasks[level] || nozzle < 0 || nozzle >= m_nDotMaskRows) return;
    if (m_dropScratch.size() < size_t(length)) // no scratch line for a line this long: leave it unchanged
        return;
    // Each nozzle takes its own 64-byte row of the chosen mask.
    ReduceMaskedDrops(data, length, m_dotMasks[level].get() + size_t(nozzle) * 64, m_dropScratch.data());
}

void CInkTables::OverJetProc(unsigned char* data, int count, int /*notUsed*/, int length)
{
    // A count below 1 blanks the whole line.
    if (count < 1 && data && length > 0) std::memset(data, 0, size_t(length));
}

void CInkTables::LoadDropWeights(const tag_PRINT_PARAM* param)
{
    convert::DropWeightsFromWord(param ? param->dwDropWeights : 0, m_dropWeights.data());
}

void CInkTables::ResetDropReduction(int bytesPerLine)
{
    m_dropLevels.fill(0);
    // Example: 1000 bytes rounds down to 768, giving 4864 bytes of scratch, and MaskInkDecData
    // skips lines longer than that.
    const size_t rounded = size_t(std::max(bytesPerLine, 0)) / 256 * 256;
    m_dropScratch.assign(rounded + 4096, 0);
}

void CInkTables::BuildDotMasks(const std::string& folder, const tag_PRINT_PARAM* param)
{
    // The nozzle count is capped at 65536.
    const int nozzles = param ? int(std::min<uint32_t>(param->nJetsPerGroup, 1u << 16)) : 0;
    m_nDotMaskRows = nozzles;
    if (nozzles <= 0) return;
    const CHalftoneTemplate screens(folder);
    // Entry 0 stays empty, matching the level 0 check in MaskInkDecData.
    for (int k = 1; k < kDotMasks; ++k)
        m_dotMasks[k] = screens.DotMask(64, 2, nozzles, 255 - k);
}

const uint8_t* CInkTables::DotMask(int entry) const
{
    return entry > 0 && entry < kDotMasks ? m_dotMasks[entry].get() : nullptr;
}
