// The stand-in for the USB host library on its own: that the test programs load it in place of the system's
// library, that it exports the functions the backend calls and no more, and that it keeps the library's
// documented contracts over the simulated board.
#include "sim/usbhost/host_bus.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The one list of names both loading tests hold the library to: each must resolve, from the
// product's USB layer, to the library in VELKOR_USBHOST_DIR, and the library's exports must equal
// this set exactly, so a name added to or dropped from the backend has to be changed here too.
const std::set<std::string> kBackendCalls = {
    "libusb_init",
    "libusb_exit",
    "libusb_get_device_list",
    "libusb_free_device_list",
    "libusb_ref_device",
    "libusb_unref_device",
    "libusb_get_device_descriptor",
    "libusb_get_active_config_descriptor",
    "libusb_free_config_descriptor",
    "libusb_get_device_speed",
    "libusb_open",
    "libusb_close",
    "libusb_set_auto_detach_kernel_driver",
    "libusb_claim_interface",
    "libusb_release_interface",
    "libusb_control_transfer",
    "libusb_bulk_transfer",
};

// The file a symbol of this process was loaded from ("" when none).
std::string FileOf(void* symbol)
{
    Dl_info info{};
    // A null symbol (dlsym found nothing), a failed dladdr or a missing file name all give "", so
    // the comparing EXPECT_EQ fails with a readable value instead of crashing.
    if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return "";
    // Made canonical so that a symlinked or relative load path compares equal to the canonical
    // path the tests build from VELKOR_USBHOST_DIR.
    return fs::canonical(info.dli_fname).string();
}

// A 64-bit ELF file: its sections of one type, each with the section of strings it links to. Reads only those
// (the program folder's files carry their debugging information).
class ElfFile
{
  public:
    // Any short read, wrong magic or 32-bit class leaves m_sections empty, so ForEach then visits
    // nothing and callers get empty results rather than an error.
    explicit ElfFile(const fs::path& path) : m_in(path, std::ios::binary)
    {
        Elf64_Ehdr eh{};
        if (!Read(0, sizeof eh, &eh)) return;
        if (std::string(reinterpret_cast<const char*>(eh.e_ident), 4) != ELFMAG || eh.e_ident[EI_CLASS] != ELFCLASS64)
            return;
        // The section headers are read as one block of e_shnum entries at e_shoff; if that block
        // cannot be read whole, the list is cleared and the file counts as having no sections.
        m_sections.resize(eh.e_shnum);
        if (!Read(eh.e_shoff, m_sections.size() * sizeof(Elf64_Shdr), m_sections.data())) m_sections.clear();
    }

    // For every section of the given sh_type, reads its entries as Entry and the string section
    // its sh_link names, then calls f(entry, strings) for each entry; a section with an
    // out-of-range link or an unreadable body is skipped silently.
    template <typename Entry, typename F> void ForEach(uint32_t type, F&& f)
    {
        for (const Elf64_Shdr& section : m_sections) {
            if (section.sh_type != type || section.sh_link >= m_sections.size()) continue;
            const Elf64_Shdr& stringSection = m_sections[section.sh_link];
            // The count rounds down: for example, sh_size 0x60 with 24-byte Elf64_Sym entries
            // gives 4 entries.
            std::vector<Entry> entries(section.sh_size / sizeof(Entry));
            // The extra zero byte makes the table end in a terminator even if the file's last
            // string does not, so strings + offset is always a C string within the buffer.
            std::vector<char> strings(stringSection.sh_size + 1, 0);
            if (!Read(section.sh_offset, entries.size() * sizeof(Entry), entries.data()) ||
                !Read(stringSection.sh_offset, stringSection.sh_size, strings.data()))
                continue;
            for (const Entry& e : entries)
                f(e, strings.data());
        }
    }

