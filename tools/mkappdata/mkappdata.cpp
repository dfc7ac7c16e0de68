// mkappdata: writes data files of the main program's folder from their sources in the tree.
//
//   mkappdata --errors TABLE OUT             the error texts from a text table
//   mkappdata --pack TEXT OUT [PICTURE]...   the language pack from its pack text and pictures
//   mkappdata --wave-table OUT               the program's own head waveform table (for wavefile)
//   mkappdata --medium TEXT FOLDER           the print modes and layer layouts of a media folder
//
// mkappdata --help explains every option.
#include "app/core/default_print_mode.h"
#include "app/formats/error_texts.h"
#include "app/formats/language_pack.h"
#include "app/formats/layout_man.h"
#include "app/formats/prt_mode_man.h"
#include "board/quandle/waveform_file.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system.h"
#include "tools/cli/cli.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace toolcli;

namespace {

const Tool kMkappdata{
    "mkappdata",
    "mkappdata --errors TABLE OUT\n"
    "       mkappdata --pack TEXT OUT [PICTURE]...\n"
    "       mkappdata --wave-table OUT\n"
    "       mkappdata --medium TEXT FOLDER",
    "Writes a data file of the main program's folder, whole or not at all:\n"
    "  --errors: the error texts (INFODES.edl) from TABLE, lines \"code | text | details\" (UTF-8;\n"
    "    '#' starts a comment line; details may be empty; each code once);\n"
    "  --pack: the language pack (Talqua.pack), scrambled, from the pack text TEXT and the pictures it names;\n"
    "  --wave-table: the program's own head waveform table of 51,712 bytes with its check, which wavefile\n"
    "    enciphers into the head waveform file;\n"
    "  --medium: the print modes (.pmc) and layer layouts (.lay) of TEXT into the media folder FOLDER (made when\n"
    "    missing), lines \"mode NAME | PASSES\" and \"layout NAME | WORD...\" ('#' starts a comment line).",
    {
        {"errors", "TABLE", "write the error texts of TABLE to OUT"},
        {"pack", "TEXT", "write the language pack of TEXT and the PICTURE files to OUT"},
        {"wave-table", nullptr, "write the head waveform table to OUT"},
        {"medium", "TEXT", "write the print modes and layer layouts of TEXT into FOLDER"},
    }};

constexpr size_t kSourceMaxBytes = 16u << 20;

std::string Trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The lines of a source table with their numbers, trimmed; empty lines and '#' comment lines left out.
std::vector<std::pair<int, std::string>> TableLines(const std::string& text)
{
    std::vector<std::pair<int, std::string>> lines;
    size_t start = 0;
    for (int lineNo = 1; start < text.size(); ++lineNo) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line[0] != '#') lines.emplace_back(lineNo, std::move(line));
    }
    return lines;
}

