// The main program's entry: its options, the clock, the application object and its start.
#include "app/internal/clock_choice.h"
#include "app/internal/program.h"
#include "app/internal/stop_signals.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"
#include "tools/cli/cli.h"

#include <cstdlib>
#include <iostream>

static_assert(program_start::kExitAnotherInstance != toolcli::kExitUsage &&
              program_start::kExitAnotherInstance != toolcli::kExitFailed);

namespace {

// A start the environment refuses (VELKOR_SIM_SPEED not a factor above 0) ends with the status a refused command
// line has.
constexpr int kExitRefused = toolcli::kExitUsage;

const toolcli::Tool kProgram{
    "Velkor",
    "Velkor [OPTION]...",
    "The printer controller's main program, one instance a user. With VELKOR_BOARD=sim it runs on the simulated "
    "printer that VELKOR_SIM_CONFIG names, its clock VELKOR_SIM_SPEED times as fast when that is set (a factor above "
    "0). SIGTERM, SIGINT and SIGHUP end it in order, as the exit command does without its question (refused while a "
    "job prints). Exit status: 0 ended in order, 1 the program could not start, 2 the command line or "
    "VELKOR_SIM_SPEED was refused, 3 another instance of the program runs.",
    {{"automation", nullptr,
      "started by the session bus for the automation object \"Drovan.Application\" (the bus's service file "
      "that a normal start writes gives it); a normal start also writes that file"}}};

} // namespace

int main(int argc, char** argv)
{
    return toolcli::Run(kProgram, argc, argv, [&](const toolcli::Arguments& args) {
        if (!args.operands.empty()) return toolcli::Refuse(kProgram, std::cerr, "no operand is taken");
        // Unlike a tool, which speaks for itself, the program logs what its start does: the record of a run.
        SetLogThreshold(LogLevel::Info);

        // The clock, before any thread starts, for the whole run (never freed: threads may ask it until the end).
        const ClockChoice clock = ChooseClock(std::getenv("VELKOR_BOARD"), std::getenv("VELKOR_SIM_SPEED"));
        if (clock.kind == ClockKind::Refused) {
            Log(LogLevel::Error, "velkor", clock.note + "; the program does not start");
            return kExitRefused;
        }
        if (clock.kind == ClockKind::Scaled) SetClock(new CScaledClock(clock.factor));
        Log(LogLevel::Info, "velkor", clock.note);

        // The stop signals are blocked before any other thread starts, so that only their own thread takes them.
        CStopSignals signals;
        CVelkorProgram program;
        program.SetStartedByAutomation(args.Has("automation"));
        AfxUiInit(argc, argv);
        signals.Start(program.m_nThreadID);
        return AfxWinMain(argc, argv);
    });
}
