#pragma once
// CFolderWatch: follows the entries of a few folders through the kernel's file events (inotify), on a thread of its
// own, so that a window shows what another program puts into a folder without a rescan someone must ask for.
//
// The thread gathers the changes and calls notify once when the first one waits; the owner then takes them all
// (Take, from any thread, typically after posting itself a message from notify) and notify is called again for the
// next one. A file counts as written once its writer closed it, or, for a writer that keeps it open, once it has
// not grown for the quiet time on the kernel's clock: until then it is only growing, and a reader must not take
// its content as whole.
#include "platform/kernel/velkor_kernel_export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

VELKOR_KERNEL_INTERFACE_BEGIN

enum class FolderChangeKind {
    Written, // a file closed after writing, moved in, or quiet after it grew; a folder made or moved in
    Growing, // a file made or written to and still open
    Gone,    // an entry deleted or moved out
    Lost,    // the watched folder itself went (deleted, moved, its file system unmounted)
};

struct FolderChange
{
    std::string folder; // the watched folder, as it was given
    std::string name;   // the entry inside it; empty for Lost, and for Written when events were lost (look again)
    FolderChangeKind kind = FolderChangeKind::Written;
    bool isFolder = false; // the entry is a folder
};

class CFolderWatch
{
  public:
    static constexpr uint32_t kDefaultQuietMs = 2000;

    // notify runs on the watcher's thread; it must not block (post a message).
    explicit CFolderWatch(std::function<void()> notify, uint32_t quietMs = kDefaultQuietMs);
    ~CFolderWatch();
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // Follows folder (again: nothing new); false (logged) when the kernel refuses, e.g. no such folder.
    [[nodiscard]] bool Add(const std::string& folder);
    // Stops following folder and drops its changes not yet taken.
    void Remove(const std::string& folder);
    void RemoveAll();
    // The changes gathered since the last call, in the order they came; one entry per name and kind's latest.
    std::vector<FolderChange> Take();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

VELKOR_KERNEL_INTERFACE_END
