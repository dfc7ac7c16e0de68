/*
 * Checks ChooseClock row by row against a table of board and speed texts: the kind, the factor,
 * and a piece of the note for each.
 */
#include "app/internal/clock_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockChoice, TheEnvironmentGivesTheClock)
{
    const struct
    {
        const char* board;
        const char* speed;
        ClockKind kind;
        double factor;
        // The expected note is matched as a substring, so each row names only the part it cares
        // about.
        const char* note; // a part of the note
    } cases[] = {
        {"sim", nullptr, ClockKind::Real, 1, "real time"},
        {"sim", "", ClockKind::Real, 1, "real time"},
        {"sim", "10", ClockKind::Scaled, 10, "10 times as fast"},
        {"sim", "0.5", ClockKind::Scaled, 0.5, "0.5 times as fast"},
        {"sim", "0", ClockKind::Refused, 1, "VELKOR_SIM_SPEED=0 is not a number above 0"},
        {"sim", "-1", ClockKind::Refused, 1, "VELKOR_SIM_SPEED=-1 is not a number above 0"},
        {"sim", "x", ClockKind::Refused, 1, "VELKOR_SIM_SPEED=x is not a number above 0"},
        {"sim", "10x", ClockKind::Refused, 1, "not a number above 0"},
        {"sim", "inf", ClockKind::Refused, 1, "not a number above 0"},
        {"sim", "nan", ClockKind::Refused, 1, "not a number above 0"},
        {nullptr, nullptr, ClockKind::Real, 1, "real time"},
        {nullptr, "10", ClockKind::Real, 1, "VELKOR_SIM_SPEED=10 is ignored"},
        {nullptr, "0.5", ClockKind::Real, 1, "is ignored"},
        {nullptr, "0", ClockKind::Real, 1, "is ignored"},
        {nullptr, "-1", ClockKind::Real, 1, "is ignored"},
        {nullptr, "x", ClockKind::Real, 1, "VELKOR_SIM_SPEED=x is ignored"},
        {"usb", "10", ClockKind::Real, 1, "is ignored"},
    };
    for (const auto& c : cases) {
        // Names the row's board and speed in any failure, with null shown as "(unset)".
        SCOPED_TRACE(std::string(c.board ? c.board : "(unset)") + " / " + (c.speed ? c.speed : "(unset)"));
        const ClockChoice choice = ChooseClock(c.board, c.speed);
        EXPECT_EQ(choice.kind, c.kind);
        // Exact comparison holds, since 1, 10 and 0.5 are exactly representable as doubles.
        EXPECT_EQ(choice.factor, c.factor);
        EXPECT_NE(choice.note.find(c.note), std::string::npos) << choice.note;
    }
}

} // namespace
