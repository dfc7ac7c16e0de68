// The data files the build writes into the program folder, read as the program reads them.
#include "app/core/head_waveform.h"
#include "app/core/print_road.h"
#include "app/core/velkor_app.h"
#include "app/formats/error_texts.h"
#include "app/formats/ink_table.h"
#include "app/formats/language_pack.h"

#include "board/quandle/waveform_file.h"
#include "common/print_param.h"
#include "jobdriver/results.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/system.h"
#include "platform/ui/resource.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>

TEST(ProgramData, TheInkTableNamesTheInksOfTheShippedMachines)
{
    tag_InkIdEntry table[kInkIdEntries] = {};
    ReadInkIdTable(JoinPath(GetProgramFolder(), kInkIdTableFile).c_str(), table);
    const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "LightCyan", "LightMagenta", "LightBlack", "White"};
    for (int i = 0; i < kInkIdEntries; ++i) {
        EXPECT_EQ(table[i].bUsed, i < 8 ? 1u : 0u) << i;
        if (i < 8) {
            EXPECT_STREQ(table[i].szName, names[i]);
            EXPECT_EQ(table[i].dwValue, uint32_t(i));
        }
    }
    EXPECT_EQ(table[0].dwColour, 0xFFFF00u); // cyan in 0x00BBGGRR
}

namespace {

namespace fs = std::filesystem;

// The program's sources under app/ (not its tests, fuzzers, benchmarks or test kits), each file's text.
std::map<std::string, std::string> ProgramSources()
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(VELKOR_SOURCE_DIR) / "app")) {
        const std::string path = e.path().string();
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        if (path.find("_test") != std::string::npos || path.find("_fuzz") != std::string::npos ||
            path.find("/bench/") != std::string::npos || path.find("/testing/") != std::string::npos ||
            path.find("/art/") != std::string::npos)
            continue;
        std::string text;
        if (ReadWholeFile(path, 1 << 22, text) == ReadResult::Ok) files[path] = text;
    }
    return files;
}

// Every "name = 123" of one text: the values each name is given there. Read by hand rather than by a regular
// expression a name, which would read all the sources once for every name asked about.
std::map<std::string, std::set<UINT>> Definitions(const std::string& text)
{
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::map<std::string, std::set<UINT>> found;
    for (size_t at = 0; at < text.size();) {
        if (!word(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && word(text[end]))
            ++end;
        size_t i = end;
        while (i < text.size() && space(text[i]))
            ++i;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && space(text[i]))
                ++i;
            size_t digits = i;
            while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
                ++digits;
            if (digits > i && (digits == text.size() || !word(text[digits])))
                found[text.substr(at, end - at)].insert(UINT(std::stoul(text.substr(i, digits - i))));
        }
        at = end;
    }
    return found;
}

// The value of a named constant ("kName = 123"): its definition in the file that uses it, else the one value all
// the sources give it. Nothing when it has none or several.
std::optional<UINT> ConstantValue(const std::map<std::string, std::string>& sources, const std::string& file,
                                  const std::string& name)
{
    static std::map<std::string, std::map<std::string, std::set<UINT>>> definitions; // by file, read once
    std::set<UINT> values;
    for (const auto& [path, text] : sources) {
        auto read = definitions.find(path);
        if (read == definitions.end()) read = definitions.emplace(path, Definitions(text)).first;
        const auto given = read->second.find(name);
        if (given == read->second.end()) continue;
        if (path == file && given->second.size() == 1) return *given->second.begin();
        values.insert(given->second.begin(), given->second.end());
    }
    if (values.size() == 1) return *values.begin();
    return std::nullopt;
}

// The codes of one argument: a number, a named constant, or a choice between such; nothing for a code computed at
// run time.
std::optional<std::vector<UINT>> ArgumentCodes(const std::map<std::string, std::string>& sources,
                                               const std::string& file, const std::string& argument)
{
    static const std::regex number("^\\s*([0-9]+)\\s*$");
    static const std::regex name("^\\s*(?:[A-Za-z_][A-Za-z0-9_]*::)*(k[A-Z][A-Za-z0-9_]*)\\s*$");
    std::vector<UINT> codes;
    std::vector<std::string> parts;
    const size_t ask = argument.find('?');
    const size_t colon = argument.find(':', ask == std::string::npos ? 0 : ask);
    if (ask != std::string::npos && colon != std::string::npos && argument.find("::", ask) != colon) {
        parts = {argument.substr(ask + 1, colon - ask - 1), argument.substr(colon + 1)};
    } else {
        parts = {argument};
    }
    for (const std::string& part : parts) {
        std::smatch m;
        if (std::regex_match(part, m, number)) {
            codes.push_back(UINT(std::stoul(m[1].str())));
        } else if (std::regex_match(part, m, name)) {
            const std::optional<UINT> value = ConstantValue(sources, file, m[1].str());
            if (!value) return std::nullopt;
            codes.push_back(*value);
        } else {
            return std::nullopt;
        }
    }
    return codes;
}

