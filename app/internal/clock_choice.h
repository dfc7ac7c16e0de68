#pragma once
// The clock the main program runs on, chosen from its environment before any thread starts and kept for the whole
// run. On the simulated printer (VELKOR_BOARD=sim) VELKOR_SIM_SPEED=F runs every pause, tick and deadline F times
// as fast (a factor above 0; unset: real time), so that the machine's long waits pass quickly; the simulator
// module loads only when the board is first opened, after the threads run, so the choice is the program's.
// Without VELKOR_BOARD=sim the variable is ignored (the note says so).
#include <string>

enum class ClockKind {
    Real,    // real time
    Scaled,  // CScaledClock with the factor
    Refused, // the start stops: the note says why
};

struct ClockChoice
{
    ClockKind kind = ClockKind::Real;
    double factor = 1;
    std::string note; // what the log says of the choice: the factor, the variable ignored, or why it was refused
};

// board, speed: the values of VELKOR_BOARD and VELKOR_SIM_SPEED, null when unset (empty counts as unset).
ClockChoice ChooseClock(const char* board, const char* speed);
