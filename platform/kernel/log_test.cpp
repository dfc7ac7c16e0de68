/*
 * Checks that a capture records lines from its own thread and from another thread in the order
 * they were logged. It also checks that the sink it replaced gets none of them and gets its place
 * back afterwards, and that the threshold filters lines before any sink sees them.
 */
#include "platform/kernel/log.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Log, CaptureSeesLinesOfEveryThreadAndRestoresThePreviousSink)
{
    std::vector<std::string> outer;
    SetLogSink([&](LogLevel, const char* module, const std::string& message) {
        outer.push_back(std::string(module) + "|" + message);
    });
    {
        CLogCapture capture;
        Logf(LogLevel::Warning, "board", "write of %d bytes cut to %d", 5000, 4096);
        std::thread([] { Log(LogLevel::Error, "usb", "no backend"); }).join();
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, LogLevel::Warning);
        EXPECT_EQ(lines[0].message, "write of 5000 bytes cut to 4096");
        EXPECT_TRUE(capture.Contains("usb", "no backend"));
        EXPECT_FALSE(capture.Contains("board", "no backend"));
    }
    Log(LogLevel::Info, "sim", "after");
    // Clears the sink so the lambda that refers to the local vector does not outlive this test.
    SetLogSink(nullptr);
    EXPECT_EQ(outer, std::vector<std::string>{"sim|after"});
}

TEST(Log, LinesBelowTheThresholdAreDropped)
{
    CLogCapture capture;
    Log(LogLevel::Debug, "board", "hidden");
    SetLogThreshold(LogLevel::Debug);
    Log(LogLevel::Debug, "board", "shown");
    // Puts back the default threshold so later tests see Info.
    SetLogThreshold(LogLevel::Info);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "shown");
}
