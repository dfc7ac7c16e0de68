// Life cycle, identity, EEPROM, usage counters, inputs and the trace file against the simulated board.
#include "board/brindle/api_table.h"
#include "board/brindle/brindle.h"
#include "board/brindle/testing/test_fixture.h"
#include "board/brindle/trace.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <type_traits>

namespace {

// Binary mode keeps the CR LF line ends intact, which ParseTrace checks.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(BrindleSim, DeviceIsLoadedOnlyForTheSupportedVersionWindow)
{
    struct Case
    {
        uint32_t version;
        int expected;
    } cases[] = {{0x20100000, 0}, {0x20170101, 0}, {0x21000000, 0}, {0x21000001, -2}, {0x200FFFFF, -2}};
    for (const auto& c : cases) {
        board->SetRegister(15, c.version);
        EXPECT_EQ(SYS_DevIsLoaded(), c.expected) << std::hex << c.version;
    }
    EXPECT_EQ(SYS_UsbComIsOk(), 1);
    board->Unplug();
    // Once unplugged, the connection check answers first, so the result is -1 whatever register 15
    // holds.
    EXPECT_EQ(SYS_DevIsLoaded(), -1);
    EXPECT_EQ(SYS_UsbComIsOk(), 0);
}

TEST_F(BrindleSim, InitialisedMarkerLivesInRegister14)
{
    EXPECT_EQ(SYS_QueryInitedResult(), 0);
    ASSERT_EQ(SYS_SetInitedFlag(1), 1);
    // Querying compares register 14 with exactly this marker, so any other value reads as not
    // initialised.
    EXPECT_EQ(board->Register(14), 0xA516u);
    EXPECT_EQ(SYS_QueryInitedResult(), 1);
    ASSERT_EQ(SYS_SetInitedFlag(0), 1);
    EXPECT_EQ(board->Register(14), 0u);
    EXPECT_EQ(SYS_QueryInitedResult(), 0);
}

TEST_F(BrindleSim, UsbVersionPacksBytesZeroFiveSixSeven)
{
    // Byte 0 of the simulated version reply fills the top byte and bytes 5, 6 and 7 fill the lower
    // three; a failed request gives 0 rather than a partly packed value.
    EXPECT_EQ(SYS_QueryUsbVersion(), 0xB0010203u);
    board->InjectFault(0xB0, 6, SimFault::Fail);
    EXPECT_EQ(SYS_QueryUsbVersion(), 0u);
}

TEST_F(BrindleSim, DeviceCloseEndsTheLink)
{
    EXPECT_EQ(SYS_DestoryDevice(), 1);
    EXPECT_EQ(SYS_UsbComIsOk(), 0);
    // After close, a register read gives all ones, the same value SYS_GetUsageInfo treats as
    // unreadable.
    EXPECT_EQ(FPGARead(15), 0xFFFFFFFFu);
}

TEST_F(BrindleSim, FpgaLoadReachesTheBoardLibrary)
{
    const std::string path = JoinPath(folder, "image.bit");
    std::vector<uint8_t> image(300);
    // The pattern i*13+1 changes from byte to byte, so a shifted or dropped byte in the loaded
    // image shows up as a mismatch.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 13 + 1);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    ASSERT_EQ(SYS_LoadFPGA(path.c_str(), 0), 1);
    const auto loaded = board->FpgaImage();
    // The board may hold more than the file (at least as many bytes), so only the file's length is
    // compared.
    ASSERT_GE(loaded.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), loaded.begin()));
    EXPECT_EQ(SYS_LoadFPGA2(nullptr, 0), 0);
}

TEST_F(BrindleSim, EepromRecordGoesInThirtyTwoBytePiecesAndReadsBack)
{
    // 1180 = 36*32 + 28, so the write needs 36 full pieces and one short piece of 28 bytes.
    std::vector<uint8_t> record(1180);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 7 + 3);
    ASSERT_EQ(SYS_EPROM_Write(record.data(), 0, int(record.size())), 1);
    const auto pieces = Requests(0xBA);
    ASSERT_EQ(pieces.size(), 37u); // 36 of 32 bytes and one of 28
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Each piece's request index is its EEPROM address: 0, 32, 64 and so on up to 1152 for the
        // last piece.
        EXPECT_EQ(pieces[i].index, uint16_t(32 * i)) << i;
        EXPECT_EQ(pieces[i].data.size(), 64u);
        const size_t n = i < 36 ? 32 : 28;
        EXPECT_TRUE(std::equal(record.begin() + 32 * i, record.begin() + 32 * i + n, pieces[i].data.begin())) << i;
    }
    EXPECT_EQ(board->Eeprom(0, 0, record.size()), record);

    std::vector<uint8_t> back(record.size());
    int length = int(back.size());
    ASSERT_EQ(SYS_EPROM_Read(back.data(), 0, &length), 1);
    EXPECT_EQ(length, 1180);
    EXPECT_EQ(back, record);
}

