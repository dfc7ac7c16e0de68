/*
 * Reads a vernier scale out of dot lists: Collect sorts the dots each filter selects into per-mark
 * sums and counts, using that row's period. ReadVernier compares the average position of the two
 * rows at each mark and returns the mark where they lie closest. The two overloads without
 * separate lists forward to the full one, so every check lives there.
 */
#include "jobdriver/adjust/testing/vernier_reader.h"

#include <cmath>
#include <vector>

namespace {

struct Centres
{
    std::vector<double> sum;
    std::vector<int> count;
};

// Sums each selected dot into the mark it stands nearest to, dots more than half a period from every mark
// passed over.
Centres Collect(const std::vector<SimDot>& dots, const VernierScale& scale, double period, const SimDotFilter& take)
{
    // There is one slot per mark from -marks to marks, offset by marks; with marks 5 there are 11
    // slots, and mark -5 sits in slot 0.
    const size_t n = size_t(2 * scale.marks + 1);
    Centres c{std::vector<double>(n, 0.0), std::vector<int>(n, 0)};
    for (const SimDot& d : dots) {
        if (!take(d)) continue;
        const double at = scale.axis == VernierScale::Axis::Across ? double(d.x) : d.y;
        // Rounding picks the nearest mark. With origin 4000 and period 63, a dot at 4127 gives
        // 2.016, so it counts toward mark 2.
        const double index = std::round((at - scale.origin) / period);
        if (index < -scale.marks || index > scale.marks) continue;
        c.sum[size_t(index + scale.marks)] += at;
        ++c.count[size_t(index + scale.marks)];
    }
    return c;
}

} // namespace

std::optional<int> ReadVernier(const CSimSheet& sheet, const VernierScale& scale, const SimDotFilter& reference,
                               const SimDotFilter& test)
{
    return ReadVernier(sheet.Dots(), scale, reference, test);
}

std::optional<int> ReadVernier(const std::vector<SimDot>& dots, const VernierScale& scale,
                               const SimDotFilter& reference, const SimDotFilter& test)
{
    return ReadVernier(dots, dots, scale, reference, test);
}

std::optional<int> ReadVernier(const std::vector<SimDot>& referenceDots, const std::vector<SimDot>& testDots,
                               const VernierScale& scale, const SimDotFilter& reference, const SimDotFilter& test)
{
    if (scale.marks <= 0 || scale.referencePeriod <= 0 || scale.testPeriod <= 0 ||
        scale.referencePeriod == scale.testPeriod)
        return std::nullopt;
    const Centres ref = Collect(referenceDots, scale, scale.referencePeriod, reference);
    const Centres tst = Collect(testDots, scale, scale.testPeriod, test);
    std::optional<int> best;
    double bestGap = 0;
    bool tie = false;
    for (int i = -scale.marks; i <= scale.marks; ++i) {
        const size_t k = size_t(i + scale.marks);
        // Any mark lacking dots in either row makes the whole reading empty.
        if (ref.count[k] == 0 || tst.count[k] == 0) return std::nullopt;
        const double gap = std::fabs(tst.sum[k] / tst.count[k] - ref.sum[k] / ref.count[k]);
        // The strict comparison keeps the first minimum, and clearing the tie flag on each new
        // best means only ties with the final best count.
        if (!best || gap < bestGap) {
            best = i;
            bestGap = gap;
            tie = false;
        } else if (gap == bestGap) {
            tie = true;
        }
    }
    if (tie) return std::nullopt;
    return best;
}
