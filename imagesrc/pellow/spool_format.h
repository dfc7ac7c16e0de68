#pragma once
// The spool section shared with a RIP that streams a live job: a 48-byte header and a ring of at most 4 MB.
//
// Every header field but the state word has one writer. The RIP stores the data first, then the written counter
// (release), and the done word last; the reader loads done and the counters with acquire and stores its read
// counter and ring offset with release. The fields the reader does not use (offsets 0 and 32) are the writer's.
#include "imagesrc/pellow/pellow_export.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

PELLOW_INTERFACE_BEGIN

constexpr const char* kSpoolSectionName = "#TOLMAR_QUELT_SPOOL#";
// The section that carries a handed-over job's image information beside the ring.
constexpr const char* kHandoverSectionName = "#QUELT20090426#";

constexpr uint32_t kSpoolHeaderSize = 48;
constexpr uint32_t kSpoolRingMax = 4194304;                        // 4 MB
constexpr size_t kSpoolMapSize = kSpoolHeaderSize + kSpoolRingMax; // 0x400030

// Reader states written at +40. At its close the reader writes "done" when the writer had set its done word or the
// reader had read the job's whole declared length, whichever came first; else the close code. The image source
// closes with code 0, and the program writes it again over "done" when it ends a job that did not print whole
// (read whole but stopped or failed afterwards): "done" left at the job's end says that its whole file printed.
constexpr uint32_t kSpoolStateClosed = 0;
constexpr uint32_t kSpoolStateAttached = 2;
constexpr uint32_t kSpoolStateDestroyed = 3;
constexpr uint32_t kSpoolStateDone = 4;

struct tag_SPOOL_HEADER
{
    uint32_t dwWriterWord0;  // +0  the writer's own
    uint32_t dwRingSize;     // +4  ring size in bytes, 1..4 MB (writer)
    uint64_t qwWritten;      // +8  bytes written since the job began (writer; the reader uses the low 32 bits)
    int64_t qwRead;          // +16 bytes read since the job began (reader)
    int64_t qwTotal;         // +24 total length of the job's data (writer)
    uint32_t dwWriterWord32; // +32 the writer's own
    uint32_t dwRingOffset;   // +36 ring offset of the next unread byte (reader)
    uint32_t dwState;        // +40 reader state (both)
    uint32_t dwWriterDone;   // +44 nonzero once all data is in the ring (writer)
};
static_assert(sizeof(tag_SPOOL_HEADER) == kSpoolHeaderSize);
static_assert(offsetof(tag_SPOOL_HEADER, dwRingSize) == 4);
static_assert(offsetof(tag_SPOOL_HEADER, qwWritten) == 8);
static_assert(offsetof(tag_SPOOL_HEADER, qwRead) == 16);
static_assert(offsetof(tag_SPOOL_HEADER, qwTotal) == 24);
static_assert(offsetof(tag_SPOOL_HEADER, dwRingOffset) == 36);
static_assert(offsetof(tag_SPOOL_HEADER, dwState) == 40);
static_assert(offsetof(tag_SPOOL_HEADER, dwWriterDone) == 44);

// Shared-memory access to one header field: the other side is another process.
template <class T> inline T SpoolLoad(T& field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}
template <class T> inline void SpoolStore(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

PELLOW_INTERFACE_END

// The lock names below are compiled into each user of this header and left out of what any library exports.
// The name (for CInstanceLock::LockPath, followed by the sections' name suffix) of a RIP's turn at a pair of handover
// and spool sections: a RIP holds it from before it touches the sections until its job has ended there, and the
// reader of a live job watches it to learn that the RIP streaming its job is gone.
inline std::string SpoolTurnLockName(const std::string& handoverName, const std::string& spoolName)
{
    return "handover-turn-" + handoverName + "-" + spoolName;
}
// The name of the reader's hold on the same pair: the program holds it from the moment it reads a live job until
// it has ended that job. A RIP that has its turn waits for it before it touches the sections, so that it never
// resets a ring that a job of a RIP gone before it still reads.
inline std::string SpoolReaderLockName(const std::string& handoverName, const std::string& spoolName)
{
    return "handover-reader-" + handoverName + "-" + spoolName;
}
