#pragma once
// Small helpers shared by the kernel tests.
#include <chrono>
#include <filesystem>
#include <string>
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

} // namespace kernel_test