bool ParseErrorTable(const std::string& text, std::vector<ErrorTextEntry>& entries, std::string& error)
{
    std::set<uint32_t> seen;
    for (const auto& [lineNo, line] : TableLines(text)) {
        const size_t bar1 = line.find('|');
        const size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        long long code = 0;
        if (bar2 == std::string::npos || !ParseNumber(Trimmed(line.substr(0, bar1)), 0, 0xFFFFFFFFLL, code)) {
            error = "line " + std::to_string(lineNo) + ": not \"code | text | details\"";
            return false;
        }
        ErrorTextEntry e{uint32_t(code), Trimmed(line.substr(bar1 + 1, bar2 - bar1 - 1)),
                         Trimmed(line.substr(bar2 + 1))};
        if (e.text.empty()) {
            error = "line " + std::to_string(lineNo) + ": no text";
            return false;
        }
        if (!seen.insert(e.code).second) {
            error = "line " + std::to_string(lineNo) + ": code " + std::to_string(code) + " listed twice";
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool ReadText(const std::string& path, std::string& text)
{
    if (ReadWholeFile(path, kSourceMaxBytes, text) == ReadResult::Ok) return true;
    std::fprintf(stderr, "mkappdata: cannot read %s\n", path.c_str());
    return false;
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
    std::memset(t.get(), 0, sizeof *t);
    for (int g = 0; g < 3; ++g) {
        quandle::tag_WAVE_SEGMENT& seg = t->Segment[g];
        seg.dwModeParam = uint32_t(g + 1);
        seg.dwTimingWord = 0;
        for (quandle::tag_WAVE_ENTRY& wave : seg.Wave) {
            wave.fBaseVoltage = 20.0f;
            quandle::tag_WAVE_PHASE& pulse = wave.Phase[0];
            pulse.dwChannelMask = 0xFF;
            const float durations[3] = {1.0f, 3.0f + float(g), 1.0f};
            const float levels[3] = {1.0f, 1.0f, 0.0f};
            for (int s = 0; s < 3; ++s) {
                pulse.fDuration[s] = durations[s];
                pulse.fLevel[s] = levels[s];
            }
        }
    }
    quandle::SetWaveTableSum(*t);
    return t;
}

int WriteErrors(const std::string& table, const std::string& out)
{
    std::string text;
    if (!ReadText(table, text)) return kExitFailed;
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
    std::vector<LanguagePackFile> files(1);
    files[0].name = BaseName(textPath);
    if (!ReadSource(textPath, files[0].bytes)) return kExitFailed;
    for (const std::string& picture : pictures) {
        files.push_back({BaseName(picture), {}});
        if (!ReadSource(picture, files.back().bytes)) return kExitFailed;
    }
    // What the program will read back: a pack that does not decode or parse is not written.
    std::vector<LanguagePackFile> check;
    const std::vector<uint8_t> container = EncodeLanguagePack(files);
    if (!DecodeLanguagePack(container.data(), container.size(), check)) {
        std::fprintf(stderr, "mkappdata: the pictures need distinct bare file names\n");
        return kExitFailed;
    }
    if (!WriteLanguagePack(out, files)) {
        std::fprintf(stderr, "mkappdata: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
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

// A shipped print mode: the built-in one at full density (no thinning), with high resolution off (the pass count is
// the file's lines to a line of the heads, not twice that) and the given fixed pass count. Complete, as the print
// mode editor saves one: each of the editor's fields holds a value it offers (the feeds' Y speed the first of its
// list), so that a shipped mode can be copied and changed there.
tag_PRTMODE_PARAM ShippedMode(uint32_t passes)
{
    tag_PRTMODE_PARAM m;
    InitDefaultPrintMode(m);
    std::memset(m.szName, 0, sizeof m.szName);
    m.nYSpeedIndex = 1;
    m.nFixedPass = passes;
    m.bHighRes = 0;
    m.fDensityFactor = 1.0f;
    return m;
}

// One line of the media folder's text into its file; names (case aside) are remembered in written.
bool WriteMediumLine(const std::string& line, CPrtModeMan& modes, CPrtLayoutMan& layouts,
                     std::set<std::string>& written, std::string& error)
{
    const size_t space = line.find_first_of(" \t");
    const size_t bar = line.find('|');
    if (space == std::string::npos || bar == std::string::npos || bar < space) {
        error = "not \"mode NAME | PASSES\" or \"layout NAME | WORD...\"";
        return false;
    }
    const std::string kind = line.substr(0, space);
    const std::string name = Trimmed(line.substr(space, bar - space));
    std::istringstream values(line.substr(bar + 1));
    std::vector<long long> numbers;
    for (std::string word; values >> word;) {
        long long n = 0;
        if (!ParseNumber(word, 0, 0xFFFF, n)) {
            error = "\"" + word + "\" is not a number";
            return false;
        }
        numbers.push_back(n);
    }
    std::string key = kind + "/" + name;
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!written.insert(key).second) {
        error = "\"" + name + "\" listed twice";
        return false;
    }
    if (kind == "mode") {
        if (numbers.size() != 1 || numbers[0] > 24) {
            error = "a print mode takes one pass count, 0..24";
            return false;
        }
        if (name.size() > CPrtModeMan::kMaxName || !CPrtModeMan::IsNameAllowed(name.c_str())) {
            error = "\"" + name + "\" cannot name a print mode";
            return false;
        }
        tag_PRTMODE_PARAM mode = ShippedMode(uint32_t(numbers[0]));
        std::memcpy(mode.szName, name.c_str(), name.size());
        if (!modes.Write(&mode)) {
            error = "cannot write the print mode \"" + name + "\"";
            return false;
        }
        return true;
    }
    if (kind == "layout") {
        if (numbers.size() < kMinLayers || numbers.size() > kMaxLayers) {
            error = "a layer layout takes 1..8 layer words";
            return false;
        }
        tag_LAYER_DATA data{};
        data.nLayerCount = uint32_t(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i)
            data.dwLayer[i] = uint32_t(numbers[i]);
        if (!CPrtLayoutMan::IsLayoutName(name)) {
            error = "\"" + name + "\" cannot name a layer layout";
            return false;
        }
        if (!layouts.SaveLayout(data, name.c_str())) {
            error = "cannot write the layer layout \"" + name + "\"";
            return false;
        }
        return true;
    }
    error = "\"" + kind + "\" is neither mode nor layout";
    return false;
}

// The shipped files only: the folder's other files are the operator's own; a name listed here is written again
// whole.
int WriteMedium(const std::string& textPath, const std::string& folder)
{
    std::string text;
    if (!ReadText(textPath, text)) return kExitFailed;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    CPrtModeMan modes;
    CPrtLayoutMan layouts;
    // Only the folder is taken: what the scans find is not needed to write the listed files.
    (void)modes.Load(folder.c_str());
    (void)layouts.Load(folder.c_str());
    std::set<std::string> written;
    for (const auto& [lineNo, line] : TableLines(text)) {
        std::string error;
        if (!WriteMediumLine(line, modes, layouts, written, error)) {
            std::fprintf(stderr, "mkappdata: %s: line %d: %s\n", textPath.c_str(), lineNo, error.c_str());
            return kExitFailed;
        }
    }
    std::printf("mkappdata: wrote %zu print modes and layer layouts into %s\n", written.size(), folder.c_str());
    return kExitOk;
}

int MakeData(const Arguments& options)
{
    const int modes = int(options.Has("errors")) + int(options.Has("pack")) + int(options.Has("wave-table")) +
                      int(options.Has("medium"));
    if (modes != 1) return Refuse(kMkappdata, std::cerr, "choose one of --errors, --pack, --wave-table and --medium");
    const std::vector<std::string>& args = options.operands;
    if (args.empty()) return Refuse(kMkappdata, std::cerr, "no OUT named");
    if (options.Has("pack"))
        return WritePack(options.Get("pack"), args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    if (args.size() > 1) return Refuse(kMkappdata, std::cerr, "one OUT only, not also " + args[1]);
    if (options.Has("errors")) return WriteErrors(options.Get("errors"), args[0]);
    if (options.Has("medium")) return WriteMedium(options.Get("medium"), args[0]);
    return WriteWaveTable(args[0]);
}

} // namespace

int main(int argc, char** argv)
{
    return Run(kMkappdata, argc, argv, MakeData);
}
