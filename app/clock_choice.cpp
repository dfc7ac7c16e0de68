/*
 * Chooses how the program's clock runs from the board name and the speed text, either of which may
 * be null: in real time, scaled by a factor, or refused. Every choice carries a note to show.
 */
#include "app/internal/clock_choice.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

ClockChoice ChooseClock(const char* board, const char* speed)
{
    ClockChoice choice;
    // Only the exact board name "sim" counts as simulated; a null board does not.
    const bool sim = board && std::strcmp(board, "sim") == 0;
    // A null or empty speed keeps the default choice.
    if (!speed || !*speed) {
        choice.note = "the clock runs in real time";
        return choice;
    }
    if (!sim) {
        choice.note = std::string("VELKOR_SIM_SPEED=") + speed +
                      " is ignored: it sets the clock on the simulated printer only (VELKOR_BOARD=sim); the clock "
                      "runs in real time";
        return choice;
    }
    errno = 0;
    char* end = nullptr;
    const double factor = std::strtod(speed, &end);
    // The whole text must parse to a finite number above 0. For example, "10x" leaves end at 'x',
    // "inf" is not finite, and "0" is not above 0. Writing !(factor > 0) also refuses NaN.
    if (errno != 0 || end == speed || *end != '\0' || !std::isfinite(factor) || !(factor > 0)) {
        // On refusal, the factor keeps its default.
        choice.kind = ClockKind::Refused;
        choice.note =
            std::string("VELKOR_SIM_SPEED=") + speed + " is not a number above 0 (a factor such as 10 or 0.5)";
        return choice;
    }
    choice.kind = ClockKind::Scaled;
    choice.factor = factor;
    choice.note = std::string("the clock runs ") + speed + " times as fast as real time (VELKOR_SIM_SPEED)";
    return choice;
}
