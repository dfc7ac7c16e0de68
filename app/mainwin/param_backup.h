#pragma once
// The operator's parameter backup ("*.cbk"): the application's whole parameter block, then the printer
// configuration set file as the set's save writes it (possibly none), then the unsigned 32-bit byte sum of all that.
// A backup is taken back only when the whole file is sound: its length, its sum, and the embedded set one that the
// set reader accepts. Restoring writes the set whole through the atomic writer before anything in memory changes,
// so a refused or unwritable backup leaves the parameters and "PCS.pcm" as they were.
#include "common/print_param.h"
#include "platform/ui/uitypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPrinterSettings;
class CConfigSet;
class CProgramFiles;

namespace param_backup {

constexpr size_t kBlockSize = sizeof(tag_PRINT_PARAM);
constexpr size_t kSumSize = 4;
constexpr size_t kMinSize = kBlockSize + kSumSize;
// Parameter bytes that a restore keeps as they are in memory (the medium's present geometry).
constexpr size_t kKeptFrom = 176, kKeptTo = 192;
// The largest backup read: a set far beyond any printer's records is refused unread.
constexpr size_t kMaxSize = 64u << 20;

// Messages on the message line.
constexpr unsigned kSetNotSaved = 401; // the set could not be saved or read back
constexpr unsigned kFileNotMade = 402; // the backup file could not be written
constexpr unsigned kFileRefused = 403; // the backup could not be read, or is not sound

enum class Check {
    Ok,
    TooShort, // shorter than the block and the sum
    BadSum,   // the byte sum differs from the last four bytes
    BadSet,   // the embedded part is no set the set reader accepts
};
const char* CheckText(Check check);

// The file image of a backup: the block, the set file's bytes, the sum.
std::vector<uint8_t> Make(const tag_PRINT_PARAM& param, const std::vector<uint8_t>& setFile);

// A sound backup's parts: the parameter block and the embedded set file (empty: the backup holds no set).
struct Parts
{
    std::vector<uint8_t> block;
    std::vector<uint8_t> setFile;
};
// Checks a backup's bytes; parts is changed only on Check::Ok.
Check Read(const uint8_t* data, size_t size, Parts& parts);

// What the two commands take of the core: the printer settings, the program folder, the configuration set, and the
// set's load into the parameter block (LoadPrinterConfig of the application).
struct Owners
{
    CPrinterSettings& settings;
    const CProgramFiles& files;
    CConfigSet& configSet;
    std::function<BOOL(BOOL setDefaults)> loadPrinterConfig;
};

// The menu's two commands, after the file was chosen. The result is 0 when done, else the
// message to show (kSetNotSaved, kFileNotMade, kFileRefused). Restore writes "PCS.pcm" when the backup holds a set,
// takes the block (the kept bytes aside), loads the set again and applies and saves the parameters; the caller
// reloads the pages.
// saveSet writes the configuration set to the file the backup then reads back; empty: the application's own save.
using SetSave = std::function<bool(const std::string& savedPath)>;
unsigned Backup(const Owners& owners, const std::string& path, const SetSave& saveSet = {});
unsigned Restore(const Owners& owners, const std::string& path);

} // namespace param_backup
