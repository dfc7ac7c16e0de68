#pragma once
// Named shared-memory sections shared with other processes (a RIP's spool ring, the job-handover mapping).
//
// The name is the system's section name ("#TOLMAR_QUELT_SPOOL#"). A section is a file of that name (every character
// outside [A-Za-z0-9_.-] replaced by '_', then ".section") in the user's private runtime folder
// (GetPrivateRuntimeFolder: $XDG_RUNTIME_DIR/velkor, memory-backed on a desktop), mapped shared. Not a POSIX
// shared-memory name: /dev/shm is open to every user, so any of them could make a name there first, however
// predictable per user, and so keep this user's RIP from ever handing a job over. The private folder holds nothing
// of another user's; a section file found there that is not this user's (or not a plain file) is refused anyway,
// the reason in the log and in Error().
//
// VELKOR_SECTION_SUFFIX, when set and not empty, is appended (sanitised the same way) to every section's file name
// of the process: two runs that set different suffixes (two checkouts' tests, a developer's program beside a test)
// never meet in a section. A RIP and the program it hands over to must then run with the same suffix. Unset, the
// names are the system's own.
#include "platform/kernel/velkor_kernel_export.h"
#include <cstddef>
#include <cstdint>
#include <string>

VELKOR_KERNEL_INTERFACE_BEGIN

class CSharedSection
{
  public:
    CSharedSection() = default;
    ~CSharedSection();
    CSharedSection(const CSharedSection&) = delete;
    CSharedSection& operator=(const CSharedSection&) = delete;

    // Creates (or opens, when it exists with at least size bytes) the section and maps size bytes read-write.
    // False when it exists with fewer bytes.
    [[nodiscard]] bool Create(const std::string& name, size_t size);
    // Opens an existing section; false when it does not exist or is smaller than size (checked before mapping,
    // as touching a mapping past the object's end would raise SIGBUS). A size of 0 maps the whole section.
    [[nodiscard]] bool Open(const std::string& name, size_t size, bool writable = true);
    void Close();
    // Removes the name (the creator does this when done); mapped views stay valid.
    static void Remove(const std::string& name);
    // The section's file; empty when there is no private folder for it.
    static std::string Path(const std::string& name);
    // The suffix from VELKOR_SECTION_SUFFIX, sanitised; empty when unset.
    static std::string NameSuffix();

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    bool IsOpen() const { return m_data != nullptr; }
    // Why the last Create or Open failed, for the operator ("the section ... belongs to another user"); empty
    // after a success, and after an Open that found no section at all.
    const std::string& Error() const { return m_error; }

  private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    std::string m_error;
};

VELKOR_KERNEL_INTERFACE_END
