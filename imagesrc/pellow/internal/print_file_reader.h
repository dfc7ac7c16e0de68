#pragma once
// A print file read straight into the caller's buffers, the way the image data source reads a job.
//
// Two ways to the same bytes, chosen per 2 MB region of the file:
//   - until as many bytes as the region holds have been read from it, it is read through pread/preadv: a job's
//     first pass touches every page once, and copying out of the page cache costs far less than the first touch
//     of each page in a new mapping;
//   - after that (a second pass, lines read again and again) the region is copied out of one mapping of the
//     whole file, made at the first such read and kept while the file stays open.
// Both stop at the file's size at open, and a file truncated under the reader gives a failed read, never a
// signal: pread comes back short, and the copy out of the mapping runs under the SIGBUS guard.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagesrc/pellow/internal/exstream.h"

class CPrintFileReader final : public CExBase
{
  public:
    static constexpr uint64_t kRegionSize = 2u << 20;

    // One stretch of the file and where it goes.
    struct Piece
    {
        unsigned char* dst;
        uint64_t offset;
        size_t n;
    };

    CPrintFileReader() = default;
    ~CPrintFileReader() override;
    CPrintFileReader(const CPrintFileReader&) = delete;
    CPrintFileReader& operator=(const CPrintFileReader&) = delete;

    // A regular, non-empty file only (a pipe is refused without waiting for a writer). forward is ignored.
    int Open(const char* path, int forward) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetLength() override { return static_cast<int64_t>(m_size); }
    int Read(char* buffer, int length) override;
    void Close(int code) override;

    // Copies every piece whole; pieces in ascending file order make the fewest calls. False when a piece reaches
    // past the size at open or its bytes cannot be read (the destinations then hold no promised content).
    bool ReadPieces(const Piece* pieces, size_t count);

    // True when [lo, hi) lies in regions read once already (a read there comes out of the mapping).
    bool IsReadBefore(uint64_t lo, uint64_t hi) const;

    // How many ReadPieces calls each way served (tests).
    uint64_t CallReads() const { return m_callReads; }
    uint64_t MappedReads() const { return m_mappedReads; }

  private:
    uint32_t RegionBytes(size_t region) const;
    bool ReadByCall(const Piece* pieces, size_t count);
    bool ReadFromMapping(const Piece* pieces, size_t count);
    bool EnsureMapping();

    int m_fd = -1;
    uint64_t m_size = 0;
    int64_t m_position = 0;
    const uint8_t* m_map = nullptr;
    bool m_mapRefused = false;          // the mapping could not be made: every read goes by call
    std::vector<uint32_t> m_regionRead; // bytes read by call from each region, up to the region's size
    std::vector<MappedPiece> m_scratch; // the pieces of one mapped copy, kept to spare an allocation per line
    uint64_t m_callReads = 0;
    uint64_t m_mappedReads = 0;
};
