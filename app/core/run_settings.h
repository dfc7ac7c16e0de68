#pragma once
// CRunSettings: the operator's settings of the run, kept beside the application object (which owns them: one set
// per application object, no global). Start-up reads them from the profile; the maintenance code check and the
// pages that change one call its setter.
#include <cstdint>
#include <string>
#include <utility>

class CRunSettings
{
  public:
    // Profile PRINTER\UiUnit: 0 mm, 1 inch, 2 mil.
    uint32_t UiUnit() const { return m_nUiUnit; }
    void SetUiUnit(uint32_t unit) { m_nUiUnit = unit; }
    // Maintenance access level.
    uint32_t AccessLevel() const { return m_nAccessLevel; }
    void SetAccessLevel(uint32_t level) { m_nAccessLevel = level; }
    // Wrong maintenance codes entered in a row.
    uint32_t WrongCodes() const { return m_nWrongCodes; }
    void SetWrongCodes(uint32_t count) { m_nWrongCodes = count; }
    // No maintenance code is checked before this tick (after repeated wrong ones).
    uint64_t CodeRetryTick() const { return m_nCodeRetryTick; }
    void SetCodeRetryTick(uint64_t tick) { m_nCodeRetryTick = tick; }
    // Caption of the program's message boxes; start-up replaces it with the OEM message title.
    const std::string& MsgTitle() const { return m_strMsgTitle; }
    void SetMsgTitle(std::string title) { m_strMsgTitle = std::move(title); }

  private:
    uint32_t m_nUiUnit = 0;
    uint32_t m_nAccessLevel = 0;
    uint32_t m_nWrongCodes = 0;
    uint64_t m_nCodeRetryTick = 0;
    std::string m_strMsgTitle = "Velkor";
};
