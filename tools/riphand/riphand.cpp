// riphand: the stand-in RIP. It hands a print file over to the main program as a RIP would: the file's image
// information in the handover section, the file's bytes through the spool ring, the automation object's StartPrint
// on the session bus; then it follows the job until it ends.
#include "common/checksum.h"
#include "common/image_records.h"
#include "common/plane_heads.h"
#include "common/print_param.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/spool_format.h"
#include "imagesrc/pellow/writers/spool_writer.h"
#include "platform/bus/bus.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/shmem.h"
#include "platform/kernel/system.h"
#include "tools/cli/cli.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kHandoverSection = "#QUELT20090426#";
constexpr const char* kBusName = "Drovan.Application";
constexpr const char* kObjectPath = "/Drovan/Application";
constexpr const char* kInterface = "Drovan.Application";
// A short call: the state and progress questions.
constexpr int kQuestionTimeoutMs = 25000;
// How long the program may take to end its part of a job (its record, its queue) after the printer ended it.
constexpr long long kJobEndMs = 60000;

const toolcli::Tool kTool{
    "riphand",
    "riphand [OPTIONS] FILE",
    "Hands FILE over to the main program as a RIP would: its image information in the handover section, its bytes\n"
    "through the spool ring while StartPrint is called on the session bus; then follows the job with the printer's\n"
    "state and progress until it ends. One RIP at a time hands over through a pair of sections: riphand waits its\n"
    "turn before it touches them (--wait; the turn comes once the program has ended the job before) and keeps it\n"
    "until its job has ended and the sections are gone. Exit status 0 when its own job printed whole (the printer\n"
    "took it, read the whole file, ended the job, and has heads for each of the file's planes as the program folder's\n"
    "parameter file says), 1 otherwise (the reason on standard error: a refusal, a job ended early, or the planes the\n"
    "printer has no heads for), 2 for a refused command line.",
    {
        {"handover", "NAME", "the handover section's name (default #QUELT20090426#)"},
        {"spool", "NAME", "the spool section's name (default #TOLMAR_QUELT_SPOOL#)"},
        {"ring", "BYTES", "the spool ring's size, 1 to 4194304 (default 4194304)"},
        {"chunk", "BYTES", "bytes written into the ring at a time (default 65536)"},
        {"pause", "MS",
         "a pause before each chunk after the first, as a RIP that renders while it streams (default 0)"},
        {"timeout", "MS", "how long StartPrint may take, the print start's questions included (default 600000)"},
        {"wait", "MS",
         "how long to wait for the turn at the sections while another RIP hands a job over through them;\n"
         "0 gives up at once (default 600000)"},
        {"poll", "MS", "the time between two questions about the job (default 200)"},
        {"progress", "N", "a line of progress every N questions (default 10)"},
        {"done-late", nullptr,
         "set the done flag of the ring only once the printer has let the ring go, as a RIP whose last step comes\n"
         "after the printer has read the whole file and ended the job (default: just after the last write)"},
    }};

using vbus::BusValues;

bool Ask(vbus::CBusClient& bus, const char* method, const BusValues& args, int timeoutMs, BusValues* out,
         std::string* error)
{
    return bus.Call(kBusName, kObjectPath, kInterface, method, args, timeoutMs, out, error);
}

// The printer's parameter block as the program folder holds it: the parameter file, else its mirror, each taken
// only whole and with its checksum right, as the program takes them; none when neither is.
std::optional<tag_PRINT_PARAM> ProgramParameters()
{
    const std::string file = JoinPath(GetProgramFolder(), "sysparam.cfg");
    for (const std::string& path : {file, file + ".dat"}) {
        std::vector<uint8_t> bytes;
        if (ReadWholeFile(path, kPrintParamSize, bytes, MissingFile::Quiet) != ReadResult::Ok ||
            bytes.size() != kPrintParamSize)
            continue;
        tag_PRINT_PARAM p;
        std::memcpy(&p, bytes.data(), sizeof p);
        const uint32_t sum = CalcParamSum(bytes.data(), kPrintParamSumOffset);
        if (sum == p.dwChecksum && IsAcceptedParamSum(sum)) return p;
    }
    return std::nullopt;
}

