#pragma once
// Work over independent rows shared by two threads: the job start builds masks of thousands of rows on the main
// program's UI thread, and the machines it runs on have a second core. The second thread is the converter pool's
// first one, which waits idle during the job start: a share costs a wake-up, not a thread start.
#include <functional>

#include "passproc/internal/converter_pool.h"

// work(begin, end) over [0, rows): the first half on the pool's thread, the second on the calling one; all on the
// calling one without a pool, when there are too few rows to share or when the pool's thread is not running. work
// must not throw: the calling thread waits for the pool's share before it returns.
template <typename Work> void SplitRows(CConverterPool* pool, int rows, Work&& work)
{
    const int half = rows / 2;
    const std::function<void()> first = [&work, half] { work(0, half); };
    if (!pool || half <= 0 || !pool->Post(first)) {
        work(0, rows);
        return;
    }
    work(half, rows);
    pool->WaitPosted();
}
