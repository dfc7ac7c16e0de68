#pragma once
// The job mode's words that the line readers read, by what they mean. The record's field names are being
// settled; every reader-side use goes through here so that a rename touches these lines only.
#include "common/task_records.h"

inline bool ModeMirror(const tag_IMGPROCMODE& m)
{
    return m.Settings.bOption1138 != 0;
}
inline bool ModeReverseRead(const tag_IMGPROCMODE& m)
{
    return m.Settings.bOption1102 != 0;
}
inline bool ModeExactLineScale(const tag_IMGPROCMODE& m)
{
    return m.Settings.bModeFlag5 != 0;
}
inline float ModeColourBarWidthMm(const tag_IMGPROCMODE& m)
{
    return m.Settings.fOptLen1;
}
inline float ModeColourBarGapMm(const tag_IMGPROCMODE& m)
{
    return m.Settings.fOptLen0;
}
inline float ModeColourBarPitchMm(const tag_IMGPROCMODE& m)
{
    return m.Settings.fOptLen2;
}
inline int ModeLabelGapMm(const tag_IMGPROCMODE& m)
{
    return int(m.Settings.nOptMm1);
}
inline int ModeLabelHeightMm(const tag_IMGPROCMODE& m)
{
    return int(m.Settings.nOptMm0);
}
