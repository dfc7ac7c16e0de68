/*
 * Reads the simulated board's scenario from key = value text. Each line loses everything from its
 * first '#', is trimmed, and goes to ParseLine, which finds its key and checks the value against
 * the range the board expects before storing it. ParseSimScenario writes into a working copy and
 * collects one "line N: why" problem for each bad line. It copies the result back only when no
 * line failed, so a refused text leaves the caller's scenario as it was.
 * LoadSimScenarioFromEnvironment finds the file through VELKOR_SIM_CONFIG and logs every problem
 * before it returns nothing.
 */
#include "sim/scenario.h"

#include "platform/kernel/log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string Trim(const std::string& s)
{
    // Only spaces, tabs and carriage returns count as blanks, so a file with CRLF line endings
    // parses the same as one with LF.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& out)
{
    // A sign is refused before strtoull sees it, because strtoull would accept "-1" and wrap it to
    // a huge value. Base 0 takes decimal, hex with 0x, or octal with a leading 0. Then errno
    // catches overflow, *end catches trailing characters such as "12x", and max applies the key's
    // range: "0x100000000" against 0xFFFFFFFF fails.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || !end || *end || v > max) return false;
    out = v;
    return true;
}

bool ParseBool(const std::string& text, bool& out)
{
    // The comma expression stores the value and returns true in one statement. Any other spelling,
    // such as "True", "2" or "maybe", is refused.
    if (text == "1" || text == "yes" || text == "true" || text == "on") return out = true, true;
    if (text == "0" || text == "no" || text == "false" || text == "off") return out = false, true;
    return false;
}

// Applies one line that is not empty to s; false with the reason in why when the line is bad.
bool ParseLine(const std::string& line, SimScenario& s, std::string& why)
{
    // Keeps the reason and returns false, so each branch reports and leaves in a single return.
    auto fail = [&](const std::string& reason) {
        why = reason;
        return false;
    };
    // Only the first '=' splits the key from the value, so a value such as a folder name may
    // itself contain '='.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected key = value");
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    uint64_t n = 0;
    bool b = false;
    if (key == "mode") {
        if (value == "application")
            s.mode = SimBoardMode::Application;
        else if (value == "bootloader")
            s.mode = SimBoardMode::Bootloader;
        else if (value == "none")
            s.mode = SimBoardMode::NoDevice;
        else
            return fail("mode is application, bootloader or none");
    } else if (key == "bootloader_pid") {
        // Read as a 16-bit number first, then only the two product ids the board knows are let
        // through.
        if (!ParseNumber(value, 0xFFFF, n) || (n != 0x00F3 && n != 0x0053))
            return fail("bootloader_pid is 0x00F3 or 0x0053");
        s.bootloaderProductId = uint16_t(n);
    } else if (key == "fpga_configured" || key == "super_speed" || key == "reenumerate") {
        // One bool check serves three keys; the nested conditional picks the field that receives
        // b.
        if (!ParseBool(value, b)) return fail(key + " is 0 or 1");
        (key == "fpga_configured" ? s.fpgaConfigured : key == "super_speed" ? s.superSpeed : s.reenumerate) = b;
    } else if (key == "card_version" || key == "unconfigured_value") {
        if (!ParseNumber(value, 0xFFFFFFFFu, n)) return fail(key + " is a 32-bit number");
        (key == "card_version" ? s.cardVersion : s.unconfiguredValue) = uint32_t(n);
    } else if (key == "reenumerate_ms") {
        if (!ParseNumber(value, 600000, n)) return fail("reenumerate_ms is 0 to 600000");
        s.reenumerateMs = uint32_t(n);
    } else if (key == "download_result") {
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(value.c_str(), &end, 0);
        // download_result may be negative, so it is read with strtol instead of ParseNumber. The
        // empty check matters because strtol on "" returns 0 with end at the terminating zero,
        // which would otherwise pass as 0.
        if (value.empty() || errno || *end || v < -1000 || v > 1000) return fail("download_result is a small integer");
        s.downloadResult = int(v);
    } else if (key == "extra_devices") {
        if (!ParseNumber(value, 16, n)) return fail("extra_devices is 0 to 16");
        s.extraDevices = int(n);
    } else if (key == "version_bytes") {
        // The words are split on whitespace. A word without "0x" gets it prepended, so "B0" and
        // "0xB0" both read as hex up to 0xFF, and exactly eight words are needed.
        std::istringstream words(value);
        std::vector<uint8_t> bytes;
        std::string word;
        while (words >> word) {
            if (!ParseNumber(word.rfind("0x", 0) == 0 ? word : "0x" + word, 0xFF, n))
                return fail("version_bytes are 8 hex bytes");
            bytes.push_back(uint8_t(n));
        }
        if (bytes.size() != 8) return fail("version_bytes are 8 hex bytes");
        // The bytes are copied only after the count is checked, so a short or bad list leaves
        // versionBytes unchanged.
        std::copy(bytes.begin(), bytes.end(), s.versionBytes.begin());
    } else if (key == "bulk_bytes_per_ms" || key == "crc_reads") {
        if (!ParseNumber(value, 0xFFFFFFFFu, n)) return fail(key + " is a 32-bit number");
        (key == "bulk_bytes_per_ms" ? s.bulkBytesPerMs : s.crcReads) = uint32_t(n);
    } else if (key == "transfer_cost_us") {
        if (!ParseNumber(value, 1000, n)) return fail("transfer_cost_us is 0 to 1000");
        s.transferCostUs = uint32_t(n);
    } else if (key == "sheet_at_exit") {
        if (value.empty()) return fail("sheet_at_exit names a folder");
        s.sheetAtExit = value;
    } else if ((key.rfind("subboard0.", 0) == 0 || key.rfind("subboard1.", 0) == 0)) {
        // The prefix check guarantees that key[8] is '0' or '1', so it indexes subBoards[0] or
        // [1]. substr(10) is the field after "subboardN.".
        SimSubBoardScenario& sb = s.subBoards[key[8] - '0'];
        const std::string field = key.substr(10);
        if (field == "present") {
            if (!ParseBool(value, b)) return fail(key + " is 0 or 1");
            sb.present = b;
        } else if (field == "kind" || field == "head_kind") {
            // kind and headKind are limited to 0..63.
            if (!ParseNumber(value, 63, n)) return fail(key + " is 0 to 63");
            (field == "kind" ? sb.kind : sb.headKind) = uint32_t(n);
        } else if (field == "version" || field == "drivers") {
            if (!ParseNumber(value, 0xFFFFFFFFu, n)) return fail(key + " is a 32-bit number");
            (field == "version" ? sb.version : sb.linkedDrivers) = uint32_t(n);
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    } else if (key.rfind("reg.", 0) == 0) {
        uint64_t reg = 0;
        // The register number comes from the key with the same number rules, so "reg.0xDF" and
        // "reg.223" name the same register. A repeated register overwrites the earlier value in
        // the map.
        if (!ParseNumber(key.substr(4), 0xFFFF, reg)) return fail("reg.N takes a register number 0 to 65535");
        if (!ParseNumber(value, 0xFFFFFFFFu, n)) return fail(key + " is a 32-bit number");
        s.registers[uint16_t(reg)] = uint32_t(n);
    } else if (key.rfind("machine.", 0) == 0 || key.rfind("heads.", 0) == 0) {
        // These keys are handed on whole, so their checks and their why text come from
        // ParseSimMachineKey.
        return ParseSimMachineKey(key, value, s, why);
    } else {
        return fail("unknown key \"" + key + "\"");
    }
    return true;
}

} // namespace

bool ParseSimScenario(const std::string& text, SimScenario& scenario, std::vector<std::string>& problems)
{
    // Works on a copy so that the caller's scenario changes only when every line passes. A later
    // line for the same key overrides an earlier one.
    SimScenario s = scenario;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    bool good = true;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Everything from the first '#' is a comment, so no value can contain '#'. A line that is
        // blank after trimming is skipped but still counted, so reported line numbers match the
        // file.
        const std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        std::string why;
        // Parsing goes on after a bad line, so one run reports every problem.
        if (!ParseLine(line, s, why)) {
            problems.push_back("line " + std::to_string(lineNo) + ": " + why);
            good = false;
        }
    }
    if (good) scenario = s;
    return good;
}

