/*
 * Tests the board library's USB helpers, some as pure functions and one through a stub device
 * list: identity classification, trace-line formatting and the trace file, splitting a bulk buffer
 * into transfer-size pieces, parsing and downloading a firmware image, and the length rules of
 * CUsbDeviceList::ControlTransfer. The firmware tests share MakeImage, which builds an image byte
 * by byte so that each damaged copy differs from a good one in one known way. The download is
 * checked through a writer callback that records each write, so no device is needed.
 */
#include "platform/usb/identity.h"
#include "platform/usb/internal/firmware_image.h"
#include "platform/usb/trace.h"

#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

#include "platform/kernel/system.h"

TEST(UsbIdentity, ClassifiesTheBoardIdentitiesOnly)
{
    struct Case
    {
        uint16_t vid, pid;
        BoardIdentity want;
    };
    // Each identity holds only for its exact pairing: the bootloader product ids under the
    // application's vendor id, another product id under either vendor, and all zeros (what
    // VendorId gives with no device open) classify as None.
    const Case cases[] = {
        {0x04B4, 0x00F3, BoardIdentity::Bootloader},  {0x04B4, 0x0053, BoardIdentity::Bootloader},
        {0x5651, 0x0001, BoardIdentity::Application}, {0x04B4, 0x0001, BoardIdentity::None},
        {0x5651, 0x00F3, BoardIdentity::None},        {0x5651, 0x0002, BoardIdentity::None},
        {0x0000, 0x0000, BoardIdentity::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyBoardIdentity(c.vid, c.pid), c.want) << std::hex << c.vid << ":" << c.pid;
}

TEST(UsbTrace, FormatsControlAndBulkLines)
{
    const uint8_t reply[8] = {0xB3, 0, 0, 0, 0x01, 0x01, 0x17, 0x20};
    // value stays at its default, which the line shows as val=0x0000; the data appear as
    // upper-case hex of the bytes moved.
    UsbTransfer in;
    in.dir = UsbDirection::In;
    in.request = 0xB3;
    in.index = 15;
    in.length = 8;
    in.moved = 8;
    in.ok = true;
    in.data = reply;
    EXPECT_EQ(FormatUsbTraceLine(in), "ctrl in req=0xB3 val=0x0000 idx=0x000F len=8 ok=1 got=8 data=B300000001011720");

    const uint8_t value[4] = {0x78, 0x56, 0x34, 0x12};
    // dir is left at its default, which formats as out; the second argument adds a t= field at the
    // front.
    UsbTransfer out;
    out.request = 0xB5;
    out.value = 1;
    out.index = 0x10;
    out.length = 4;
    out.moved = 4;
    out.ok = true;
    out.data = value;
    EXPECT_EQ(FormatUsbTraceLine(out, 1234),
              "t=1234 ctrl out req=0xB5 val=0x0001 idx=0x0010 len=4 ok=1 got=4 data=78563412");

    UsbTransfer failed = in;
    failed.ok = false;
    failed.moved = 0;
    EXPECT_EQ(FormatUsbTraceLine(failed), "ctrl in req=0xB3 val=0x0000 idx=0x000F len=8 ok=0 got=0 data=");

    // A bulk line carries no request, value, index or data, only direction, counts and ok.
    UsbTransfer bulk;
    bulk.bulk = true;
    bulk.length = 1048576;
    bulk.moved = 1048576;
    bulk.ok = true;
    EXPECT_EQ(FormatUsbTraceLine(bulk), "bulk out len=1048576 ok=1 got=1048576");
}

// The trace holds every transfer's data: a new trace file is the user's alone, whatever the umask.
TEST(UsbTrace, NewTraceFileIsPrivate)
{
    const std::string path = GetPrivateTempFolder() + "/usb-trace-mode.txt";
    ::unlink(path.c_str());
    // The umask is cleared so that a 0600 mode can only come from the mode the trace code asks
    // for, and it is restored right after the open.
    const mode_t oldMask = ::umask(0);
    SetUsbTraceFile(path);
    ::umask(oldMask);
    ASSERT_TRUE(UsbTraceEnabled());
    // One write makes sure the file exists; the empty path then closes it before stat.
    UsbTraceWrite(UsbTransfer{});
    SetUsbTraceFile("");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unlink(path.c_str());
}

TEST(UsbTrace, ShowsAtMost64BytesOfTheDataMoved)
{
    std::vector<uint8_t> data(100, 0xAB);
    UsbTransfer t;
    t.request = 0xBD;
    t.value = 100;
    t.length = 100;
    t.moved = 100;
    t.ok = true;
    t.data = data.data();
    std::string line = FormatUsbTraceLine(t);
    std::string shown;
    // 64 bytes of 0xAB make 128 hex digits; the other 36 of the 100 moved are not shown.
    for (int i = 0; i < 64; ++i)
        shown += "AB";
    EXPECT_EQ(line.substr(line.find("data=") + 5), shown);
    t.moved = 3; // a short transfer shows what moved, not what was asked
    line = FormatUsbTraceLine(t);
    EXPECT_EQ(line.substr(line.find("len=")), "len=100 ok=1 got=3 data=ABABAB");
}

TEST(UsbTrace, ATraceFileThatCannotBeOpenedIsLogged)
{
    CLogCapture log;
    // no-such-folder is never created, so the open fails and the failure must reach the usb log.
    const std::string path = JoinPath(GetPrivateTempFolder(), "no-such-folder/trace.txt");
    SetUsbTraceFile(path);
    SetUsbTraceFile("");
    EXPECT_TRUE(log.Contains("usb", "cannot open the trace file " + path)) << path;
}

TEST(UsbPieces, SplitsIntoTransferSizePieces)
{
    using V = std::vector<uint32_t>;
    // For 10000 by 4096, two full pieces leave 10000 - 8192 = 1808; 0 bytes give no pieces at all.
    const std::tuple<uint64_t, uint32_t, V> cases[] = {
        {0, 0x100000, V{}},
        {1, 0x100000, V{1}},
        {0x100000, 0x100000, V{0x100000}},
        {0x100001, 0x100000, V{0x100000, 1}},
        {0x1E00000, 0x100000, V(30, 0x100000)},
        {10000, 4096, V{4096, 4096, 1808}},
    };
    for (const auto& [total, size, want] : cases)
        EXPECT_EQ(SplitIntoPieces(total, size), want) << total << " by " << size;
}

namespace {

void PutWord(std::vector<uint8_t>& b, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(w >> (8 * i)));
}

// An image with a 5,000-byte section at 0x40003000 and a one-word one at 0x10, entry 0x40003010.
std::vector<uint8_t> MakeImage()
{
    // Layout as built here: four header bytes, then sections of word count, load address and that
    // many words, then a zero-word section whose address is the entry, then the wrapping 32-bit
    // sum of the data words only; 1250 words make the 5000-byte section.
    std::vector<uint8_t> b = {0x43, 0x59, 0x00, 0xB0};
    uint32_t sum = 0;
    PutWord(b, 1250);
    PutWord(b, 0x40003000);
    for (uint32_t i = 0; i < 1250; ++i) {
        PutWord(b, i * 7919u);
        sum += i * 7919u;
    }
    PutWord(b, 1);
    PutWord(b, 0x10);
    PutWord(b, 0xDEADBEEF);
    sum += 0xDEADBEEF;
    PutWord(b, 0);
    PutWord(b, 0x40003010);
    PutWord(b, sum);
    return b;
}

} // namespace

