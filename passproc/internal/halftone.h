#pragma once
// Error-diffusion halftoning of 8-bit grey images (0 no ink, 255 full ink) into 1-bit dot images: serpentine
// diffusion with the weights 7, 5, 3 and 1 sixteenths, a threshold that rises with the grey level and carries
// random jitter, and for light greys a threshold pulled by the squared distance to the nearest dot already set,
// so that sparse dots spread evenly. The mask builders make one object, convert one block and drop it.
#include <cstdint>
#include <vector>

#include "passproc/internal/pass_random.h"

// The image description the caller fills and keeps alive while the halftoner lives (ten 32-bit ints).
struct tag_HalftoneDesc
{
    int32_t nWidth;       // pixels per line
    int32_t nHeight;      // lines of the whole image
    int32_t nPlanes;      // grey planes
    int32_t nPixelBits;   // bits per source pixel, all planes together
    int32_t nSampleBits;  // bits from one plane's sample to the next within a pixel
    int32_t nSrcStride;   // bytes from one source line to the next
    int32_t nReserved;    // not read
    int32_t nStartOffset; // pixels from the start of a destination line to the first pixel written
    int32_t nFirstLine;   // line number of the first line given
    int32_t nOutBits;     // bits per destination pixel; only 1 is supported
};
static_assert(sizeof(tag_HalftoneDesc) == 40);

class CErrorHalftone
{
  public:
    // The description is kept, not copied. Random jitter comes from random, which must outlive the object.
    CErrorHalftone(const tag_HalftoneDesc* desc, CPassRandom& random);
    ~CErrorHalftone();
    CErrorHalftone(const CErrorHalftone&) = delete;
    CErrorHalftone& operator=(const CErrorHalftone&) = delete;

    // Converts lines source lines from the current line on into one destination per plane (null planes are
    // passed over); destinations are 1 bit a pixel in big-endian 32-bit words, first pixel in the top bit, and
    // bits outside the line keep their values. A block reaching past the image is shortened. False only when
    // the current line already lies beyond the image. The first block is primed with 512 runs of its first line
    // so that the error and distance state start settled.
    virtual bool ConvertBlock(const void* source, unsigned char** planeDestinations, unsigned destinationStride,
                              int lines);

    int CurrentLine() const { return m_currentLine; }

    // The builds of the hot loops, in the order of what they ask of the processor: portable C++ (one draw lane at a
    // time), the x86-64 assembly diffusion with AVX2 draws and spread, and the same with AVX-512 draws. An object
    // takes the best one the CPU feature gate allows when it is made; every build gives the same dots and leaves
    // the same state.
    enum class Build { Portable, Avx2, Best };
    // Tests: the error row of a plane (width values) that the next line takes from the lines before, and its
    // replacement, so that errors no image reaches within a few lines can be tried.
    std::vector<int32_t> ErrorRow(int plane) const;
    void SetErrorRow(int plane, const std::vector<int32_t>& errors);

  private:
    struct DistanceState
    {
        int16_t a;
        int16_t b;
        int32_t r;
    };
    void DiffuseLine(int plane, const uint8_t* src, uint8_t* dst);
    void DiffuseLoadedLine(int plane, int inked);
    void DrawJitters(uint64_t state, int count);
    // Also sets m_blankBlocks.
    int InkedPixels();
    void LoadLine(int plane, const uint8_t* src);
    // Returns the number of draws used.
    template <bool kLeftToRight, bool kAssembly> int DiffuseLineIn(int plane);
    template <bool kLeftToRight> void SpreadError(int plane);
    void PackDots(uint8_t* dst) const;

    const tag_HalftoneDesc* m_desc;
    CPassRandom& m_random;
    std::vector<std::vector<int32_t>> m_errorRows;
    std::vector<std::vector<DistanceState>> m_states;
    // By plane: every error the next line takes lies within the range the diffusion keeps its errors in.
    std::vector<bool> m_smallErrorRows;
    // The line being diffused, one byte a pixel at the pixel's bit position from the start of the first
    // destination word (after a zero pad): its samples, each replaced by its dot (0 or 1) as it is diffused; zero
    // outside the line.
    std::vector<uint8_t> m_line;
    // The jitter of the next line's draws, in draw order, and the generator state at the start of each lane.
    std::vector<int32_t> m_jitters;
    std::vector<uint64_t> m_laneStarts;
    uint32_t m_leadingMask = 0;
    uint32_t m_trailingMask = 0;
    int m_currentLine = 0;
    bool m_leftToRight = false;
    // The line has many words of eight pixels without ink, which the loops then take at once.
    bool m_blankBlocks = false;
    Build m_build = Build::Best;
};