TEST_F(BrindleSim, EepromAddressesWrapInSixteenBits)
{
    std::vector<uint8_t> data(64, 0x5A);
    // The second piece is at 0xFFE0 + 32 = 0x10000, which the 16-bit cast turns into address 0.
    ASSERT_EQ(SYS_EPROM_Write(data.data(), 0xFFE0, 64), 1);
    const auto pieces = Requests(0xBA);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].index, 0xFFE0);
    EXPECT_EQ(pieces[1].index, 0x0000);
}

TEST_F(BrindleSim, EepromFailuresEndAtTheFirstFailingPiece)
{
    std::vector<uint8_t> data(100, 1);
    // The write fault hits the first piece, and the call returns 0 without sending the rest.
    board->InjectFault(0xBA, 100, SimFault::Fail);
    EXPECT_EQ(SYS_EPROM_Write(data.data(), 0, 100), 0);
    board->ClearFaults();

    std::vector<uint8_t> back(100, 0xEE);
    int length = 100;
    board->InjectFault(0xB9, 100, SimFault::Fail);
    EXPECT_EQ(SYS_EPROM_Read(back.data(), 0, &length), 0);
    // The read fails on its first piece, so length reports the 0 bytes actually got.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(SYS_EPROM_Write(nullptr, 0, 10), 0);
    EXPECT_EQ(SYS_EPROM_Read(back.data(), 0, nullptr), 0);
}

TEST_F(BrindleSim, UsageCountersFillAllFifteenEvenWhenOneIsUnreadable)
{
    for (uint16_t i = 0; i < 15; ++i)
        board->SetRegister(uint16_t(208 + i), 1000u + i);
    uint32_t counters[15] = {};
    EXPECT_EQ(SYS_GetUsageInfo(counters), 1);
    EXPECT_EQ(counters[14], 1014u);
    // Register 210 is counter index 2: its all-ones value turns the result to 0, yet the loop
    // still fills every later counter, up to counters[14].
    board->SetRegister(210, 0xFFFFFFFF);
    std::memset(counters, 0, sizeof counters);
    EXPECT_EQ(SYS_GetUsageInfo(counters), 0);
    EXPECT_EQ(counters[0], 1000u);
    EXPECT_EQ(counters[2], 0xFFFFFFFFu);
    EXPECT_EQ(counters[14], 1014u);
}

TEST_F(BrindleSim, UsageResetSetsBitsAndWritesNothingAfterAFailedRead)
{
    board->SetRegister(223, 0x10);
    ASSERT_EQ(SYS_ResetUsageCount(0x3), 1);
    // RegModify leaves the bits already set and adds the mask: 0x10 | 0x3 = 0x13.
    EXPECT_EQ(board->Register(223), 0x13u);
    board->ClearLogs();
    board->InjectFault(0xB3, 10, SimFault::Fail);
    EXPECT_EQ(SYS_ResetUsageCount(0x100), 0);
    // The read request fails, so no write follows and the register log stays empty.
    EXPECT_TRUE(board->RegisterWrites().empty());
}

