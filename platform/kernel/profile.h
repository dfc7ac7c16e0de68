#pragma once
// Settings files.
//
// CProfile is the program's read-write profile (what the registry under "JQX" was): an INI file
// $XDG_CONFIG_HOME/JQX/<program>.ini (~/.config when unset), with the same sections and keys; without a
// configuration folder, JQX/<program>.ini in the program's private cache folder, never a shared place. Section
// and key names are case-insensitive (a write keeps the spelling already in the file). Every write rewrites the
// file whole through a temporary file (fsync'ed, mode 0600) and rename, under the object's mutex and an flock on
// the side file "<path>.lock", so two threads or two processes writing different keys all survive. A missing or
// damaged file reads as defaults: lines that do not parse are skipped (and dropped by the next write), an int
// that is not wholly a decimal number reads as the default. Strings that would not survive a line (control
// characters, spaces at either end, a leading quote) are written in double quotes with C escapes.
//
// CIniReader reads a plain INI file read-only with the private-profile rules: the default when the section or
// key is missing, full-line ';' comments only, values trimmed and one pair of enclosing quotes dropped, the first
// of duplicate keys wins, GetInt takes the leading number ("0x" for hex) and 0 when there is none.
//
// Both read only a regular file of at most 1 MiB: a named pipe, a device or anything larger reads as defaults
// (logged), is never waited on nor read without end, and is not replaced by a profile write.
#include "platform/kernel/velkor_kernel_export.h"
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

VELKOR_KERNEL_INTERFACE_BEGIN

class CProfile
{
  public:
    // program: the file's base name ("Velkor"); path: an explicit file (tests), else the default location.
    explicit CProfile(const std::string& program, const std::string& path = {});

    int GetInt(const std::string& section, const std::string& key, int def);
    std::string GetString(const std::string& section, const std::string& key, const std::string& def = {});
    // Binary values are stored as upper-case hex; false (out unchanged) when missing or malformed.
    [[nodiscard]] bool GetBinary(const std::string& section, const std::string& key, std::vector<uint8_t>& out);

    // False when the section name holds a path separator ('/' or '\\'), a name cannot be written as an INI line
    // (empty, ']' or '=' or a line break in it), or the file cannot be written.
    [[nodiscard]] bool WriteInt(const std::string& section, const std::string& key, int value);
    [[nodiscard]] bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    [[nodiscard]] bool WriteBinary(const std::string& section, const std::string& key, const void* data, size_t n);
    // Several keys of one section in one rewrite: a reader sees all of them new or none.
    [[nodiscard]] bool WriteInts(const std::string& section, const std::vector<std::pair<std::string, int>>& values);

    const std::string& Path() const { return m_path; }
    // The default file of program with configFolder as the user's configuration folder; empty when neither it
    // nor a private cache folder can be had (the profile then reads defaults and refuses every write).
    static std::string DefaultPath(const std::string& program, const std::string& configFolder);

  private:
    bool WriteRaw(const std::string& section, const std::string& key, const std::string& raw);
    bool WriteRaw(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);

    std::string m_path;
    std::mutex m_mutex;
};

class CIniReader
{
  public:
    CIniReader() = default;
    // A file that cannot be read answers every query with its default (a missing file is an ordinary case).
    explicit CIniReader(const std::string& path) { static_cast<void>(Load(path)); }
    // False when the file cannot be read (logged; a missing file only at debug level); the reader then answers
    // every query with its default.
    [[nodiscard]] bool Load(const std::string& path);
    void LoadText(const std::string& text);

    std::string GetString(const std::string& section, const std::string& key, const std::string& def = {}) const;
    int GetInt(const std::string& section, const std::string& key, int def) const;
    double GetDouble(const std::string& section, const std::string& key, double def) const;
    bool HasSection(const std::string& section) const;
    std::vector<std::string> Keys(const std::string& section) const;

    // A line of the last text read that was skipped as malformed: its number (from 1), its text trimmed, and why.
    struct SkippedLine
    {
        int number = 0;
        std::string text;
        std::string why;
    };
    // What the reader skipped; the reader itself says nothing of it, its callers judge what is worth a word.
    const std::vector<SkippedLine>& SkippedLines() const { return m_skipped; }

  private:
    // lower-case section -> lower-case key -> value
    std::map<std::string, std::map<std::string, std::string>> m_values;
    std::vector<SkippedLine> m_skipped;
};

VELKOR_KERNEL_INTERFACE_END
