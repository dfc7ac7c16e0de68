/*
 * Reads and writes the machine and head parts of a scenario. ParseSimMachineKey checks one key and
 * value, then either stores a machine.* value as a plain double under its bare name in
 * scenario.machine or fills scenario.heads. SimMachineConfigOf lays those doubles over a default
 * SimMachineConfig, and SimMachineScenarioText prints a config and heads as lines the parser takes
 * back. The kMachineKeys table of names and field pointers drives all three for plain double
 * fields, while the keys in kOtherMachineKeys are handled by name in each function.
 */
#include "sim/machine_scenario.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

struct MachineKey
{
    const char* name;
    double SimMachineConfig::*field;
};

// Parsing, SimMachineConfigOf and SimMachineScenarioText all walk this table, so a plain double
// field added here is read, applied and written with no other change. Row order is the order the
// lines are written in.
constexpr MachineKey kMachineKeys[] = {
    {"x_start", &SimMachineConfig::xStart},
    {"x_negative_limit", &SimMachineConfig::xNegativeLimit},
    {"x_positive_limit", &SimMachineConfig::xPositiveLimit},
    {"x_overtravel", &SimMachineConfig::xOvertravel},
    {"x_counts_per_pulse", &SimMachineConfig::xCountsPerPulse},
    {"y_start", &SimMachineConfig::yStart},
    {"y_negative_limit", &SimMachineConfig::yNegativeLimit},
    {"y_positive_limit", &SimMachineConfig::yPositiveLimit},
    {"y_counts_per_pulse", &SimMachineConfig::yCountsPerPulse},
    {"height_start", &SimMachineConfig::heightStart},
    {"media_near", &SimMachineConfig::mediaNear},
    {"media_far", &SimMachineConfig::mediaFar},
    {"sensor_offset", &SimMachineConfig::sensorOffset},
};

// Keys that are not a plain double field of the configuration.
constexpr const char* kOtherMachineKeys[] = {
    "x_zero_lo",        "x_zero_hi",        "y_zero_lo",        "y_zero_hi",       "x_reversed",
    "station_axes",     "station1_start",   "station2_start",   "station3_start",  "station4_start",
    "station1_stalled", "station2_stalled", "station3_stalled", "station4_stalled"};

// Keys whose value is 0 or 1.
bool IsSwitchKey(const std::string& name)
{
    // A stalled key is recognised by its station prefix and its _stalled suffix. Only names
    // already found in the tables reach this, so just station1_stalled to station4_stalled match.
    return name == "x_reversed" || name == "station_axes" ||
           (name.rfind("station", 0) == 0 && name.size() > 8 && name.substr(name.size() - 8) == "_stalled");
}

bool ParseReal(const std::string& text, double& out)
{
    // Checked first because strtod on an empty string consumes nothing and leaves end at the
    // terminator, which the check below would take as a parsed 0.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "5 mm" fails. A range error, nan, infinity or a
    // magnitude over 1e15 also fails, and out is left untouched in each case.
    if (errno || !end || *end || !std::isfinite(v) || std::fabs(v) > 1e15) return false;
    out = v;
    return true;
}