// The name of a file without its folder.
std::string_view FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

std::string WithReason(const std::string& what, const std::string& reason)
{
    return reason.empty() ? what : what + ": " + reason;
}

int Fail(const std::string& reason)
{
    std::cerr << "riphand: " << reason << "\n";
    return toolcli::kExitFailed;
}

int Work(const toolcli::Arguments& args)
{
    if (args.operands.size() != 1) return toolcli::Refuse(kTool, std::cerr, "one print file, please");
    const std::string file = args.operands[0];
    long long ring = 0, chunk = 0, pause = 0, timeout = 0, wait = 0, poll = 0, every = 0;
    if (!toolcli::NumberOption(kTool, args, "ring", 1, kSpoolRingMax, kSpoolRingMax, ring, std::cerr) ||
        !toolcli::NumberOption(kTool, args, "chunk", 1, 1 << 24, 65536, chunk, std::cerr) ||
        !toolcli::NumberOption(kTool, args, "pause", 0, 3600 * 1000, 0, pause, std::cerr) ||
        !toolcli::NumberOption(kTool, args, "timeout", 1, 24LL * 3600 * 1000, 600000, timeout, std::cerr) ||
        !toolcli::NumberOption(kTool, args, "wait", 0, 24LL * 3600 * 1000, 600000, wait, std::cerr) ||
        !toolcli::NumberOption(kTool, args, "poll", 1, 60000, 200, poll, std::cerr) ||
        !toolcli::NumberOption(kTool, args, "progress", 1, 1000000, 10, every, std::cerr))
        return toolcli::kExitUsage;
    const std::string handoverName = args.Get("handover", kHandoverSection);
    const std::string spoolName = args.Get("spool", kSpoolSectionName);

    // The image information as the image data source reads the file.
    tag_PRT_IMAGE_HEAD record{};
    {
        CImgDataSrc source;
        std::string folder = GetProgramFolder();
        source.Init(folder.data());
        if (source.OpenImg(file.c_str(), 1) != 1) return Fail("cannot open " + file + " as a print file");
        std::memcpy(&record, source.GetImageInfo(), sizeof record);
        source.Close();
    }
    const std::optional<uint64_t> size = FileSizeOf(file);
    if (!size) return Fail("cannot read " + file);

    std::string reason;
    auto bus = vbus::CBusClient::Open(&reason);
    if (!bus) return Fail(reason);

    // Nothing of the sections is touched before the turn is had: another RIP's job may be using them.
    CHandoverTurn turn;
    if (!turn.Take(handoverName, spoolName, uint32_t(wait))) {
        if (CHandoverTurn::LockPath(handoverName, spoolName).empty())
            return Fail("no private folder for the turn at the handover sections");
        return Fail("another RIP is handing a job over through the same sections; not handed over");
    }
    CSharedSection handover;
    if (!handover.Create(handoverName, sizeof record))
        return Fail(WithReason("cannot make the handover section", handover.Error()));
    std::memcpy(handover.Data(), &record, sizeof record);
    CSpoolWriter job(spoolName);
    if (!job.Create(uint32_t(ring), int64_t(*size))) {
        CSharedSection::Remove(handoverName);
        return Fail(WithReason("cannot make the spool section", job.Error()));
    }
    // The sections go whatever happens below.
    struct Cleanup
    {
        std::string handover, spool;
        ~Cleanup()
        {
            CSharedSection::Remove(handover);
            CSharedSection::Remove(spool);
        }
    } cleanup{handoverName, spoolName};

    std::atomic<bool> fed{false};
    const DoneFlag done = args.Has("done-late") ? DoneFlag::AfterReaderLetGo : DoneFlag::AfterLastWrite;
    std::thread feeder([&] { fed = FeedFileThroughSpool(spoolName, file, size_t(chunk), uint32_t(pause), done); });
    BusValues out;
    std::string error;
    // The file's name names the job where the printer shows it (the queue, the work view, the print record).
    const bool called = Ask(*bus, "StartPrint", {std::string(FileNameOf(file))}, int(timeout), &out, &error);
    const bool started = called && out.size() == 1 && std::get<bool>(out[0]);
    if (!started) {
        // Nobody reads the ring: the feeder is told so and ends.
        SpoolStore(job.Header()->dwState, kSpoolStateDestroyed);
        feeder.join();
        if (!called) return Fail("StartPrint failed: " + error);
        if (Ask(*bus, "GetPrinterState", {}, kQuestionTimeoutMs, &out, &error) && std::get<int32_t>(out[0]) != 0)
            return Fail("the printer refused the job: it is printing another job");
        if (!HeadsFireBitsPerPixel(record.nBitsPerPixel))
            return Fail("the printer refused the job: the file has " + std::to_string(record.nBitsPerPixel) +
                        " bits a pixel (a file one pixel wide reads as 8 or more), and the heads print 1, 2 or 4");
        return Fail("the printer refused the job (its log says why)");
    }
    std::cout << "riphand: the printer took " << file << "\n" << std::flush;
    // The job reads no more: the feeder, waiting to write or to set its flag late, is told so and ends.
    auto giveUp = [&](const std::string& why) {
        SpoolStore(job.Header()->dwState, kSpoolStateDestroyed);
        feeder.join();
        return Fail(why);
    };

    long long asked = 0;
    for (;;) {
        if (!Ask(*bus, "GetPrinterState", {}, kQuestionTimeoutMs, &out, &error))
            return giveUp("the printer stopped answering: " + error);
        const int32_t state = std::get<int32_t>(out[0]);
        if (state == 0) break;
        if (++asked % every == 0 && Ask(*bus, "GetPrintPrgs", {}, kQuestionTimeoutMs, &out, &error) &&
            std::get<bool>(out[0]))
            std::cout << "riphand: " << (state == 2 ? "paused at " : "printing, ") << std::get<int32_t>(out[1])
                      << " of " << std::get<int32_t>(out[2]) << " passes\n"
                      << std::flush;
        Sleep(uint32_t(poll));
    }
    // The verdict waits for the program to have ended its part of the job (its record, its queue): its reader has
    // let the ring go by then, and the state it left says whether it read the whole file, whichever of its close
    // and this RIP's done flag came first, and the program has set it back when the job then ended unprinted (a
    // stop, a fault). Keeping the turn until then also keeps the next RIP's start from being refused as one that
    // comes while a job prints.
    for (long long waited = 0;; waited += poll) {
        if (!Ask(*bus, "GetPrintPrgs", {}, kQuestionTimeoutMs, &out, &error))
            return giveUp("the printer stopped answering: " + error);
        if (!std::get<bool>(out[0])) break;
        if (waited >= kJobEndMs)
            return giveUp("the printer ended the job, but the program did not within " +
                          std::to_string(kJobEndMs / 1000) + " s: not known to be printed whole");
        Sleep(uint32_t(poll));
    }
    const tag_SPOOL_HEADER* h = job.Header();
    const uint32_t ended = SpoolLoad(h->dwState);
    const int64_t read = SpoolLoad(h->qwRead);
    if (ended != kSpoolStateDone) SpoolStore(job.Header()->dwState, kSpoolStateDestroyed); // as giveUp
    feeder.join();
    if (!fed) return Fail("the job ended before the whole file went through the ring");
    if (read != int64_t(*size))
        return Fail("the job ended before the printer had read the whole file (" + std::to_string(read) + " of " +
                    std::to_string(*size) + " bytes): not printed whole");
    // Read whole, yet not done: the printer ended the job (a stop, a fault) after reading it, before its last pass.
    // The ring carries no reason; the printer's record and log give it.
    if (ended != kSpoolStateDone) return Fail("the printer stopped the job before it was printed whole");
    // Planes without heads are not on the sheet: the job printed, but not the whole file.
    if (const std::optional<tag_PRINT_PARAM> p = ProgramParameters()) {
        const std::string planes = PlanesWithoutHeads(*p, record.nPlanes);
        if (!planes.empty()) return Fail(file + " not printed whole: " + planes);
    }
    std::cout << "riphand: printed " << file << "\n";
    return toolcli::kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    return toolcli::Run(kTool, argc, argv, Work);
}