  private:
    bool Read(uint64_t offset, size_t size, void* out)
    {
        // clear() resets the eof or fail state a previous read may have left, without which seekg
        // and every later read would fail.
        m_in.clear();
        m_in.seekg(std::streamoff(offset));
        // True only when exactly size bytes arrived.
        return m_in.read(static_cast<char*>(out), std::streamsize(size)) && size_t(m_in.gcount()) == size;
    }

    std::ifstream m_in;
    std::vector<Elf64_Shdr> m_sections;
};

// Names of the functions and objects a shared library file defines for others.
std::set<std::string> ExportedNames(const fs::path& path)
{
    std::set<std::string> names;
    ElfFile(path).ForEach<Elf64_Sym>(SHT_DYNSYM, [&](const Elf64_Sym& sym, const char* strings) {
        const int bind = ELF64_ST_BIND(sym.st_info);
        // Keeps only symbols defined in this file (not SHN_UNDEF) with global or weak binding, so
        // functions the library imports (from libc, say) and local symbols drop out.
        if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK)) names.insert(strings + sym.st_name);
    });
    return names;
}

// The folders a program or library file searches for the libraries it needs ($ORIGIN resolved).
std::vector<fs::path> SearchFolders(const fs::path& path)
{
    std::vector<fs::path> folders;
    ElfFile(path).ForEach<Elf64_Dyn>(SHT_DYNAMIC, [&](const Elf64_Dyn& d, const char* strings) {
        // RUNPATH and the older RPATH are both taken, since either can make the loader search a
        // folder.
        if (d.d_tag != DT_RUNPATH && d.d_tag != DT_RPATH) return;
        std::string list = strings + d.d_un.d_val;
        // Splits the colon list, going up to and including list.size(): "$ORIGIN/../lib:/opt/x"
        // gives "$ORIGIN/../lib" (0 to 14), then "/opt/x" (15 to 21), and stops at 22; empty
        // pieces such as the one between "a::b" are dropped.
        for (size_t at = 0; at <= list.size();) {
            size_t end = list.find(':', at);
            if (end == std::string::npos) end = list.size();
            std::string folder = list.substr(at, end - at);
            // Only a leading "$ORIGIN" (seven characters) is replaced by the file's own folder,
            // keeping the rest, so "$ORIGIN/../lib" becomes "<folder>/../lib".
            if (folder.rfind("$ORIGIN", 0) == 0) folder = path.parent_path().string() + folder.substr(7);
            // weakly_canonical resolves ".." even for folders that do not exist, so the paths
            // compare with the canonical folders in the test.
            if (!folder.empty()) folders.push_back(fs::weakly_canonical(folder));
            at = end + 1;
        }
    });
    return folders;
}

// Each test starts with the misuse record empty and must end with no library objects alive and
// nothing misused; only after those checks is the board detached.
class StandIn : public ::testing::Test
{
  public:
    void SetUp() override { UsbHostClearMisuses(); }
    void TearDown() override
    {
        EXPECT_EQ(UsbHostLive(), UsbHostObjects{}) << "the test left objects of the host library alive";
        // The streamed message is evaluated only when the check fails, so front() is reached only
        // on a non-empty list.
        EXPECT_TRUE(UsbHostMisuses().empty()) << UsbHostMisuses().front();
        // Detached after the checks so they still see this test's objects; the next test's Use
        // installs a fresh board.
        SetUsbHostBoard(nullptr);
    }

    void Use(const SimScenario& s)
    {
        // The fixture keeps its own shared pointer to the board the library serves, so tests can
        // inject faults into it, unplug it or read its downloads; calling Use again replaces it.
        board = std::make_shared<CSimBoard>(s);
        SetUsbHostBoard(board);
    }