bool ParseWhole(const std::string& text, int lo, int hi, int& out)
{
    double v = 0;
    // Goes through ParseReal, so "2.0" or "1e2" count as whole while "1.5" fails because
    // floor(1.5) = 1; lo and hi are inclusive.
    if (!ParseReal(text, v) || v != std::floor(v) || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

bool ParseChannel(const std::string& value, SimSheetGeometry& g, std::string& why)
{
    // Reads up to nine whitespace-separated words. An empty w[8] means fewer than nine were given,
    // and a successful read into rest means there was a tenth.
    std::istringstream in(value);
    std::string w[9];
    for (std::string& word : w)
        if (!(in >> word)) break;
    std::string rest;
    int engine = 0, reversed = 0;
    SimSheetChannel ch;
    double x = 0, y = 0;
    // Every field is range-checked before anything is stored, so on failure g is unchanged and why
    // gets the one format message. ENGINE in 0..1 keeps the engines index in bounds, X must be
    // whole and Y may be fractional.
    if (w[8].empty() || (in >> rest) || !ParseWhole(w[0], 0, 1, engine) || !ParseWhole(w[1], 0, 255, ch.channel) ||
        !ParseWhole(w[2], 0, 15, ch.colour) || !ParseWhole(w[3], 0, 7, ch.group) || !ParseWhole(w[4], 0, 15, ch.part) ||
        !ParseWhole(w[5], 0, 31, ch.plane) || !ParseWhole(w[6], 0, 1, reversed) || !ParseReal(w[7], x) ||
        x != std::floor(x) || !ParseReal(w[8], y)) {
        why = "heads.channel is ENGINE(0..1) CHANNEL(0..255) COLOUR(0..15) GROUP(0..7) PART(0..15) PLANE(0..31) "
              "REVERSED(0/1) X_OFFSET(whole counts) Y_OFFSET";
        return false;
    }
    ch.reversedRows = reversed != 0;
    ch.xOffset = int64_t(x);
    ch.yOffset = y;
    // Channels are appended, so their order in the file becomes the engine's slot order.
    g.engines[engine].push_back(ch);
    return true;
}

} // namespace

bool ParseSimMachineKey(const std::string& key, const std::string& value, SimScenario& scenario, std::string& why)
{
    // A value is checked here but kept as a double under its bare name; a repeated key overwrites
    // the earlier value.
    if (key.rfind("machine.", 0) == 0) {
        const std::string name = key.substr(8);
        bool known = false;
        for (const MachineKey& k : kMachineKeys)
            known = known || name == k.name;
        for (const char* k : kOtherMachineKeys)
            known = known || name == k;
        if (!known) {
            why = "unknown key \"" + key + "\"";
            return false;
        }
        double v = 0;
        if (IsSwitchKey(name)) {
            if (value != "0" && value != "1") {
                why = key + " is 0 or 1";
                return false;
            }
            v = value == "1" ? 1 : 0;
        } else if (!ParseReal(value, v)) {
            why = key + " is a number";
            return false;
        } else if ((name == "x_counts_per_pulse" || name == "y_counts_per_pulse") && v <= 0) {
            why = key + " is above 0";
            return false;
        }
        scenario.machine[name] = v;
        return true;
    }
    // Any key without the machine. prefix is taken as heads.* and loses its first six characters.
    // The geometry is created at the first heads key, so a scenario with only machine keys has no
    // heads.
    SimSheetGeometry& g = scenario.heads ? *scenario.heads : scenario.heads.emplace();
    const std::string name = key.substr(6);
    if (name == "channel") return ParseChannel(value, g, why);
    int n = 0;
    double v = 0;
    if (name == "rows" || name == "leading_rows" || name == "nozzles_per_line") {
        if (!ParseWhole(value, 0, 65536, n)) {
            why = key + " is a whole number 0 to 65536";
            return false;
        }
        (name == "rows" ? g.rows : name == "leading_rows" ? g.leadingRows : g.nozzlesPerLine) = n;
    } else if (name == "lines") {
        if (!ParseWhole(value, 1, 16, n)) {
            why = key + " is 1 to 16";
            return false;
        }
        g.lines = n;
    } else if (name == "bits") {
        if (!ParseWhole(value, 1, 4, n) || n == 3) {
            why = key + " is 1, 2 or 4";
            return false;
        }
        g.bitsPerDot = n;
    } else if (name == "back_shift") {
        // Whole counts within plus or minus 1e9, stored as int64_t; e.g. -7 passes and 1.5 fails.
        if (!ParseReal(value, v) || v != std::floor(v) || std::fabs(v) > 1e9) {
            why = key + " is a whole number of counts";
            return false;
        }
        g.backShift = int64_t(v);
    } else if (name == "nozzle_pitch" || name == "feed_scale") {
        if (!ParseReal(value, v) || v <= 0) {
            why = key + " is a number above 0";
            return false;
        }
        (name == "nozzle_pitch" ? g.nozzlePitch : g.feedScale) = v;
    } else {
        why = "unknown key \"" + key + "\"";
        return false;
    }
    return true;
}

SimMachineConfig SimMachineConfigOf(const SimScenario& scenario)
{
    SimMachineConfig c;
    // Starts from SimMachineConfig's defaults and overwrites only the fields whose key is present.
    for (const MachineKey& k : kMachineKeys) {
        const auto it = scenario.machine.find(k.name);
        if (it != scenario.machine.end()) c.*k.field = it->second;
    }
    auto take = [&](const char* name, double& field) {
        const auto it = scenario.machine.find(name);
        if (it != scenario.machine.end()) field = it->second;
    };
    take("x_zero_lo", c.xZero.lo);
    take("x_zero_hi", c.xZero.hi);
    take("y_zero_lo", c.yZero.lo);
    take("y_zero_hi", c.yZero.hi);
    const auto reversed = scenario.machine.find("x_reversed");
    if (reversed != scenario.machine.end()) c.xReversed = reversed->second != 0;
    const auto station = scenario.machine.find("station_axes");
    if (station != scenario.machine.end()) c.stationAxes = station->second != 0;
    for (int k = 0; k < 4; ++k) {
        const std::string axis = "station" + std::to_string(k + 1);
        // Key stationK maps to index K - 1, so station1_start sets station[0].start.
        take((axis + "_start").c_str(), c.station[k].start);
        const auto stalled = scenario.machine.find(axis + "_stalled");
        if (stalled != scenario.machine.end()) c.station[k].stalled = stalled->second != 0;
    }
    return c;
}

std::string SimMachineScenarioText(const SimMachineConfig& config, const SimSheetGeometry* heads)
{
    std::string text;
    char line[256];
    auto put = [&](const char* key, double v) {
        // %.17g prints enough significant digits for strtod to give back the same double, which
        // the round-trip test compares with exact equality.
        std::snprintf(line, sizeof line, "machine.%s = %.17g\n", key, v);
        text += line;
    };
    // Every key is written, defaults included, so the text describes the whole config rather than
    // its differences from the defaults.
    for (const MachineKey& k : kMachineKeys)
        put(k.name, config.*k.field);
    put("x_zero_lo", config.xZero.lo);
    put("x_zero_hi", config.xZero.hi);
    put("y_zero_lo", config.yZero.lo);
    put("y_zero_hi", config.yZero.hi);
    put("x_reversed", config.xReversed ? 1 : 0);
    put("station_axes", config.stationAxes ? 1 : 0);
    for (int k = 0; k < 4; ++k) {
        const std::string axis = "station" + std::to_string(k + 1);
        put((axis + "_start").c_str(), config.station[k].start);
        put((axis + "_stalled").c_str(), config.station[k].stalled ? 1 : 0);
    }
    if (!heads) return text;
    std::snprintf(line, sizeof line,
                  "heads.rows = %d\nheads.leading_rows = %d\nheads.bits = %d\nheads.nozzles_per_line = %d\n"
                  "heads.lines = %d\nheads.nozzle_pitch = %.17g\nheads.feed_scale = %.17g\nheads.back_shift = %lld\n",
                  heads->rows, heads->leadingRows, heads->bitsPerDot, heads->nozzlesPerLine, heads->lines,
                  heads->nozzlePitch, heads->feedScale, (long long)heads->backShift);
    text += line;
    // Engine 0's channels come first, each engine in slot order, in the nine-field form
    // ParseChannel reads back; the engine number is the loop index.
    for (int e = 0; e < 2; ++e)
        for (const SimSheetChannel& ch : heads->engines[e]) {
            std::snprintf(line, sizeof line, "heads.channel = %d %d %d %d %d %d %d %lld %.17g\n", e, ch.channel,
                          ch.colour, ch.group, ch.part, ch.plane, ch.reversedRows ? 1 : 0, (long long)ch.xOffset,
                          ch.yOffset);
            text += line;
        }
    return text;
}