TEST(FirmwareImage, ParsesSectionsEntryAndChecksum)
{
    FirmwareImage image;
    ASSERT_TRUE(ParseFirmwareImage(MakeImage(), image));
    ASSERT_EQ(image.sections.size(), 2u);
    EXPECT_EQ(image.sections[0].address, 0x40003000u);
    EXPECT_EQ(image.sections[0].data.size(), 5000u);
    EXPECT_EQ(image.sections[1].address, 0x10u);
    EXPECT_EQ(image.entry, 0x40003010u);
}

TEST(FirmwareImage, RefusesDamagedImages)
{
    const std::vector<uint8_t> good = MakeImage();
    auto damaged = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    // Each copy breaks one thing: empty input, an altered header byte, a flipped bit at byte 100
    // inside section data, a dropped checksum, a cut at byte 3000 inside the first section (its
    // data span bytes 12 to 5011), and a word count of 0x3FFFFFFF, far beyond the file.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        damaged([](auto& b) { b[0] = 'X'; }),
        damaged([](auto& b) { b[2] = 1; }),
        damaged([](auto& b) { b[3] = 0xB1; }),
        damaged([](auto& b) { b[100] ^= 1; }),                                        // checksum no longer matches
        damaged([](auto& b) { b.resize(b.size() - 4); }),                             // no checksum
        damaged([](auto& b) { b.resize(3000); }),                                     // cut inside a section
        damaged([](auto& b) { b[4] = 0xFF, b[5] = 0xFF, b[6] = 0xFF, b[7] = 0x3F; }), // section longer than file
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        FirmwareImage image;
        CLogCapture log;
        EXPECT_FALSE(ParseFirmwareImage(bad[i], image)) << i;
        EXPECT_TRUE(log.Contains("usb", "refused")) << i;
    }
}