    // Opens the board's device (the last of the list) with interface 0 claimed.
    void OpenBoard()
    {
        // A failed ASSERT here returns from OpenBoard only, leaving ctx and handle as far as they
        // got; CloseBoard copes with either being null.
        ASSERT_EQ(libusb_init(&ctx), 0);
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(ctx, &list);
        ASSERT_GE(n, 1);
        ASSERT_EQ(libusb_open(list[n - 1], &handle), 0);
        // Freed with unreferencing because, by libusb's contract, the open handle holds its
        // device.
        libusb_free_device_list(list, 1);
        ASSERT_EQ(libusb_claim_interface(handle, 0), 0);
    }

    void CloseBoard()
    {
        if (handle) {
            libusb_release_interface(handle, 0);
            libusb_close(handle);
        }
        handle = nullptr;
        if (ctx) libusb_exit(ctx);
        // Both are reset so TearDown and the next case of a loop start from nothing.
        ctx = nullptr;
    }

    CLogCapture log; // misuse and failures are logged: kept out of the test output
    CVirtualClock clock;
    CClockScope scope{clock};
    std::shared_ptr<CSimBoard> board;
    libusb_context* ctx = nullptr;
    libusb_device_handle* handle = nullptr;
};

// Vendor requests to the device, IN and OUT.
constexpr uint8_t kVendorIn = 0xC0;
constexpr uint8_t kVendorOut = 0x40;

} // namespace

