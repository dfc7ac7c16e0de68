#pragma once
// The job mode's words that the line readers read, by what they mean. The record's field names are being
// settled; every reader-side use goes through here so that a rename touches these lines only.
#include "common/task_records.h"

inline bool ModeMirror(const tag_IMGPROCMODE& m)
{
    return m.Settings.bMirror != 0;
}
inline bool ModeReverseRead(const tag_IMGPROCMODE& m)
{
    return m.Settings.bReverseRead != 0;
}
inline bool ModeExactLineScale(const tag_IMGPROCMODE& m)
{
    return m.Settings.bExactLineScale != 0;
}
inline float ModeColourBarWidthMm(const tag_IMGPROCMODE& m)
{
    return m.Settings.fColourBarWidthMm;
}
inline float ModeColourBarGapMm(const tag_IMGPROCMODE& m)
{
    return m.Settings.fColourBarGapMm;
}
inline float ModeColourBarPitchMm(const tag_IMGPROCMODE& m)
{
    return m.Settings.fColourBarPitchMm;
}
inline int ModeLabelGapMm(const tag_IMGPROCMODE& m)
{
    return int(m.Settings.nLabelGapMm);
}
inline int ModeLabelHeightMm(const tag_IMGPROCMODE& m)
{
    return int(m.Settings.nLabelHeightMm);
}
