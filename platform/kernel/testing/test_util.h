#pragma once
// Small helpers shared by the kernel tests.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>

#include "platform/kernel/system.h"

namespace kernel_test {

// Spins (yielding, never sleeping) until pred holds or a generous real deadline passes; returns pred().
template <class Pred> bool SpinUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::yield();
    }
    return true;
}

// A fresh private folder (0700) inside the private temporary folder, removed at the end of the test.
class ScratchDir
{
  public:
    ScratchDir()
    {
        static int counter = 0;
        m_path = GetPrivateTempFolder() + "/t" + std::to_string(++counter);
        std::filesystem::create_directories(m_path);
        // Private whatever the umask: modules are loaded only from folders nobody else can write.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Sets an environment variable for a scope and puts the old value back.
class EnvScope
{
  public:
    EnvScope(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = getenv(name)) {
            m_had = true;
            m_old = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

  private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// Lowers the process's file size limit to bytes for a scope: a write past it fails (EFBIG) instead of the signal
// ending the process. The limit and the signal's handling are put back at the end. Lowered() is false where the
// limit cannot be lowered (the test then skips).
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0) return;
        struct rlimit lower = m_saved;
        lower.rlim_cur = bytes;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_lowered = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
        if (!m_lowered) std::signal(SIGXFSZ, m_oldHandler);
    }
    ~FileSizeLimit()
    {
        if (!m_lowered) return;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Lowered() const { return m_lowered; }

  private:
    struct rlimit m_saved
    {
    };
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_lowered = false;
};

} // namespace kernel_test
