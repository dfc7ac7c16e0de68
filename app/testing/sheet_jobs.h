#pragma once
// The jobs of one run on the sheet the simulator wrote at its exit, told apart by where their dots lie.
#include "sim/sheet.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Splits the sheet's dots, in the order they were fired, into the jobs that printed them one after the other: the
// media moves on between two jobs, so a job's dots all lie beyond every dot before them along the feed, by more than
// minGap feed units. A cut is made wherever that holds.
inline std::vector<std::vector<SimDot>> SplitSheetJobs(const std::vector<SimDot>& dots, double minGap)
{
    const size_t n = dots.size();
    std::vector<double> suffixMin(n + 1, INFINITY);
    for (size_t i = n; i-- > 0;)
        suffixMin[i] = std::min(suffixMin[i + 1], dots[i].y);
    std::vector<std::vector<SimDot>> jobs;
    size_t at = 0;
    double prefixMax = -INFINITY;
    for (size_t i = 0; i < n; ++i) {
        prefixMax = std::max(prefixMax, dots[i].y);
        if (i + 1 == n || suffixMin[i + 1] - prefixMax > minGap) {
            jobs.emplace_back(dots.begin() + long(at), dots.begin() + long(i + 1));
            at = i + 1;
        }
    }
    return jobs;
}
