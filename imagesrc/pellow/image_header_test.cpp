#include "imagesrc/pellow/image_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagesrc/pellow/testing/test_folder.h"
#include "imagesrc/pellow/writers/print_writer.h"
#include "platform/kernel/file_io.h"

namespace {

// The files under testdata/print_files were written by a writer with each kind's offsets written out by hand, from
// one image: 13 x 5 pixels, 3 planes of 2 bits (4 bytes a line), 720 x 540 dpi, extra word 0xE0D0C0B0, first word
// 0x47454E31 where the kind takes it from the caller. Every value differs, so a field at a wrong offset shows.
struct KeptFile
{
    const char* name;
    PrintHeaderKind kind;
    uint32_t headerSize; // the general layout's
    // What the image source reads from the header: 0 where the kind has no such field or the header is too
    // short to hold it.
    uint32_t signature;
    int32_t xDpi, yDpi, width, height, bytesPerLine, planes, bits;
    uint32_t extra;
};

constexpr uint32_t kGen = 0x47454E31;
constexpr uint32_t kExtra = 0xE0D0C0B0;

const KeptFile kKept[] = {
    {"own48.prt", PrintHeaderKind::Own48, 0, kSigOwnHeader, 720, 540, 13, 5, 4, 3, 2, 0},
    {"generic48.gen", PrintHeaderKind::Generic48, 0, kGen, 720, 540, 13, 5, 4, 3, 2, kExtra},
    {"h280.prn", PrintHeaderKind::Header280, 0, kSigHeader280, 720, 540, 13, 5, 4, 3, 2, 0},
    {"h152.prc", PrintHeaderKind::Header152, 0, kSigHeader152, 720, 540, 13, 5, 4, 3, 2, 0},
    {"general4.gpf", PrintHeaderKind::General, 4, kGen, 0, 0, 0, 0, 0, 0, 0, 0},
    {"general22.gpf", PrintHeaderKind::General, 22, kGen, 0, 0, 13, 5, 0, 3, 0, 0},
    {"general40.gpf", PrintHeaderKind::General, 40, kGen, 720, 540, 13, 5, 4, 3, 2, 0},
    {"general47.gpf", PrintHeaderKind::General, 47, kGen, 720, 540, 13, 5, 4, 3, 2, 0},
    {"general64.gpf", PrintHeaderKind::General, 64, kGen, 720, 540, 13, 5, 4, 3, 2, kExtra},
    {"general100.gpf", PrintHeaderKind::General, 100, kGen, 720, 540, 13, 5, 4, 3, 2, kExtra},
};

PrintFileLayout LayoutOf(const KeptFile& k)
{
    PrintFileLayout desc;
    desc.kind = k.kind;
    desc.signature = kGen;
    desc.headerSize = k.headerSize;
    desc.width = 13;
    desc.height = 5;
    desc.planes = 3;
    desc.bitsPerPixel = 2;
    desc.xDpi = 720;
    desc.yDpi = 540;
    desc.extra = kExtra;
    return desc;
}

} // namespace

TEST(PrintHeaderFormat, KeptFilesOfEveryKindAreWrittenAndReadTheSame)
{
    CTestFolder folder;
    for (const KeptFile& k : kKept) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> kept, written;
        ASSERT_EQ(ReadWholeFile(std::string(PELLOW_TESTDATA "/print_files/") + k.name, 4096, kept), ReadResult::Ok);
        const PrintFileLayout desc = LayoutOf(k);
        const int32_t bpl = BytesPerLineOf(desc);
        ASSERT_TRUE(WritePrintFile(folder.Path(k.name), desc,
                                   [bpl](int y, int p, uint8_t* out) { FillPattern(y, p, out, bpl); }));
        ASSERT_EQ(ReadWholeFile(folder.Path(k.name), 4096, written), ReadResult::Ok);
        EXPECT_EQ(written, kept);

        const uint32_t size = HeaderSizeOf(desc);
        ASSERT_GE(kept.size(), size);
        tag_PRT_IMAGE_INFO info;
        FillImageInfoFromHeader(kept.data(), size, &info);
        EXPECT_EQ(info.dwSignature, k.signature);
        EXPECT_EQ(info.nXDpi, k.xDpi);
        EXPECT_EQ(info.nYDpi, k.yDpi);
        EXPECT_EQ(info.nWidth, k.width);
        EXPECT_EQ(info.nHeight, k.height);
        EXPECT_EQ(info.nBytesPerLine, k.bytesPerLine);
        EXPECT_EQ(info.nPlanes, k.planes);
        EXPECT_EQ(info.nBitsPerPixel, k.bits);
        EXPECT_EQ(info.dwExtra, k.extra);
        EXPECT_EQ(info.nLineWidth, 0);
        EXPECT_EQ(info.dwFlags, 0u);
    }
}
