#pragma once
// Settings files.
//
// CProfile is the program's read-write profile (what the registry under "JQX" was): an INI file
// $XDG_CONFIG_HOME/JQX/<program>.ini (~/.config when unset), with the same sections and keys. Section and key
// names are case-insensitive. Every write rewrites the file whole through a temporary file and rename, under a
// lock, so two threads writing different keys both survive. A missing or damaged file reads as defaults.
//
// CIniReader reads a plain INI file read-only with the private-profile rules: the default when the section or
// key is missing, full-line ';' comments, values trimmed.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CProfile {
public:
    // program: the file's base name ("Velkor"); path: an explicit file (tests), else the default location.
    explicit CProfile(const std::string& program, const std::string& path = {});

    int GetInt(const std::string& section, const std::string& key, int def);
    std::string GetString(const std::string& section, const std::string& key, const std::string& def = {});
    // Binary values are stored as upper-case hex; false (out unchanged) when missing or malformed.
    bool GetBinary(const std::string& section, const std::string& key, std::vector<uint8_t>& out);

    // False when the section name holds a path separator or the file cannot be written.
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteBinary(const std::string& section, const std::string& key, const void* data, size_t n);

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::mutex m_mutex;
};

class CIniReader {
public:
    CIniReader() = default;
    explicit CIniReader(const std::string& path) { Load(path); }
    // False when the file cannot be read; the reader then answers every query with its default.
    bool Load(const std::string& path);
    bool LoadText(const std::string& text);

    std::string GetString(const std::string& section, const std::string& key, const std::string& def = {}) const;
    int GetInt(const std::string& section, const std::string& key, int def) const;
    double GetDouble(const std::string& section, const std::string& key, double def) const;
    bool HasSection(const std::string& section) const;
    std::vector<std::string> Keys(const std::string& section) const;

private:
    // lower-case section -> lower-case key -> value
    std::map<std::string, std::map<std::string, std::string>> m_values;
};
