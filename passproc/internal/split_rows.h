#pragma once
// Work over independent rows shared by two threads: the job start builds masks of thousands of rows on the main
// program's UI thread, and the machines it runs on have a second core.
#include <system_error>
#include <thread>

// work(begin, end) over [0, rows): the first half on a second thread, the second on the calling one; all on the
// calling one when threads < 2, when there are too few rows to share or when no thread can be had. work must not
// throw: the helper is joined only when it returns.
template <typename Work> void SplitRows(int rows, Work&& work, int threads = 2)
{
    const int half = rows / 2;
    std::thread helper;
    if (threads > 1 && half > 0) {
        try {
            helper = std::thread([&work, half] { work(0, half); });
        } catch (const std::system_error&) {
        }
    }
    if (!helper.joinable()) {
        work(0, rows);
        return;
    }
    work(half, rows);
    helper.join();
}
