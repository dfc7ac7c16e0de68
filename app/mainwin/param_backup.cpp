/*
 * Builds, checks and applies parameter backup files. Make lays out the bytes of a backup and Read
 * is its exact inverse, so a file that Read accepts rebuilds byte for byte through Make. Backup
 * saves the configuration set to a file in the program folder, reads that file back, and writes
 * the finished image in one atomic step. Restore accepts a file only through Read. It writes the
 * set to disk before it touches the parameters in memory.
 */
#include "app/mainwin/param_backup.h"

#include "app/core/config_set.h"
#include "app/core/printer_settings.h"
#include "app/core/program_files.h"
#include "common/byte_order.h"
#include "common/checksum.h"
#include "common/pcs_file.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "platform/kernel/system.h"

#include <cstring>

namespace param_backup {

namespace {

constexpr const char* kModule = "velkor";
constexpr const char* kSetFileName = "PCS.pcm";
// Where the backup's set is saved first, and stays.
constexpr const char* kSavedSetName = "tmp.dat";

// The set file is taken under either sum rule: the main program's save sums by part, the configuration manager's
// plainly.
bool SetAccepted(const std::vector<uint8_t>& file)
{
    // The decoded set is only a scratch target: only the result code counts, and a file that
    // neither rule decodes is refused.
    PcsSet set;
    return PcsDecode(file.data(), file.size(), PcsSumRule::PerPart, set) == kPcsOk ||
           PcsDecode(file.data(), file.size(), PcsSumRule::Plain, set) == kPcsOk;
}

} // namespace

// Wording for the warning that Restore logs; the final return covers values outside the enum.
const char* CheckText(Check check)
{
    switch (check) {
    case Check::Ok:
        return "sound";
    case Check::TooShort:
        return "shorter than a parameter block and its sum";
    case Check::BadSum:
        return "its byte sum does not match";
    case Check::BadSet:
        return "the configuration set inside is damaged";
    }
    return "unknown";
}

std::vector<uint8_t> Make(const tag_PRINT_PARAM& param, const std::vector<uint8_t>& setFile)
{
    // The size is the block, then the set, then the sum: a 1000-byte set gives kBlockSize + 1004.
    std::vector<uint8_t> out(kBlockSize + setFile.size() + kSumSize);
    std::memcpy(out.data(), &param, kBlockSize);
    // An empty set copies nothing, which leaves a backup of exactly kMinSize bytes.
    if (!setFile.empty()) std::memcpy(out.data() + kBlockSize, setFile.data(), setFile.size());
    const size_t body = kBlockSize + setFile.size();
    // The sum covers the block and the set but not its own four bytes, and it is stored
    // little-endian.
    StoreLeU32(out.data() + body, CalcByteSum(out.data(), uint32_t(body)));
    return out;
}

Check Read(const uint8_t* data, size_t size, Parts& parts)
{
    // A null pointer is treated like a file that is too short.
    if (!data || size < kMinSize) return Check::TooShort;
    const size_t body = size - kSumSize;
    if (CalcByteSum(data, uint32_t(body)) != LoadLeU32(data + body)) return Check::BadSum;
    // Everything between the block and the sum is the set; a file of exactly kMinSize bytes gives
    // an empty set, which skips the set check.
    std::vector<uint8_t> setFile(data + kBlockSize, data + body);
    if (!setFile.empty() && !SetAccepted(setFile)) return Check::BadSet;
    // Parts is assigned only after every check has passed, so a refused input leaves the caller's
    // parts as they were.
    parts.block.assign(data, data + kBlockSize);
    parts.setFile = std::move(setFile);
    return Check::Ok;
}

unsigned Backup(const Owners& owners, const std::string& path, const SetSave& saveSet)
{
    const std::string saved = JoinPath(owners.files.AppDir(), kSavedSetName);
    // A given saveSet replaces the configuration set's own save; the file it writes must then be
    // readable at saved.
    const bool written = saveSet ? saveSet(saved) : owners.configSet.SaveToFile(saved.c_str()) != FALSE;
    std::vector<uint8_t> setFile;
    // The set is taken as the bytes on disk, so the backup holds exactly what the save wrote; a
    // missing file, or one larger than kMaxSize, gives kSetNotSaved.
    if (!written || ReadWholeFile(saved, kMaxSize, setFile) != ReadResult::Ok) return kSetNotSaved;
    const std::vector<uint8_t> file = Make(owners.settings.Param(), setFile);
    if (!WriteFileAtomic(path, file.data(), file.size())) return kFileNotMade;
    return 0;
}

unsigned Restore(const Owners& owners, const std::string& path)
{
    std::vector<uint8_t> bytes;
    // Unreadable files and files over kMaxSize get the same message as unsound ones.
    if (ReadWholeFile(path, kMaxSize, bytes) != ReadResult::Ok) return kFileRefused;
    Parts parts;
    const Check check = Read(bytes.data(), bytes.size(), parts);
    if (check != Check::Ok) {
        Logf(LogLevel::Warning, kModule, "%s: backup refused: %s", path.c_str(), CheckText(check));
        return kFileRefused;
    }
    // The set first: when it cannot be written, nothing has changed yet.
    if (!parts.setFile.empty()) {
        const std::string setPath = JoinPath(owners.files.AppDir(), kSetFileName);
        if (!WriteFileAtomic(setPath, parts.setFile.data(), parts.setFile.size())) return kFileRefused;
    }
    // Starting from the live block keeps bytes kKeptFrom to kKeptTo, which the two copies below
    // skip: bytes 176 to 191 stay, and all others come from the backup.
    tag_PRINT_PARAM restored = owners.settings.Param();
    auto* block = reinterpret_cast<uint8_t*>(&restored);
    std::memcpy(block, parts.block.data(), kKeptFrom);
    std::memcpy(block + kKeptTo, parts.block.data() + kKeptTo, kBlockSize - kKeptTo);
    owners.settings.Take(restored);
    // The set is loaded again only when one was restored. A failed load is only logged, because
    // the set file and the block have already changed and the call still returns 0.
    if (!parts.setFile.empty() && !(owners.loadPrinterConfig && owners.loadPrinterConfig(FALSE)))
        Logf(LogLevel::Error, kModule, "%s: the restored configuration set did not load", path.c_str());
    owners.settings.Apply(TRUE, TRUE);
    return 0;
}

} // namespace param_backup
