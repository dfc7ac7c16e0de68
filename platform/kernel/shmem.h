#pragma once
// Named shared-memory sections shared with other processes (a RIP's spool ring, the job-handover mapping).
//
// The name is the system's section name ("#TOLMAR_QUELT_SPOOL#"); the POSIX name is derived from it per user,
// so two users on one machine never meet: "/velkor-<uid>-<name with every character outside [A-Za-z0-9_.-]
// replaced by '_'>". Sections are made mode 0600, and one that belongs to another user is never used (it could
// only have been planted under our name).
//
// VELKOR_SECTION_SUFFIX, when set and not empty, is appended (sanitised the same way) to every section's POSIX name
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
    static std::string PosixName(const std::string& name);
    // The suffix from VELKOR_SECTION_SUFFIX, sanitised; empty when unset.
    static std::string NameSuffix();

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    bool IsOpen() const { return m_data != nullptr; }

  private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

VELKOR_KERNEL_INTERFACE_END
