#pragma once
// The one walk over the parameter block's channel map (tag_PRINT_PARAM::dwChannelMap), or over a configuration
// record's channel table of the same form (tag_PrintHeadOpt::dwChannel): the board channel of each colour, group
// and split part within the block's (or the record's) counts, with the test whether an entry names a channel
// written once. An entry names a channel when it is below 256 and below the channel limit, which is the
// block's channel count unless a walk asks for another (the slots of a running job, the channels of the
// head-driver boards).
//
// A walk visits colours, then groups, then split parts, in ascending order, and yields a MappedChannel for each
// entry that names a channel: as a range for a range-for, or through a callback f. When f returns bool, false
// ends the walk, and the walk returns false; a colour or head outside the counts has nothing to walk.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "common/pcs_records.h"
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
    // One colour's part of a table: [groups][split parts].
    using Table = uint32_t[8][16];

  public:
    static constexpr int kMaxColours = 16;
    static constexpr int kMaxGroups = 8;
    static constexpr int kMaxSplits = 16;
    static constexpr uint32_t kMaxChannels = 256;

    // Bound: the block's channel count.
    explicit ChannelMap(const tag_PRINT_PARAM& p) : ChannelMap(p, p.nChannelCount) {}
    // Bound: limit instead of the channel count (still below 256).
    ChannelMap(const tag_PRINT_PARAM& p, uint32_t limit)
        : ChannelMap(p.dwChannelMap, limit, p.nColours, p.nGroups, p.nSplitCount)
    {
    }
    // A configuration record's table with the record's counts; bound: limit (still below 256).
    ChannelMap(const tag_PrintHeadOpt& r, uint32_t limit)
        : ChannelMap(reinterpret_cast<const Table*>(r.dwChannel), limit, r.nColours, r.nGroups, r.nSplitCount)
    {
    }

    // The block's counts, clamped to the table.
    int Colours() const { return m_colours; }
    int Groups() const { return m_groups; }
    int Splits() const { return m_splits; }

    // Whether a channel number is one the walk takes.
    bool Names(uint32_t channel) const { return channel < m_limit; }
    // The raw entry (any value) and whether it names a channel; the indexes must lie within the table.
    uint32_t Entry(int colour, int group, int split) const { return m_map[colour][group][split]; }
    bool IsMapped(int colour, int group, int split) const { return Names(Entry(colour, group, split)); }

    // The entries of a walk, for a range-for: every colour c0..c1-1, group g0..g1-1 and split part below
    // splits, in that order, skipping the entries that name no channel.
    class Range;
    class Iterator
    {
      public:
        const MappedChannel& operator*() const { return m_e; }
        const MappedChannel* operator->() const { return &m_e; }
        Iterator& operator++()
        {
            ++m_index;
            Settle();
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_index == o.m_index; }
        bool operator!=(const Iterator& o) const { return m_index != o.m_index; }

      private:
        friend class Range;
        Iterator(const Table* p, uint32_t limit, int c0, int g0, int groups, int splits, int index, int end)
            : m_p(p), m_limit(limit), m_c0(c0), m_g0(g0), m_groups(groups), m_splits(splits), m_index(index), m_end(end)
        {
            Settle();
        }
        // On to the first entry from here that names a channel, or to the end.
        void Settle()
        {
            for (; m_index < m_end; ++m_index) {
                const int perColour = m_groups * m_splits;
                m_e.colour = m_c0 + m_index / perColour;
                m_e.group = m_g0 + m_index % perColour / m_splits;
                m_e.split = m_index % m_splits;
                m_e.channel = m_p[m_e.colour][m_e.group][m_e.split];
                if (m_e.channel < m_limit) return;
            }
        }

        const Table* m_p;
        uint32_t m_limit;
        int m_c0, m_g0, m_groups, m_splits, m_index, m_end;
        MappedChannel m_e{};
    };
    // A range keeps what it walks by value: a range-for over the range of a temporary ChannelMap is sound.
    class Range
    {
      public:
        Iterator begin() const { return Iterator(m_p, m_limit, m_c0, m_g0, m_groups, m_splits, 0, Size()); }
        Iterator end() const { return Iterator(m_p, m_limit, m_c0, m_g0, m_groups, m_splits, Size(), Size()); }

      private:
        friend class ChannelMap;
        Range(const ChannelMap& map, int c0, int c1, int g0, int g1, int splits)
            : m_p(map.m_map), m_limit(map.m_limit), m_c0(c0), m_g0(g0), m_colours(std::max(c1 - c0, 0)),
              m_groups(std::max(g1 - g0, 0)), m_splits(std::max(splits, 0))
        {
        }
        int Size() const { return m_colours * m_groups * m_splits; }

        const Table* m_p;
        uint32_t m_limit;
        int m_c0, m_g0, m_colours, m_groups, m_splits;
    };

    // Every mapped channel.
    Range All() const { return Range(*this, 0, m_colours, 0, m_groups, m_splits); }
    // The mapped channels of one colour (all its groups).
    Range OfColour(int colour) const
    {
        return InColours(colour) ? Range(*this, colour, colour + 1, 0, m_groups, m_splits) : Empty();
    }
    // The mapped channels of one head (colour and group).
    Range OfHead(int colour, int group) const
    {
        return InColours(colour) && group >= 0 && group < m_groups
                   ? Range(*this, colour, colour + 1, group, group + 1, m_splits)
                   : Empty();
    }
    // The first split part of every head, when it names a channel: one channel a head (whatever the split count).
    Range HeadFirsts() const { return Range(*this, 0, m_colours, 0, m_groups, 1); }
    // The first split part of every head of one colour.
    Range HeadFirstsOfColour(int colour) const
    {
        return InColours(colour) ? Range(*this, colour, colour + 1, 0, m_groups, 1) : Empty();
    }

    // The same walks with a callback.
    template <class F> bool ForEach(F&& f) const { return Walk(All(), f); }
    template <class F> bool ForEachOfColour(int colour, F&& f) const { return Walk(OfColour(colour), f); }
    template <class F> bool ForEachOfHead(int colour, int group, F&& f) const { return Walk(OfHead(colour, group), f); }
    template <class F> bool ForEachHeadFirst(F&& f) const { return Walk(HeadFirsts(), f); }
    template <class F> bool ForEachHeadFirstOfColour(int colour, F&& f) const
    {
        return Walk(HeadFirstsOfColour(colour), f);
    }

  private:
    ChannelMap(const Table* map, uint32_t limit, uint32_t colours, uint32_t groups, uint32_t splits)
        : m_map(map), m_limit(std::min(limit, kMaxChannels)), m_colours(int(std::min<uint32_t>(colours, kMaxColours))),
          m_groups(int(std::min<uint32_t>(groups, kMaxGroups))), m_splits(int(std::min<uint32_t>(splits, kMaxSplits)))
    {
    }
    bool InColours(int colour) const { return colour >= 0 && colour < m_colours; }
    Range Empty() const { return Range(*this, 0, 0, 0, 0, 0); }

    template <class F> static bool Walk(const Range& range, F& f)
    {
        for (const MappedChannel& e : range) {
            if constexpr (std::is_same_v<std::invoke_result_t<F&, const MappedChannel&>, bool>) {
                if (!f(e)) return false;
            } else {
                f(e);
            }
        }
        return true;
    }

    const Table* m_map;
    uint32_t m_limit;
    int m_colours;
    int m_groups;
    int m_splits;
};