TEST_F(BrindleSim, InputFunctionsReadTheirBits)
{
    struct Case
    {
        const char* name;
        std::function<int()> fn;
        uint32_t inputs, logic;
        int expected;
    } cases[] = {
        {"wipe home", SYS_GetCleanWipeHomeState, 1u << 4, 0, 1},
        {"wipe home off", SYS_GetCleanWipeHomeState, ~(1u << 4), 0, 0},
        {"wipe work", SYS_GetCleanWipeWorkState, 1u << 5, 0, 1},
        {"work ready", SYS_GetWorkReadyState, 1u << 8, 0, 1},
        {"work ready off", SYS_GetWorkReadyState, ~(1u << 8), 0, 0},
        {"cleaner", SYS_GetCleanerState, 1u << 9, 0, 1},
        {"manual purge in place", SYS_GetManualPurgeState, 0xFFFFFFFF, 0, 0x200},
        {"cap bits 9-12", SYS_GetCapState, 0xA00u | 0x1000u, 0, 0xD},
        {"medium", SYS_GetMediumException, 1u << 10, 0, 1},
        {"scrap bits 10-11", SYS_GetScrapState, 1u << 11, 0, 2},
        {"manual y start", SYS_GetManualYStart, 1u << 11, 0, 1},
        {"carriage emergency", SYS_CarEmgIsValid, 0, 1u << 19, 1},
        {"sensor", SYS_GetSensor, 0, 1u << 20, 1},
        {"ink position", SYS_GetInkPosition, 0, 0x2A5u << 22 | 0x3FFFFF, 0x2A5},
    };
    // Both registers are set for every case, so a function that reads the wrong one sees that
    // register's zero, or the other case's value, and fails. Two cases are worth tracing: the cap
    // case gives 0x1A00 >> 9 & 0xF = 0xD, and manual purge returns the masked bit 0x200 itself,
    // not 1.
    for (const auto& c : cases) {
        board->SetRegister(1, c.inputs);
        board->SetRegister(18, c.logic);
        EXPECT_EQ(c.fn(), c.expected) << c.name;
    }
}

TEST_F(BrindleSim, CombinedInputWordMapsEachField)
{
    // inputs: bit 19, bit 17, bits 4-11 = 0xC3, bits 20-25 = 0x2D; logic: bit 12 set, bit 13 clear, bits 19-21 =
    // 0b101, bits 22-31 = 0x3C1.
    const uint32_t inputs = 1u << 19 | 1u << 17 | 0xC3u << 4 | 0x2Du << 20;
    const uint32_t logic = 1u << 12 | 1u << 19 | 1u << 21 | 0x3C1u << 22;
    board->SetRegister(1, inputs);
    board->SetRegister(18, logic);
    // Tracing the logic bits: bit 12 is set, so output bit 2 (its inverse) is 0. Bit 13 is clear,
    // so output bit 3 is 1. Logic bits 21, 20 and 19 give output bits 4, 5 and 6 as 1, 0 and 1.
    const uint32_t expected =
        1u << 1 | 0u << 2 | 1u << 3 | 1u << 4 | 0u << 5 | 1u << 6 | 1u << 7 | 0xC3u << 8 | 0x3C1u << 16 | 0x2Du << 26;
    EXPECT_EQ(SYS_GetInputIO(), expected);
}

TEST_F(BrindleSim, WorkReadyInputIsReadUntilTwoReadsAgree)
{
    int reads = 0;
    // The hook counts reads of register 1: the first two see the ready bit clear and every later
    // read sees it set.
    board->SetReadHook(1, [&reads](CSimBoard&, uint16_t) { return ++reads <= 2 ? 0u : 1u << 8; });
    // assumed 0, then 0: agrees at the first read
    EXPECT_EQ(SYS_GetWorkReadyState(), 0);
    EXPECT_EQ(reads, 1);
    // The third read sees 1, which differs from the assumed 0; the fourth read agrees with it, so
    // the count ends at 4.
    reads = 2; // from now on the input is 1: one read to see it change, one to confirm
    EXPECT_EQ(SYS_GetWorkReadyState(), 1);
    EXPECT_EQ(reads, 4);
}

TEST_F(BrindleSim, OutputEnableAndSecondYLimitModifyTheirRegisters)
{
    board->SetRegister(0, 0x1);
    ASSERT_EQ(SYS_EnableOutput(1), 1);
    // Enabling sets bits 10 and 30 of register 0, and disabling clears only bit 30.
    EXPECT_EQ(board->Register(0), 0x1u | 1u << 10 | 1u << 30);
    ASSERT_EQ(SYS_EnableOutput(0), 1);
    EXPECT_EQ(board->Register(0), 0x1u | 1u << 10); // bit 10 stays
    board->SetRegister(72, 0x3);
    ASSERT_EQ(SYS_EnableY2LimitFun(1), 1);
    EXPECT_EQ(board->Register(72), 0x23u);
    ASSERT_EQ(SYS_EnableY2LimitFun(0), 1);
    EXPECT_EQ(board->Register(72), 0x3u);
    // All ones is a value read like any other, not a failed read.
    board->SetRegister(72, 0xFFFFFFFF);
    // All ones is changed like any other value: clearing bit 5 gives 0xFFFFFFDF.
    ASSERT_EQ(SYS_EnableY2LimitFun(0), 1);
    EXPECT_EQ(board->Register(72), 0xFFFFFFDFu);
    board->SetRegister(223, 0xFFFFFFFF);
    EXPECT_EQ(SYS_ResetUsageCount(0x3), 1);
    board->ClearLogs();
    board->InjectFault(0xB3, 10, SimFault::Fail);
    // With the read failing, the output enable returns 0 and writes nothing.
    EXPECT_EQ(SYS_EnableOutput(1), 0);
    EXPECT_TRUE(board->RegisterWrites().empty());
}