TEST(FirmwareImage, DownloadWritesPiecesAtAdvancingAddressesThenStarts)
{
    FirmwareImage image;
    ASSERT_TRUE(ParseFirmwareImage(MakeImage(), image));
    struct Write
    {
        uint16_t value, index;
        uint32_t length;
        uint8_t first;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    // The writer receives the low and high 16 bits of each target address as value and index.
    const bool downloaded = DownloadFirmwareImage(image, [&](uint16_t v, uint16_t i, const uint8_t* d, uint32_t n) {
        writes.push_back({v, i, n, n ? d[0] : uint8_t(0)});
        return true;
    });
    EXPECT_TRUE(downloaded);
    // 0x40003000 gives value 0x3000 and index 0x4000; 5000 bytes split into 4096 and 904, the
    // second at 0x40004000; 0xDEADBEEF stored least significant byte first begins with 0xEF; the
    // last, empty write at 0x40003010 starts the image.
    const std::vector<Write> want = {
        {0x3000, 0x4000, 4096, image.sections[0].data[0]},
        {0x4000, 0x4000, 904, image.sections[0].data[4096]},
        {0x0010, 0x0000, 4, 0xEF},
        {0x3010, 0x4000, 0, 0},
    };
    EXPECT_EQ(writes, want);

    // The writer succeeds once and fails on its second call, so no later write and no start write
    // may follow.
    int calls = 0;
    EXPECT_FALSE(
        DownloadFirmwareImage(image, [&](uint16_t, uint16_t, const uint8_t*, uint32_t) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2); // stops at the first failed write, never starts a partial image
}

namespace {

// A device list whose control transfers report a fixed byte count, whatever room they were given.
class CReportingList final : public CUsbDeviceList
{
  public:
    explicit CReportingList(int32_t reported) : m_reported(reported) {}
    int DeviceCount() override { return 1; }
    bool Open(int) override { return true; }
    bool IsOpen() const override { return true; }
    void Close() override {}
    uint16_t VendorId() const override { return 0; }
    uint16_t ProductId() const override { return 0; }
    bool IsSuperSpeed() const override { return false; }
    bool IsBootloaderRunning() override { return false; }
    bool DownloadFirmware(const std::string&) override { return false; }
    // The length ControlTransfer handed the backend; -1 until a control transfer reaches it.
    int32_t roomGiven = -1;

  protected:
    bool DoControlTransfer(UsbDirection, uint8_t, uint16_t, uint16_t, uint8_t*, int32_t& length) override
    {
        roomGiven = length;
        length = m_reported;
        return true;
    }
    bool DoBulkOut(const uint8_t*, int32_t&) override { return false; }

  private:
    int32_t m_reported;
};

} // namespace

TEST(UsbDeviceList, ControlTransferReportsNoMoreThanTheRoomGiven)
{
    struct Case
    {
        int32_t asked, reported, room, moved;
    } const cases[] = {
        {8, 8, 8, 8},  {8, 3, 8, 3},  {8, 64, 8, 8}, // a backend reporting more than the room is held to it
        {8, -2, 8, 0}, {-5, 0, 0, 0}, {-5, 4, 0, 0}, // nothing moves through a negative length
    };
    for (const Case& c : cases) {
        CReportingList list(c.reported);
        uint8_t buffer[8] = {};
        int32_t length = c.asked;
        // ControlTransfer gives the backend 0 in place of a negative length and holds its report
        // to 0..room: 64 reported against 8 given comes back as 8, and -2 comes back as 0.
        EXPECT_TRUE(list.ControlTransfer(UsbDirection::In, 0xB3, 0, 0, buffer, length));
        EXPECT_EQ(list.roomGiven, c.room) << c.asked << " " << c.reported;
        EXPECT_EQ(length, c.moved) << c.asked << " " << c.reported;
    }
}
