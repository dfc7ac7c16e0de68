#include "imagesrc/pellow/testing/test_folder.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/kernel/system.h"

CTestFolder::CTestFolder()
{
    std::string pattern = GetPrivateTempFolder() + "/pellow-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_home = pattern;
    std::filesystem::create_directories(RipFolder());
    // Drivers are loaded only from a folder nobody else can write, whatever the umask.
    std::filesystem::permissions(RipFolder(), std::filesystem::perms::owner_all);
}

CTestFolder::~CTestFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(m_home, ec);
}

void CTestFolder::AddRdv(const std::string& name, const RdvLayout& desc) const
{
    WriteFileAtomic(RipFolder() + name, BuildRdv(desc));
}

void CTestFolder::AddBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    WriteFileAtomic(m_home + "/" + relative, bytes);
}
