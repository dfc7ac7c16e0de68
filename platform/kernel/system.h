#pragma once
// Machine and process facts, and the folders the programs work in.
#include "platform/kernel/velkor_kernel_export.h"
#include <cstdint>
#include <string>

VELKOR_KERNEL_INTERFACE_BEGIN

// Processors this process may run on (its affinity mask), at least 1.
int GetProcessorCount();

struct MemoryStatus
{
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint32_t memoryLoad = 0; // percent in use
};
// From /proc/meminfo: MemTotal, and MemAvailable as the available memory.
MemoryStatus GetMemoryStatus();

// The program folder: the folder of the running executable, or $VELKOR_HOME when set. No trailing '/'.
std::string GetProgramFolder();
// Overrides the program folder for this process (tests); an empty string restores the default.
void SetProgramFolder(const std::string& folder);

// A private temporary folder of this process (mkdtemp "velkor-XXXXXX" in $TMPDIR, else /tmp; mode 0700), created
// on first use and removed with its contents at exit by the process that made it (a forked child's exit leaves
// it). Empty when no folder could be made. Nothing is ever loaded from a shared predictable path. The folder holds
// the run's mark (".run", with its pid), locked while the process or a forked child of it lives; before making it
// the stale folders of earlier runs are removed (RemoveStaleTempFolders).
std::string GetPrivateTempFolder();
// Removes the folders "velkor-XXXXXX" of base that this user's earlier runs left behind (killed, no exit handler
// ran): a folder, not a link, owned by this user, whose mark is there and no longer locked by a live run. A folder
// without the mark (an older run's, or another program's) or another user's is never touched. Returns how many
// were removed (logged, module "file").
int RemoveStaleTempFolders(const std::string& base);

// The user's own folders: $XDG_CONFIG_HOME, $XDG_STATE_HOME, $XDG_CACHE_HOME or $XDG_DATA_HOME when set to an
// absolute path, else ~/.config, ~/.local/state, ~/.cache or ~/.local/share (home from $HOME, else the password
// database). Empty when no home is known. Nothing is created.
enum class UserFolder { Config, State, Cache, Data };
std::string GetUserFolder(UserFolder kind);

// A folder only this user can write: made 0700 when missing, refused (false) when it is a symbolic link, not a
// folder or someone else's (a folder planted under a predictable name).
[[nodiscard]] bool EnsurePrivateFolder(const std::string& folder);
// The program's private folder in the user's cache folder ("velkor" there), made when missing; empty when there
// is no cache folder or the folder is refused by EnsurePrivateFolder. Never a shared place such as /tmp.
std::string GetPrivateCacheFolder();
// The folder where this user's processes meet (lock files, shared sections): "velkor" in $XDG_RUNTIME_DIR when that
// is an absolute path and the folder is private, else GetPrivateCacheFolder(). Never a place another user can
// write, so no other user can make a name there first. Empty when neither folder can be had.
std::string GetPrivateRuntimeFolder();

// Joins folder and name with '/', accepting '\\' separators in name as the data files write them.
std::string JoinPath(const std::string& folder, const std::string& name);

VELKOR_KERNEL_INTERFACE_END
