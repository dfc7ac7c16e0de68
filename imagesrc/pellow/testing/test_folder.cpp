/*
 * Gives each test a private program folder with a Driver/RIP subfolder under the private temp
 * folder, and removes the whole tree when the object goes. The Add methods write files into it,
 * and TestDriverFile builds the raster file the test driver reads, so its lines can be checked
 * against FillPattern.
 */
#include "imagesrc/pellow/testing/test_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "imagesrc/pellow/writers/print_writer.h"
#include "platform/kernel/system.h"

CTestFolder::CTestFolder()
{
    std::string pattern = GetPrivateTempFolder() + "/pellow-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string
    // that then becomes the home.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_home = pattern;
    std::filesystem::create_directories(RipFolder());
    // Drivers are loaded only from a folder nobody else can write, whatever the umask.
    std::filesystem::permissions(RipFolder(), std::filesystem::perms::owner_all);
}

CTestFolder::~CTestFolder()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_home, ec);
}

void CTestFolder::AddRdv(const std::string& name, const RdvLayout& desc) const
{
    WriteFileAtomic(RipFolder() + name, BuildRdv(desc));
}

void CTestFolder::AddTestDriver(const std::string& driverPath) const
{
    std::filesystem::copy_file(driverPath, RipFolder() + "libPellowTestIgd.so",
                               std::filesystem::copy_options::overwrite_existing);
    RdvLayout rdv;
    rdv.signature = 0x44474954; // "TIGD"
    rdv.headerSize = 16;
    rdv.ext = rdv.name = "tig";
    rdv.driver = "PellowTestIgd.dll";
    rdv.tables = IdentityTables(1, 4);
    AddRdv("tig.rdv", rdv);
}

void CTestFolder::AddBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    WriteFileAtomic(m_home + "/" + relative, bytes);
}

std::vector<uint8_t> TestDriverFile(int width, int height, int planes)
{
    // One bit a pixel, rounded up: width 10 gives 2 bytes.
    const int bpl = (width + 7) / 8;
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), "TIGD", 4);
    const int32_t h[3] = {width, height, planes};
    std::memcpy(bytes.data() + 4, h, 12);
    // For example 10 x 3 pixels with 2 planes: 16 + 2*3*2 = 28 bytes, each line's planes one after
    // another.
    bytes.resize(16 + size_t(bpl) * size_t(height) * size_t(planes));
    uint8_t* out = bytes.data() + 16;
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < planes; ++p, out += bpl)
            FillPattern(y, p, out, bpl);
    return bytes;
}