std::optional<SimScenario> LoadSimScenarioFromEnvironment()
{
    const char* path = std::getenv("VELKOR_SIM_CONFIG");
    // An unset or empty variable means the default scenario, not an error.
    if (!path || !*path) return SimScenario{};
    struct stat st = {};
    // stat comes first so that a missing path is logged with strerror(errno), such as "No such
    // file or directory", and a directory is named "not a regular file" instead of failing later
    // as unreadable.
    const bool found = stat(path, &st) == 0;
    if (!found || !S_ISREG(st.st_mode)) {
        Logf(LogLevel::Error, "sim", "VELKOR_SIM_CONFIG=%s: %s; the simulated board does not start", path,
             found ? "not a regular file" : std::strerror(errno));
        return std::nullopt;
    }
    std::ifstream in(path);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // Checked after the copy, so a file that passed stat but cannot be opened is reported here.
    if (!in) {
        Logf(LogLevel::Error, "sim", "VELKOR_SIM_CONFIG=%s cannot be read; the simulated board does not start", path);
        return std::nullopt;
    }
    // The parse starts from the defaults, so keys the file leaves out keep their default values.
    SimScenario scenario;
    std::vector<std::string> problems;
    if (!ParseSimScenario(text.str(), scenario, problems)) {
        for (const std::string& problem : problems)
            Logf(LogLevel::Error, "sim", "%s: %s", path, problem.c_str());
        Logf(LogLevel::Error, "sim", "%s: %zu bad line(s); the simulated board does not start", path, problems.size());
        return std::nullopt;
    }
    return scenario;
}
