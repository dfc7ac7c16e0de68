#pragma once
// CNextTaskId: the id the next task takes, kept in the profile (PRINTER\LastTaskID) so that ids go on from one run
// to the next. The print queue, the special tasks and the task settings number tasks from it. UI thread only.
#include "platform/ui/uitypes.h"

#include <cstdint>

class CSettingsFile;

class CNextTaskId
{
  public:
    // The id kept in profile, which outlives this object.
    explicit CNextTaskId(CSettingsFile& profile) : m_profile(profile) {}
    CNextTaskId(const CNextTaskId&) = delete;
    CNextTaskId& operator=(const CNextTaskId&) = delete;

    UINT Get() const { return m_nNextTaskId; }
    // The next task id is id + 1, written to the profile.
    void Update(UINT id);
    // Takes the id the profile keeps (the start).
    void Read();

  private:
    CSettingsFile& m_profile;
    uint32_t m_nNextTaskId = 0;
};