TEST_F(BrindleSim, SmallQueriesAndSetters)
{
    // The fixture's default version register value lies inside the window that SYS_DevIsLoaded
    // accepts.
    EXPECT_EQ(FPGARead(15), 0x20170101u);
    EXPECT_EQ(SYS_GetKeyState(), 0xFFFF);
    EXPECT_EQ(SYS_IsFiberComed(), 0);
    EXPECT_EQ(SYS_SetChannelCnt(8), 1);
    EXPECT_EQ(SYS_IsSuperDeivce(), 1);
    EXPECT_EQ(SYS_EnableUsbCtlMotion(1), 1);
    EXPECT_TRUE(board->MotionByController());
}

// ---- Trace file

// One trace line taken apart: "Y-M-D h:m:s  CODE:c  ->text\r\n".
struct TraceLine
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, code = 0;
    std::string text;
};

// Splits the file at each CR LF. The %n records how far the pattern matched, and it is set only
// when the text through "->" matched. A line that reads all seven numbers but lacks the arrow
// would still return 7, so used > 0 is checked too. Lines that fail either check get code -999999.
std::vector<TraceLine> ParseTrace(const std::string& file)
{
    std::vector<TraceLine> lines;
    size_t at = 0;
    while (at < file.size()) {
        const size_t end = file.find("\r\n", at);
        if (end == std::string::npos) break;
        const std::string line = file.substr(at, end - at);
        TraceLine t;
        int used = 0;
        if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d  CODE:%d  ->%n", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                        &t.second, &t.code, &used) == 7 &&
            used > 0)
            t.text = line.substr(size_t(used));
        else
            t.code = -999999;
        lines.push_back(t);
        at = end + 2;
    }
    // Any bytes left after the last CR LF mean a line without its end.
    EXPECT_EQ(at, file.size()) << "every line ends with CR LF";
    return lines;
}

TEST_F(BrindleSim, TraceAppendsOneTimeStampedLinePerCall)
{
    SYS_ErrorTrace(-7, "head driver 3 did not answer");
    // A null text still writes a full line, with nothing after the arrow.
    SYS_ErrorTrace(2, nullptr);
    const auto lines = ParseTrace(ReadFile(brindle::TraceFilePath()));
    ASSERT_EQ(lines.size(), 2u);
    SYSTEMTIME now{};
    // The trace date is compared with the local clock read here, so the date fields must come from
    // local time.
    GetLocalTime(&now);
    EXPECT_EQ(lines[0].year, now.wYear);
    EXPECT_EQ(lines[0].month, now.wMonth);
    EXPECT_EQ(lines[0].day, now.wDay);
    EXPECT_EQ(lines[0].code, -7);
    EXPECT_EQ(lines[0].text, "head driver 3 did not answer");
    EXPECT_EQ(lines[1].code, 2);
    EXPECT_EQ(lines[1].text, "");
}

// The trace goes to the user's state folder, private, and never into the program folder (read-only once installed).
TEST_F(BrindleSim, TraceLivesInTheUsersStateFolderAndIsPrivate)
{
    const struct
    {
        const char* what;
        const char* stateVar; // XDG_STATE_HOME, relative to the test folder; null: unset
        const char* expected; // relative to the test folder
    } cases[] = {
        {"state folder named", "state", "state/JQX/jqxlogo.txt"},
        {"default under home", nullptr, "home/.local/state/JQX/jqxlogo.txt"},
    };
    const std::string home = JoinPath(folder, "home");
    const char* oldHome = getenv("HOME");
    // HOME is saved and restored at the end so later tests run with the original value.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    for (const auto& c : cases) {
        if (c.stateVar)
            setenv("XDG_STATE_HOME", JoinPath(folder, c.stateVar).c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        const std::string path = JoinPath(folder, c.expected);
        EXPECT_EQ(brindle::TraceFilePath(), path) << c.what;
        SYS_ErrorTrace(5, "where am I");
        struct stat st
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << c.what;
        // The file must be readable and writable by its owner only, and the folder holding it must
        // allow its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        ASSERT_EQ(::stat(std::filesystem::path(path).parent_path().c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
    }
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    // Neither case may leave a trace in the test folder itself.
    EXPECT_FALSE(std::filesystem::exists(JoinPath(folder, "jqxlogo.txt")));
}