// The codes of the driver's results as the caller sees them.
template <class Name> std::vector<int> CallerCodes(std::initializer_list<Name> names, int value = 0)
{
    std::vector<int> codes;
    for (const Name n : names)
        codes.push_back(KeCallerCode(n, value));
    return codes;
}

} // namespace

// Every code the program hands the message line for a text of the error texts: the calls that show a code without a
// text of their own are read from the program's sources, so that a new code cannot go without its text. A code
// computed at run time is listed here by the expression that computes it, with the codes it can take; a new such
// expression fails until it is listed.
TEST(ProgramData, TheErrorTextsCoverEveryCodeTheProgramShows)
{
    CErrorTextMan man;
    ASSERT_TRUE(man.Load(JoinPath(GetProgramFolder(), kErrorTextFile).c_str()));
    std::map<std::string, std::vector<UINT>> computed;
    {
        std::vector<UINT> start; // the job start: minus the driver's result
        for (const int c : CallerCodes({KeJobStartResult::NoTask, KeJobStartResult::JobRunning,
                                        KeJobStartResult::NotInitialised, KeJobStartResult::HeightUnsafe,
                                        KeJobStartResult::NoDataDeclined, KeJobStartResult::StartPassBeyondEnd,
                                        KeJobStartResult::GrayModeRefused, KeJobStartResult::ThreadNotStarted}))
            start.push_back(UINT(-c));
        for (const int m : CallerCodes({KeMotionStartResult::PassCount, KeMotionStartResult::WiderThanMedia,
                                        KeMotionStartResult::BeyondTravel, KeMotionStartResult::StartBeforeZero,
                                        KeMotionStartResult::LongerThanTable, KeMotionStartResult::SpeedAboveLimit,
                                        KeMotionStartResult::MarginShorterThanRamp}))
            start.push_back(UINT(-KeCallerCode(KeJobStartResult::PassMotionStart, m)));
        // The pass processor's start: busy (0), the file does not open (-1), not readable backwards (-3).
        for (const int p : {0, -1, -3})
            start.push_back(UINT(-KeCallerCode(KeJobStartResult::PassProcessorStart, p)));
        computed["UINT(-r)"] = start;
        std::vector<UINT> failed; // a failed job: 300 minus the print thread's end
        for (const int c :
             CallerCodes({KePrintResult::Done, KePrintResult::CleanBeforeJobFailed, KePrintResult::HomeBeforeFirstPass,
                          KePrintResult::PassRefused, KePrintResult::PassNoBuffer, KePrintResult::PreviousPassNotDone,
                          KePrintResult::CleaningFailed, KePrintResult::YStepFailed, KePrintResult::PassNotSent,
                          KePrintResult::PrintMoveFailed}))
            failed.push_back(UINT(int(road_code::kDriverFailure) - c));
        computed["UINT(code)"] = failed;
    }
    // The feed warning the driver sends (number 1); the media measurement (60 - r: no edge, part of the edges,
    // capping, height); the system reset's homing (120 - r, r = -1..-19); the parameter backup and restore.
    computed["road_code::kFeedWarning + UINT(v)"] = {351};
    computed["static_cast<UINT>(static_cast<int>(kMeasureErrorBase) - r)"] = {62, 63, 66, 67};
    std::vector<UINT> homing;
    for (UINT c = 121; c <= 139; ++c)
        homing.push_back(c);
    computed["UINT(int(kResetFailedBase) - r)"] = homing;
    computed["message"] = {401, 402, 403};

    const std::map<std::string, std::string> sources = ProgramSources();
    ASSERT_FALSE(sources.empty());
    static const std::regex call("(?:ReportError|LogMessage|m_report)\\(\\s*[^,()]+,\\s*([^,]+?),\\s*nullptr\\s*\\)");
    std::set<UINT> shown;
    for (const auto& [path, text] : sources)
        for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
            const std::string argument = (*m)[1].str();
            if (argument == "code" && path.find("velkor_dlg.cpp") != std::string::npos) continue; // the forwarder
            if (const std::optional<std::vector<UINT>> codes = ArgumentCodes(sources, path, argument)) {
                shown.insert(codes->begin(), codes->end());
                continue;
            }
            const auto listed = computed.find(argument);
            ASSERT_NE(listed, computed.end())
                << path << ": the code " << argument << " is computed: list the codes it can take in this test";
            shown.insert(listed->second.begin(), listed->second.end());
        }
    // The start-up check list shows the printer's initialisation codes by their texts too: the head voltage, the
    // board's (110 - r), the waveform file and gray mode, the lifter, the homing (120 - r), the roll's two axes.
    for (const UINT code : {5u, 111u, 112u, 113u, 114u, 116u, 117u, 118u, 119u, 1190u, 1191u, 93u, 1121u})
        shown.insert(code);
    shown.insert(homing.begin(), homing.end());
    EXPECT_GT(shown.size(), 60u) << "the sources were read";
    for (const UINT code : shown) {
        CString text, details;
        EXPECT_TRUE(man.GetErrorText(code, text, details)) << "no text for the code " << code;
        EXPECT_FALSE(text.IsEmpty()) << code;
    }
}