TEST(UsbHostLoading, TheStandInIsTheHostLibraryOfThisProgramAndOfTheProductsUsbLayer)
{
    const std::string standIn = fs::canonical(fs::path(VELKOR_USBHOST_DIR) / "libusb-1.0.so.0").string();
    // RTLD_DEFAULT looks the name up in global order, so the first libusb_init this process sees
    // must come from the library under test.
    EXPECT_EQ(FileOf(dlsym(RTLD_DEFAULT, "libusb_init")), standIn);
    // RTLD_NOLOAD returns a handle only if the layer is already loaded, so this checks the layer
    // the program was linked with rather than loading a new one; dlclose drops the reference this
    // adds.
    void* usbLayer = dlopen("libVelkorUsb.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(usbLayer, nullptr) << "the product's USB layer is not loaded";
    for (const std::string& name : kBackendCalls)
        EXPECT_EQ(FileOf(dlsym(usbLayer, name.c_str())), standIn) << name;
    dlclose(usbLayer);
}

TEST(UsbHostLoading, NoProgramOrLibraryOfTheProductCanFindTheStandIn)
{
    const fs::path standInFolder = fs::canonical(VELKOR_USBHOST_DIR);
    const fs::path testsFolder = standInFolder.parent_path();
    int searched = 0;
    for (const auto& entry : fs::directory_iterator(VELKOR_PROGRAM_DIR)) {
        // rfind(prefix, 0) is 0 only when the name begins with "libusb"; no such file may sit in
        // the program folder.
        EXPECT_NE(entry.path().filename().string().rfind("libusb", 0), 0u) << entry.path();
        if (!entry.is_regular_file()) continue;
        for (const fs::path& folder : SearchFolders(entry.path())) {
            ++searched;
            // Neither the library's folder nor its parent may be searched by a product file, so
            // the product cannot pick up this library outside the tests.
            EXPECT_NE(folder, standInFolder) << entry.path();
            EXPECT_NE(folder, testsFolder) << entry.path();
        }
    }
    // Guards against a pass that checked nothing, as when no file in the folder carries a search
    // path.
    EXPECT_GT(searched, 0) << "no search path found in the program folder: the check saw nothing";
    // This program does search the stand-in's folder, first.
    const std::vector<fs::path> own = SearchFolders(fs::canonical("/proc/self/exe"));
    ASSERT_FALSE(own.empty());
    // The test program's first search folder must be the library's folder, so the loader finds it
    // before the system's library.
    EXPECT_EQ(own[0], standInFolder);
}

TEST(UsbHostLoading, TheStandInExportsTheFunctionsTheBackendCallsAndNothingElse)
{
    const std::set<std::string> exported = ExportedNames(fs::path(VELKOR_USBHOST_DIR) / "libusb-1.0.so.0");
    // Set equality fails on any extra export as well as any missing one, and prints both sets.
    EXPECT_EQ(exported, kBackendCalls);
}

TEST_F(StandIn, ListsTheBoardWithItsIdentityDescriptorsAndSpeed)
{
    struct Case
    {
        const char* name;
        std::function<void(SimScenario&)> setUp;
        uint16_t vendorId, productId;
        int speed;
        int bulkEndpoints;
    };
    // The four identities: application at super and high speed with one bulk endpoint, and the
    // boot loader with its default or second product ID and no endpoints.
    const Case cases[] = {
        {"application, super speed", [](SimScenario&) {}, 0x5651, 0x0001, LIBUSB_SPEED_SUPER, 1},
        {"application, high speed", [](SimScenario& s) { s.superSpeed = false; }, 0x5651, 0x0001, LIBUSB_SPEED_HIGH, 1},
        {"boot loader", [](SimScenario& s) { s.mode = SimBoardMode::Bootloader; }, 0x04B4, 0x00F3, LIBUSB_SPEED_SUPER,
         0},
        {"boot loader, second identity",
         [](SimScenario& s) {
             s.mode = SimBoardMode::Bootloader;
             s.bootloaderProductId = 0x0053;
             s.superSpeed = false;
         },
         0x04B4, 0x0053, LIBUSB_SPEED_HIGH, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScenario s;
        // Two other devices are added before the case's own changes, so every case lists three
        // devices with the board last.
        s.extraDevices = 2;
        c.setUp(s);
        Use(s);
        ASSERT_EQ(libusb_init(&ctx), 0);
        libusb_device** list = nullptr;
        ASSERT_EQ(libusb_get_device_list(ctx, &list), 3);
        // A libusb device list ends in a null entry after its n devices.
        EXPECT_EQ(list[3], nullptr);
        libusb_device_descriptor desc{};
        ASSERT_EQ(libusb_get_device_descriptor(list[0], &desc), 0);
        EXPECT_NE(desc.idVendor, c.vendorId); // the other devices come first
        ASSERT_EQ(libusb_get_device_descriptor(list[2], &desc), 0);
        EXPECT_EQ(desc.idVendor, c.vendorId);
        EXPECT_EQ(desc.idProduct, c.productId);
        EXPECT_EQ(desc.bNumConfigurations, 1);
        EXPECT_EQ(libusb_get_device_speed(list[2]), c.speed);
        libusb_config_descriptor* config = nullptr;
        ASSERT_EQ(libusb_get_active_config_descriptor(list[2], &config), 0);
        ASSERT_EQ(config->bNumInterfaces, 1);
        ASSERT_EQ(config->interface[0].num_altsetting, 1);
        const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
        EXPECT_EQ(alt.bInterfaceNumber, 0);
        ASSERT_EQ(alt.bNumEndpoints, c.bulkEndpoints);
        if (c.bulkEndpoints) {
            // The low two bits of bmAttributes hold the transfer type.
            EXPECT_EQ(alt.endpoint[0].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_BULK);
            // Bit 7 of the endpoint address clear means an OUT endpoint (host to board).
            EXPECT_EQ(alt.endpoint[0].bEndpointAddress & LIBUSB_ENDPOINT_IN, 0);
        }
        // Each object is freed before the next case, since TearDown requires none alive at the
        // end; ctx is nulled because the context is gone and the loop inits a new one.
        libusb_free_config_descriptor(config);
        libusb_free_device_list(list, 1);
        libusb_exit(ctx);
        ctx = nullptr;
    }
}

TEST_F(StandIn, ReferencesAndClaimsFollowTheLibrarysRules)
{
    Use(SimScenario{});
    ASSERT_EQ(libusb_init(&ctx), 0);
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(ctx, &list), 1);
    // The reference taken here keeps the device alive after the list is freed with unreferencing.
    libusb_device* dev = libusb_ref_device(list[0]);
    libusb_free_device_list(list, 1);
    EXPECT_EQ(UsbHostLive().devices, 1); // kept by the reference taken

    libusb_device_handle* a = nullptr;
    libusb_device_handle* b = nullptr;
    ASSERT_EQ(libusb_open(dev, &a), 0);
    ASSERT_EQ(libusb_open(dev, &b), 0);
    // The board has only interface 0, so claiming 1 is NOT_FOUND; releasing 0 before claiming it
    // is NOT_FOUND too.
    EXPECT_EQ(libusb_claim_interface(a, 1), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(libusb_release_interface(a, 0), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(libusb_claim_interface(a, 0), 0);
    EXPECT_EQ(libusb_claim_interface(a, 0), 0); // claiming again is allowed
    // Both handles share one device, so b is BUSY while a holds interface 0.
    EXPECT_EQ(libusb_claim_interface(b, 0), LIBUSB_ERROR_BUSY);
    // I/O on an interface the handle did not claim is refused and reported.
    uint8_t bytes[8] = {};
    int moved = -1;
    EXPECT_EQ(libusb_bulk_transfer(b, 0x01, bytes, 8, &moved, 100), LIBUSB_ERROR_IO);
    EXPECT_EQ(moved, 0);
    ASSERT_EQ(UsbHostMisuses().size(), 1u);
    UsbHostClearMisuses();
    EXPECT_EQ(libusb_release_interface(a, 0), 0);
    EXPECT_EQ(libusb_claim_interface(b, 0), 0);
    libusb_close(a);
    EXPECT_TRUE(UsbHostMisuses().empty());
    libusb_close(b); // still claimed: reported
    ASSERT_EQ(UsbHostMisuses().size(), 1u);
    EXPECT_NE(UsbHostMisuses()[0].find("still claimed"), std::string::npos);
    UsbHostClearMisuses();

    libusb_unref_device(dev);
    EXPECT_EQ(UsbHostLive().devices, 0);
    // The count is already zero, so the second unref is only recorded as misuse.
    libusb_unref_device(dev); // once too often: reported, not a crash
    EXPECT_EQ(UsbHostMisuses().size(), 1u);
    UsbHostClearMisuses();
    libusb_exit(ctx);
    ctx = nullptr;
}

TEST_F(StandIn, FaultsOfTheBoardGiveTheErrorsOfARealDevice)
{
    struct Case
    {
        const char* name;
        std::function<void(CSimBoard&)> fault;
        bool bulk;
        // In these cases InjectFault's first argument names the control request, or 0 for the bulk
        // endpoint.
        uint8_t request; // control: the request sent (IN, 8 bytes)
        int result;      // control: bytes or error; bulk: error
        int transferred; // bulk
        // Milliseconds of virtual clock the call takes: a stall lasts the whole 1000 ms timeout,
        // the other faults take no time.
        uint64_t lastsMs;
    };
    const int kBulk = 4096;
    // Traced outcomes: a short control reply returns 4 of the 8 bytes as success; a short bulk
    // transfer moves kBulk / 2 = 2048 bytes and reports TIMEOUT at once; at 1 byte per ms the 1000
    // ms timeout moves 1000 bytes before TIMEOUT; an unplugged board gives NO_DEVICE at once; a
    // request the board does not serve stalls with PIPE.
    const Case cases[] = {
        {"a request the board does not serve", [](CSimBoard&) {}, false, 0xC0, LIBUSB_ERROR_PIPE, 0, 0},
        {"control, failed", [](CSimBoard& b) { b.InjectFault(0xB3, 1, SimFault::Fail); }, false, 0xB3, LIBUSB_ERROR_IO,
         0, 0},
        {"control, no answer", [](CSimBoard& b) { b.InjectFault(0xB3, 1, SimFault::Stall); }, false, 0xB3,
         LIBUSB_ERROR_TIMEOUT, 0, 1000},
        {"control, short reply", [](CSimBoard& b) { b.InjectFault(0xB3, 1, SimFault::Short); }, false, 0xB3, 4, 0, 0},
        {"control, device lost", [](CSimBoard& b) { b.Unplug(); }, false, 0xB3, LIBUSB_ERROR_NO_DEVICE, 0, 0},
        {"bulk, whole", [](CSimBoard&) {}, true, 0, 0, kBulk, 0},
        {"bulk, failed", [](CSimBoard& b) { b.InjectFault(0, 1, SimFault::Fail); }, true, 0, LIBUSB_ERROR_IO, 0, 0},
        {"bulk, nothing taken", [](CSimBoard& b) { b.InjectFault(0, 1, SimFault::Stall); }, true, 0,
         LIBUSB_ERROR_TIMEOUT, 0, 1000},
        {"bulk, half taken", [](CSimBoard& b) { b.InjectFault(0, 1, SimFault::Short); }, true, 0, LIBUSB_ERROR_TIMEOUT,
         kBulk / 2, 0},
        {"bulk, board too slow", [](CSimBoard& b) { b.SetBulkBytesPerMs(1); }, true, 0, LIBUSB_ERROR_TIMEOUT, 1000,
         1000},
        {"bulk, device lost", [](CSimBoard& b) { b.Unplug(); }, true, 0, LIBUSB_ERROR_NO_DEVICE, 0, 0},
    };
    std::vector<uint8_t> data(kBulk, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(SimScenario{});
        OpenBoard();
        c.fault(*board);
        // Read after the fault is set up, so only the transfer itself is timed.
        const uint64_t start = clock.NowMs();
        if (c.bulk) {
            int moved = -1;
            // 4096 bytes of 0x5A go to endpoint 0x01, an OUT endpoint.
            EXPECT_EQ(libusb_bulk_transfer(handle, 0x01, data.data(), kBulk, &moved, 1000), c.result);
            EXPECT_EQ(moved, c.transferred);
        } else {
            uint8_t reply[8] = {};
            EXPECT_EQ(libusb_control_transfer(handle, kVendorIn, c.request, 0, 15, reply, 8, 1000), c.result);
        }
        EXPECT_EQ(clock.NowMs() - start, c.lastsMs);
        CloseBoard();
        UsbHostClearMisuses(); // a lost device cannot give its interface back cleanly
    }
}

TEST_F(StandIn, TheBootLoaderTakesAnImageIntoRamAndTheBoardComesBackAsItself)
{
    SimScenario s;
    s.mode = SimBoardMode::Bootloader;
    s.reenumerateMs = 1500;
    Use(s);
    OpenBoard();
    // Two sections, the first in two pieces, as a download sends them.
    std::vector<uint8_t> first(6000), second(8);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(i * 7 + 1);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = uint8_t(0xF0 + i);
    auto write = [&](uint32_t address, uint8_t* bytes, uint16_t n) {
        // The 32-bit address is split into wValue (low half) and wIndex (high half): 0x40001000
        // gives 0x1000 and 0x4000.
        return libusb_control_transfer(handle, kVendorOut, 0xA0, uint16_t(address), uint16_t(address >> 16), bytes, n,
                                       1000);
    };
    ASSERT_EQ(write(0x40000000, first.data(), 4096), 4096);
    // The second piece starts 4096 (0x1000) bytes on, right after the first, so the expected image
    // below treats both as one 6000-byte section.
    ASSERT_EQ(write(0x40001000, first.data() + 4096, 6000 - 4096), 6000 - 4096);
    ASSERT_EQ(write(0x40008000, second.data(), 8), 8);
    std::vector<uint8_t> piece(4097);
    // Stalls, so this piece is not part of the image.
    EXPECT_EQ(write(0x40010000, piece.data(), 4097), LIBUSB_ERROR_PIPE); // larger than the boot loader takes
    uint8_t back[4] = {};
    // Reads back from 0x40001000, the first 4 bytes of the second piece, which are
    // first[4096..4099].
    ASSERT_EQ(libusb_control_transfer(handle, kVendorIn, 0xA0, 0x1000, 0x4000, back, 4, 1000), 4);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(first.begin() + 4096, first.begin() + 4100));

    ASSERT_EQ(write(0x40000100, nullptr, 0), 0); // start
    std::vector<uint8_t> image = {0x43, 0x59, 0x00, 0xB0};
    // Appends v as a little-endian 32-bit word.
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image.push_back(uint8_t(v >> (8 * i)));
    };
    uint32_t sum = 0;
    // Each section contributes its word count (6000 / 4 = 1500, then 2), its address and its
    // bytes; sum adds every section's bytes as little-endian 32-bit words, wrapping at 2^32, and
    // both sizes being multiples of 4 keeps i + 3 in range.
    for (const auto& [address, bytes] : {std::pair{0x40000000u, first}, std::pair{0x40008000u, second}}) {
        put(uint32_t(bytes.size() / 4));
        put(address);
        image.insert(image.end(), bytes.begin(), bytes.end());
        for (size_t i = 0; i < bytes.size(); i += 4)
            sum += uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                   uint32_t(bytes[i + 3]) << 24;
    }
    // A zero-length record carrying the start address ends the sections, and the checksum follows
    // it.
    put(0);
    put(0x40000100);
    put(sum);
    ASSERT_EQ(board->FirmwareDownloads().size(), 1u);
    EXPECT_EQ(board->FirmwareDownloads()[0], image);

    // The boot loader has left the bus; the board comes back with its own identity after its time off the bus.
    uint8_t byte = 0;
    // After the start the device has gone: I/O and release both give NO_DEVICE, yet the handle
    // still has to be closed.
    EXPECT_EQ(libusb_control_transfer(handle, kVendorIn, 0xA0, 0, 0, &byte, 1, 1000), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(libusb_release_interface(handle, 0), LIBUSB_ERROR_NO_DEVICE);
    libusb_close(handle);
    handle = nullptr;
    libusb_device** list = nullptr;
    // Nothing is listed until reenumerateMs has passed.
    EXPECT_EQ(libusb_get_device_list(ctx, &list), 0);
    libusb_free_device_list(list, 1);
    clock.Advance(1500);
    ASSERT_EQ(libusb_get_device_list(ctx, &list), 1);
    libusb_device_descriptor desc{};
    ASSERT_EQ(libusb_get_device_descriptor(list[0], &desc), 0);
    // Back with the application identity the listing test expects for the application cases.
    EXPECT_EQ(desc.idVendor, 0x5651);
    EXPECT_EQ(desc.idProduct, 0x0001);
    libusb_free_device_list(list, 1);
    // handle is already null, so this only ends the context.
    CloseBoard();
}

TEST_F(StandIn, ADownloadTheBootLoaderRefusesStallsTheStartAndTheBootLoaderStays)
{
    SimScenario s;
    s.mode = SimBoardMode::Bootloader;
    // Makes the boot loader refuse the download when it is started.
    s.downloadResult = 5;
    Use(s);
    OpenBoard();
    uint8_t words[4] = {1, 2, 3, 4};
    // wValue 0 and wIndex 0x4000 put these 4 bytes at 0x40000000, which also makes the zero-length
    // write after it the start request.
    ASSERT_EQ(libusb_control_transfer(handle, kVendorOut, 0xA0, 0, 0x4000, words, 4, 1000), 4);
    EXPECT_EQ(libusb_control_transfer(handle, kVendorOut, 0xA0, 0, 0x4000, nullptr, 0, 1000), LIBUSB_ERROR_PIPE);
    uint8_t byte = 0xEE;
    // The boot loader still answers a read, so it has not left the bus.
    EXPECT_EQ(libusb_control_transfer(handle, kVendorIn, 0xA0, 0, 0, &byte, 1, 1000), 1);
    CloseBoard();
}