TEST_F(BrindleSim, TraceCutsALongTextAndKeepsTheLineEnd)
{
    std::string longText(5000, 'x');
    // The two bytes at kTraceTextBytes-1 and kTraceTextBytes hold one character, so the cut falls
    // inside it.
    longText.replace(brindle::kTraceTextBytes - 1, 2, "\xC3\xA9"); // a two-byte character across the cut
    SYS_ErrorTrace(1, longText.c_str());
    const std::string text = ReadFile(brindle::TraceFilePath());
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const size_t arrow = text.find("->");
    ASSERT_NE(arrow, std::string::npos);
    // The kept text runs from just after "->" to just before the final CR LF: text.size() - arrow
    // - 4 bytes.
    const std::string kept = text.substr(arrow + 2, text.size() - arrow - 4);
    EXPECT_EQ(kept, std::string(brindle::kTraceTextBytes - 1, 'x')); // the split character is left out whole
}

TEST_F(BrindleSim, OversizeTraceIsDeletedAndASmallOneKept)
{
    const std::string path = brindle::TraceFilePath();
    SYS_ErrorTrace(1, "small");
    brindle::DropOversizeTrace();
    EXPECT_TRUE(std::filesystem::exists(path));
    // A file exactly at the limit is kept; one byte more and it is deleted, after which the next
    // trace starts a new small file.
    std::filesystem::resize_file(path, brindle::kTraceLimitBytes); // at the limit: kept
    brindle::DropOversizeTrace();
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::resize_file(path, brindle::kTraceLimitBytes + 1);
    brindle::DropOversizeTrace();
    EXPECT_FALSE(std::filesystem::exists(path));
    SYS_ErrorTrace(3, "after");
    EXPECT_LT(std::filesystem::file_size(path), 100u);
}

TEST_F(BrindleSim, TraceInAFolderThatCannotBeWrittenDoesNothing)
{
    // The state folder would lie under a plain file: it can never be made, and the call must not fail for it.
    std::ofstream(JoinPath(folder, "plain")) << "x";
    setenv("XDG_STATE_HOME", JoinPath(folder, "plain/deeper").c_str(), 1);
    SYS_ErrorTrace(1, "lost");
    EXPECT_TRUE(std::filesystem::is_regular_file(JoinPath(folder, "plain")));
    // A program folder that does not exist is not created by the trace call.
    SetProgramFolder(JoinPath(folder, "missing/deeper"));
    SYS_ErrorTrace(1, "lost");
    EXPECT_FALSE(std::filesystem::exists(JoinPath(folder, "missing")));
}

// ---- Fixed bodies

constexpr int kNoResult = -100;

// Fixed bodies take (...), so any arguments can be passed. A void one yields kNoResult so its row
// still holds an int.
template <class R> int CallStub(R (*fn)(...))
{
    if constexpr (std::is_void_v<R>) {
        fn(1, 2, 3.5, "x");
        return kNoResult;
    } else {
        return fn(1, 2, 3.5, "x");
    }
}

TEST(BrindleStubs, EachFixedBodyReturnsItsValue)
{
    const BrindleApi& api = GetBrindleApi();
    struct Case
    {
        const char* name;
        int result;
        int expected;
    } cases[] = {
#define BRINDLE_FN(ret, name, params, args)
#define BRINDLE_STUB(ret, name, value) {#name, CallStub(api.name), std::is_void_v<ret> ? kNoResult : value},
#include "board/brindle/exports.def"
    };
    // 38 is the number of BRINDLE_STUB entries in exports.def, so adding or removing one changes
    // this count.
    EXPECT_EQ(std::size(cases), 38u);
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    // These fixed bodies are also exported directly, not only through the table, and answer the
    // same way there.
    EXPECT_EQ(FPGAWrite(19, 0xFFFFFFFFu), 0);
    EXPECT_EQ(SYS_RestartDSP(), 1);
    EXPECT_EQ(MOV_SetAxisPresetValue(0, 65536), 0);
}

} // namespace