// Every string a message box of the program shows by its id has its text in the shipped language pack: the ids are
// read from the calls in the program's sources. The calls that hand on an id they were given are the forwarders.
TEST(ProgramData, TheLanguagePackHoldsEveryMessageBoxText)
{
    const std::shared_ptr<CResourcePack> pack = ReadLanguagePack(JoinPath(GetProgramFolder(), kLanguagePackFile));
    ASSERT_TRUE(pack);
    // The message box functions themselves, and the driver's request to show a string of its own (the pack's
    // driver texts are checked where the driver's requests are).
    const std::set<std::string> forwarders = {"textId", "UINT textId", "UINT(stringId)"};
    // The notices of two system menu items that the menu removes before it shows: no control sends their commands,
    // and the program has no text of its own for them.
    const std::set<UINT> unreachable = {51755, 51756};
    const std::map<std::string, std::string> sources = ProgramSources();
    static const std::regex calls[] = {
        std::regex("ShowMsgBoxID\\(\\s*[^,()]+,\\s*([^,;]+?),\\s*(?:MB_|UINT type|type\\))"),
        std::regex("AskMsgBoxID\\(\\s*([^,;]+?),\\s*(?:MB_|UINT type|type\\))"),
        std::regex("ShowRecordNotSaved\\(\\s*[^,()]+,\\s*([^,;]+?),"),
    };
    size_t ids = 0;
    for (const std::regex& call : calls)
        for (const auto& [path, text] : sources)
            for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
                const std::string argument = (*m)[1].str();
                if (forwarders.count(argument)) continue;
                const std::optional<std::vector<UINT>> found = ArgumentCodes(sources, path, argument);
                ASSERT_TRUE(found.has_value()) << path << ": the message box's string " << argument << " is not read";
                for (const UINT id : *found) {
                    if (unreachable.count(id)) continue;
                    ++ids;
                    const std::string* shown = pack->FindString(id);
                    EXPECT_TRUE(shown && !shown->empty())
                        << path << ": no text for the string " << id << " (" << argument << ")";
                }
            }
    EXPECT_GT(ids, 30u) << "the sources were read";
}

TEST(ProgramData, TheLanguagePackHoldsTheStartUpTextsAndTheUnknownErrorText)
{
    const std::shared_ptr<CResourcePack> pack = ReadLanguagePack(JoinPath(GetProgramFolder(), kLanguagePackFile));
    ASSERT_TRUE(pack);
    for (const UINT id : {51459u, 51602u, 51603u, 51604u, 51607u, 51611u, 51670u, 51748u, 51814u}) {
        const std::string* text = pack->FindString(id);
        ASSERT_TRUE(text) << id;
        EXPECT_FALSE(text->empty()) << id;
    }
    // What windows load from the program's own pack by name stays out of this one, so that no lookup depends on
    // the order of the chain. Bitmap 205 is in both: here the run-information panel's strip of 16 x 16 icons,
    // which the panel takes from this pack by name; the program's own pack holds the digit strip.
    EXPECT_FALSE(pack->FindMenu(142));
    EXPECT_FALSE(pack->HasBitmap(153));
    CBitmap runInfo;
    ASSERT_TRUE(runInfo.Attach(pack->LoadBitmap(205)));
    const CSize strip = runInfo.GetBitmapDimension();
    EXPECT_EQ(strip.cy, 16);
    EXPECT_EQ(strip.cx % 16, 0);
    // An unlisted code through the shipped pack and texts, as the program shows it.
    CResourceChain::Get().Clear();
    ASSERT_TRUE(UseLanguagePack(GetProgramFolder()));
    CErrorTextMan man;
    ASSERT_TRUE(man.Load(JoinPath(GetProgramFolder(), kErrorTextFile).c_str()));
    CString text, details;
    EXPECT_FALSE(man.GetErrorText(4242, text, details));
    EXPECT_EQ(text.str(), "未知错误（代码 4242）");
    CResourceChain::Get().Clear();
}

TEST(ProgramData, TheHeadWaveformFileLoadsWithTheFoldersKey)
{
    const std::string folder = GetProgramFolder();
    auto param = std::make_unique<tag_PRINT_PARAM>();
    ASSERT_TRUE(LoadHeadWaveformFile(JoinPath(folder, kHeadWaveformFile), folder, *param));
    quandle::tag_WAVE_TABLE table;
    std::memcpy(&table, reinterpret_cast<const uint8_t*>(param.get()) + 76484, sizeof table);
    EXPECT_TRUE(quandle::WaveTableSumOk(table));
    EXPECT_GE(table.Segment[0].Wave[0].fBaseVoltage, 1.0f) << "a waveform the head drivers take";
}
