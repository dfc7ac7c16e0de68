#pragma once
// The one walk over the parameter block's channel map (tag_PRINT_PARAM::dwChannelMap): the board channel of
// each colour, group and split part within the block's counts, with the test whether an entry names a channel
// written once. An entry names a channel when it is below 256 and below the channel limit, which is the
// block's channel count unless a walk asks for another (the slots of a running job, the channels of the
// head-driver boards).
//
// A walk visits colours, then groups, then split parts, in ascending order, and calls f with a MappedChannel
// for each entry that names a channel. When f returns bool, false ends the walk, and the walk returns false; a
// colour or head outside the counts has nothing to walk.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "common/print_param.h"

// One map entry that names a channel: where it sits and the channel.
struct MappedChannel
{
    int colour;
    int group;
    int split;
    uint32_t channel;
};

class ChannelMap
{
  public:
    static constexpr int kMaxColours = 16;
    static constexpr int kMaxGroups = 8;
    static constexpr int kMaxSplits = 16;
    static constexpr uint32_t kMaxChannels = 256;

    // Bound: the block's channel count.
    explicit ChannelMap(const tag_PRINT_PARAM& p) : ChannelMap(p, p.nChannelCount) {}
    // Bound: limit instead of the channel count (still below 256).
    ChannelMap(const tag_PRINT_PARAM& p, uint32_t limit)
        : m_p(p), m_limit(std::min(limit, kMaxChannels)), m_colours(int(std::min<uint32_t>(p.nColours, kMaxColours))),
          m_groups(int(std::min<uint32_t>(p.nGroups, kMaxGroups))),
          m_splits(int(std::min<uint32_t>(p.nSplitCount, kMaxSplits)))
    {
    }

    // The block's counts, clamped to the table.
    int Colours() const { return m_colours; }
    int Groups() const { return m_groups; }
    int Splits() const { return m_splits; }

    // Whether a channel number is one the walk takes.
    bool Names(uint32_t channel) const { return channel < m_limit; }
    // The raw entry (any value) and whether it names a channel; the indexes must lie within the table.
    uint32_t Entry(int colour, int group, int split) const { return m_p.dwChannelMap[colour][group][split]; }
    bool IsMapped(int colour, int group, int split) const { return Names(Entry(colour, group, split)); }

    // Every mapped channel.
    template <class F> bool ForEach(F&& f) const { return Walk(0, m_colours, 0, m_groups, m_splits, f); }
    // The mapped channels of one colour (all its groups).
    template <class F> bool ForEachOfColour(int colour, F&& f) const
    {
        return !InColours(colour) || Walk(colour, colour + 1, 0, m_groups, m_splits, f);
    }
    // The mapped channels of one head (colour and group).
    template <class F> bool ForEachOfHead(int colour, int group, F&& f) const
    {
        return !InColours(colour) || group < 0 || group >= m_groups ||
               Walk(colour, colour + 1, group, group + 1, m_splits, f);
    }
    // The first split part of every head, when it names a channel: one channel a head (whatever the split count).
    template <class F> bool ForEachHeadFirst(F&& f) const { return Walk(0, m_colours, 0, m_groups, 1, f); }
    // The first split part of every head of one colour.
    template <class F> bool ForEachHeadFirstOfColour(int colour, F&& f) const
    {
        return !InColours(colour) || Walk(colour, colour + 1, 0, m_groups, 1, f);
    }

  private:
    bool InColours(int colour) const { return colour >= 0 && colour < m_colours; }

    template <class F> bool Walk(int c0, int c1, int g0, int g1, int splits, F& f) const
    {
        for (int c = c0; c < c1; ++c)
            for (int g = g0; g < g1; ++g)
                for (int s = 0; s < splits; ++s) {
                    const uint32_t ch = m_p.dwChannelMap[c][g][s];
                    if (!Names(ch)) continue;
                    const MappedChannel e{c, g, s, ch};
                    if constexpr (std::is_same_v<std::invoke_result_t<F&, const MappedChannel&>, bool>) {
                        if (!f(e)) return false;
                    } else {
                        f(e);
                    }
                }
        return true;
    }

    const tag_PRINT_PARAM& m_p;
    uint32_t m_limit;
    int m_colours;
    int m_groups;
    int m_splits;
};
