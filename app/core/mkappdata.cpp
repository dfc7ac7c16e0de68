// mkappdata: writes data files of the main program's folder from their sources in the tree.
//
//   mkappdata --errors TABLE OUT             the error texts from a text table
//   mkappdata --pack TEXT OUT [PICTURE]...   the language pack from its pack text and pictures
//   mkappdata --wave-table OUT               the program's own head waveform table (for wavefile)
//
// mkappdata --help explains every option.
#include "app/core/error_texts.h"
#include "app/core/language_pack.h"
#include "board/quandle/waveform_file.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system.h"
#include "tools/cli/cli.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace toolcli;

namespace {

// The usage lines, the help text and the three options handed to Parse; --wave-table takes no
// value, so its OUT comes from the operands like the others.
const Tool kMkappdata{
    "mkappdata",
    "mkappdata --errors TABLE OUT\n"
    "       mkappdata --pack TEXT OUT [PICTURE]...\n"
    "       mkappdata --wave-table OUT",
    "Writes a data file of the main program's folder, whole or not at all:\n"
    "  --errors: the error texts (INFODES.edl) from TABLE, lines \"code | text | details\" (UTF-8;\n"
    "    '#' starts a comment line; details may be empty; each code once);\n"
    "  --pack: the language pack (Talqua.pack), scrambled, from the pack text TEXT and the pictures it names;\n"
    "  --wave-table: the program's own head waveform table of 51,712 bytes with its check, which wavefile\n"
    "    enciphers into the head waveform file.",
    {
        {"errors", "TABLE", "write the error texts of TABLE to OUT"},
        {"pack", "TEXT", "write the language pack of TEXT and the PICTURE files to OUT"},
        {"wave-table", nullptr, "write the head waveform table to OUT"},
    }};

// 16 << 20 is 16,777,216 bytes, the limit handed to ReadWholeFile for every source: the table, the
// pack text and each picture.
constexpr size_t kSourceMaxBytes = 16u << 20;

// Strips spaces, tabs and carriage returns at both ends, so CRLF tables parse like LF ones; an
// all-blank line gives an empty string. Example: "  7 | Jam |\r" gives "7 | Jam |".
std::string Trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Stops at the first bad line with error naming it, leaving the entries read before it in entries.
// Line numbers count every line, including comments and blank ones, so they match the table in an
// editor.
bool ParseErrorTable(const std::string& text, std::vector<ErrorTextEntry>& entries, std::string& error)
{
    std::set<uint32_t> seen;
    size_t start = 0;
    // The loop ends once start passes the text's end, so a trailing newline adds no empty last
    // line.
    for (int lineNo = 1; start < text.size(); ++lineNo) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t bar1 = line.find('|');
        // With no first bar there is no second either; both stay npos and the line is refused
        // below.
        const size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        long long code = 0;
        // The code must be a number in 0..0xFFFFFFFF as ParseNumber reads it, so "x | a | b" or a
        // line with one bar fails here.
        if (bar2 == std::string::npos || !ParseNumber(Trimmed(line.substr(0, bar1)), 0, 0xFFFFFFFFLL, code)) {
            error = "line " + std::to_string(lineNo) + ": not \"code | text | details\"";
            return false;
        }
        // The text lies between the first two bars; everything after the second, further bars
        // included, becomes the details, which may be empty.
        ErrorTextEntry e{uint32_t(code), Trimmed(line.substr(bar1 + 1, bar2 - bar1 - 1)),
                         Trimmed(line.substr(bar2 + 1))};
        if (e.text.empty()) {
            error = "line " + std::to_string(lineNo) + ": no text";
            return false;
        }
        // The set keeps every code taken so far; a second line with the same code fails even when
        // its text differs.
        if (!seen.insert(e.code).second) {
            error = "line " + std::to_string(lineNo) + ": code " + std::to_string(code) + " listed twice";
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool ReadSource(const std::string& path, std::vector<uint8_t>& bytes)
{
    if (ReadWholeFile(path, kSourceMaxBytes, bytes) == ReadResult::Ok) return true;
    std::fprintf(stderr, "mkappdata: cannot read %s\n", path.c_str());
    return false;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program's own waveform: on every channel one trapezoid pulse a drop (rise, hold, fall), wider for more
// gray levels, from a base voltage of 20 V.
std::unique_ptr<quandle::tag_WAVE_TABLE> OwnWaveTable()
{
    auto t = std::make_unique<quandle::tag_WAVE_TABLE>();
    // Zeroing the whole table leaves every phase but the first and every field not set below at
    // zero.
    std::memset(t.get(), 0, sizeof *t);
    // Three segments for g 0..2, with mode parameters 1, 2 and 3.
    for (int g = 0; g < 3; ++g) {
        quandle::tag_WAVE_SEGMENT& seg = t->Segment[g];
        seg.dwModeParam = uint32_t(g + 1);
        seg.dwTimingWord = 0;
        for (quandle::tag_WAVE_ENTRY& wave : seg.Wave) {
            wave.fBaseVoltage = 20.0f;
            quandle::tag_WAVE_PHASE& pulse = wave.Phase[0];
            pulse.dwChannelMask = 0xFF;
            // Rise 1, hold 3 + g, fall 1, so the pulse widens from 3 to 4 to 5 units of hold
            // across the segments; the levels go up to 1, stay and return to 0.
            const float durations[3] = {1.0f, 3.0f + float(g), 1.0f};
            const float levels[3] = {1.0f, 1.0f, 0.0f};
            for (int s = 0; s < 3; ++s) {
                pulse.fDuration[s] = durations[s];
                pulse.fLevel[s] = levels[s];
            }
        }
    }
    // The check is set last, after every field it covers is filled in.
    quandle::SetWaveTableSum(*t);
    return t;
}

int WriteErrors(const std::string& table, const std::string& out)
{
    std::string text;
    if (ReadWholeFile(table, kSourceMaxBytes, text) != ReadResult::Ok) {
        std::fprintf(stderr, "mkappdata: cannot read %s\n", table.c_str());
        return kExitFailed;
    }
    std::vector<ErrorTextEntry> entries;
    std::string error;
    if (!ParseErrorTable(text, entries, error)) {
        std::fprintf(stderr, "mkappdata: %s: %s\n", table.c_str(), error.c_str());
        return kExitFailed;
    }
    if (!WriteErrorTextFile(out, entries)) {
        std::fprintf(stderr, "mkappdata: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
    std::printf("mkappdata: wrote %s: %zu error texts\n", out.c_str(), entries.size());
    return kExitOk;
}

int WritePack(const std::string& textPath, const std::string& out, const std::vector<std::string>& pictures)
{
    // The pack text goes first and the pictures follow in command-line order, each under its bare
    // file name.
    std::vector<LanguagePackFile> files(1);
    files[0].name = BaseName(textPath);
    if (!ReadSource(textPath, files[0].bytes)) return kExitFailed;
    for (const std::string& picture : pictures) {
        files.push_back({BaseName(picture), {}});
        if (!ReadSource(picture, files.back().bytes)) return kExitFailed;
    }
    // What the program will read back: a pack that does not decode or parse is not written.
    std::vector<LanguagePackFile> check;
    // Encoding and decoding in memory before anything is written: a container that does not decode
    // stops the tool with OUT untouched, the case the message puts down to pictures sharing a bare
    // name.
    const std::vector<uint8_t> container = EncodeLanguagePack(files);
    if (!DecodeLanguagePack(container.data(), container.size(), check)) {
        std::fprintf(stderr, "mkappdata: the pictures need distinct bare file names\n");
        return kExitFailed;
    }
    if (!WriteLanguagePack(out, files)) {
        std::fprintf(stderr, "mkappdata: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
    // The written pack is read back as the program reads it; when it does not parse, the file just
    // written is removed so no unusable pack is left at OUT.
    if (!ReadLanguagePack(out)) {
        std::fprintf(stderr, "mkappdata: %s does not parse as a resource pack\n", textPath.c_str());
        static_cast<void>(std::remove(out.c_str()));
        return kExitFailed;
    }
    std::printf("mkappdata: wrote %s: pack text and %zu pictures\n", out.c_str(), pictures.size());
    return kExitOk;
}

int WriteWaveTable(const std::string& out)
{
    const auto table = OwnWaveTable();
    if (!WriteFileAtomic(out, table.get(), sizeof *table)) {
        std::fprintf(stderr, "mkappdata: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
    std::printf("mkappdata: wrote %s: head waveform table of %zu bytes\n", out.c_str(), sizeof *table);
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments options;
    switch (Parse(kMkappdata, argc, argv, options, std::cout, std::cerr)) {
    case Outcome::Help:
        return kExitOk;
    case Outcome::Refused:
        return kExitUsage;
    case Outcome::Run:
        break;
    }
    // Each option counts as 0 or 1, so naming none or two modes is refused.
    const int modes = int(options.Has("errors")) + int(options.Has("pack")) + int(options.Has("wave-table"));
    if (modes != 1) return Refuse(kMkappdata, std::cerr, "choose one of --errors, --pack and --wave-table");
    const std::vector<std::string>& args = options.operands;
    if (args.empty()) return Refuse(kMkappdata, std::cerr, "no OUT named");
    // Only --pack takes more operands: everything after OUT is a picture.
    if (options.Has("pack"))
        return WritePack(options.Get("pack"), args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    // --errors and --wave-table take exactly one operand, OUT.
    if (args.size() > 1) return Refuse(kMkappdata, std::cerr, "one OUT only, not also " + args[1]);
    if (options.Has("errors")) return WriteErrors(options.Get("errors"), args[0]);
    // Reached only when --wave-table is the one mode given.
    return WriteWaveTable(args[0]);
}
