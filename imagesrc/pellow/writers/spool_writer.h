#pragma once
// The RIP's end of the spool ring, for tests and the stand-in RIP: creates the section, streams bytes into the
// ring as the reader frees room, and marks the job done after the last byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imagesrc/pellow/spool_format.h"
#include "platform/kernel/instance.h"
#include "platform/kernel/shmem.h"

class CSpoolWriter
{
  public:
    explicit CSpoolWriter(std::string sectionName = kSpoolSectionName);
    ~CSpoolWriter();
    CSpoolWriter(const CSpoolWriter&) = delete;
    CSpoolWriter& operator=(const CSpoolWriter&) = delete;

    // Creates (or reuses) the section and starts a job: header reset, ring size and total length set.
    bool Create(uint32_t ringSize, int64_t totalLength);
    // Why the last Create or Attach failed (empty when the section was simply not there).
    const std::string& Error() const { return m_section.Error(); }
    // Joins a job that another process started with Create; the header is left as it is.
    bool Attach();
    // Writes all n bytes, waiting (on the kernel clock) while the ring is full. False when the reader ended
    // the transfer (state above 2, or back to 0 after it had attached) before everything was written.
    bool Write(const void* data, size_t n);
    // Marks the job complete; the reader drains what is left.
    void Finish();
    uint32_t ReaderState() const;
    tag_SPOOL_HEADER* Header() const { return reinterpret_cast<tag_SPOOL_HEADER*>(m_section.Data()); }
    void Close();
    // Removes the section name.
    void Remove();

  private:
    std::string m_name;
    CSharedSection m_section;
    bool m_seenAttached = false;
};

// A RIP's turn at a pair of handover and spool sections. The pair is one per user (and section suffix): a RIP
// that wrote its record and reset the ring while another RIP's job used them would spoil both jobs. So a RIP takes
// the turn before it touches either section and keeps it until its job has ended and it has removed them; every RIP
// of the system honours it. The turn is an flock'ed file beside the program's instance lock (CInstanceLock), named
// after both sections and the suffix; the kernel frees it when its holder dies. The program holds a second such
// file while it reads a live job and until it has ended it: the turn is had only once that is free too, so that a
// RIP never resets the ring of a job the program still reads (its RIP gone).
class CHandoverTurn
{
  public:
    // Takes the turn, waiting up to waitMs (real time) while another RIP holds it; 0 takes it only when it is free
    // now. False when it was not had in time (or there is no private folder for its file).
    bool Take(const std::string& handoverName, const std::string& spoolName, uint32_t waitMs);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // The turn's file (empty when there is no private folder for it).
    static std::string LockPath(const std::string& handoverName, const std::string& spoolName);

    CHandoverTurn() = default;
    ~CHandoverTurn() { Release(); }
    CHandoverTurn(const CHandoverTurn&) = delete;
    CHandoverTurn& operator=(const CHandoverTurn&) = delete;

  private:
    int m_fd = -1;
};

// When a RIP sets its done flag: just after its last write, or only once the reader has let the ring go (a RIP
// whose last step comes after the printer's: the printer has read every byte, ended the job and closed the ring
// before the flag is set).
enum class DoneFlag { AfterLastWrite, AfterReaderLetGo };

// Streams a whole file through the ring of an existing job (Attach), chunk bytes at a time, then Finish; with
// pauseMs, a RIP that renders as it streams: that long a pause (real time) before every chunk after the first.
bool FeedFileThroughSpool(const std::string& sectionName, const std::string& path, size_t chunk, uint32_t pauseMs = 0,
                          DoneFlag done = DoneFlag::AfterLastWrite);
