#pragma once
// The feathering module object: builds two complementary overlap masks at Init and ANDs them into the seam rows
// of each pass. One thread at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "feather/eclosion.h"

namespace feather {

// The folder the module's files live below: $VELKOR_HOME when set, else the folder of the running executable.
std::string HostFolder();

} // namespace feather

class CEclosionProc final : public CEclosionProcVirtual
{
  public:
    CEclosionProc() = default;
    ~CEclosionProc() override = default;
    CEclosionProc(const CEclosionProc&) = delete;
    CEclosionProc& operator=(const CEclosionProc&) = delete;

    int Init(const tag_ECLOSION_PARAM* param) override;
    int Process(unsigned passIndex, int cycleFlag, int cycleDivisor, int passTotal, int blockCount, unsigned char* data,
                int rowsPerBlock, int bytesPerRow, int rowInterleave, int reserved) override;
    int IsEnabled() override;
    uint16_t GetFeatherLines() override;
    int Release() override;

    // What a built mask looks like, for the host's tests and tools.
    int MaskWidth() const { return m_width; }
    int MaskHeight() const { return m_height; }
    int MaskStride() const { return m_stride; }
    const uint8_t* MaskA() const { return m_maskA.get(); }
    const uint8_t* MaskB() const { return m_maskB.get(); }

  private:
    bool BuildWave();
    bool BuildGenerated(int effectiveLevel, int type);
    void ApplyBlock(unsigned passIndex, bool useA, bool useB, uint8_t* block, int rows, int bytesPerRow,
                    int interleave) const;

    tag_ECLOSION_PARAM m_param{};
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    uint16_t m_featherLines = 0;
    std::unique_ptr<uint8_t[]> m_maskA;
    std::unique_ptr<uint8_t[]> m_maskB;
};
