/*
 * Keeps the next task id in the profile under PRINTER\LastTaskID. Update stores one past the given
 * id, and Read takes the stored value back, or 0 when there is none.
 */
#include "app/core/next_task_id.h"

#include "app/core/internal/app_log.h"
#include "app/core/settings_file.h"
#include "platform/kernel/log.h"
#include "platform/ui/wnd.h"

void CNextTaskId::Update(UINT id)
{
    m_nNextTaskId = id + 1;
    if (!m_profile.WriteProfileInt("PRINTER", "LastTaskID", static_cast<int>(m_nNextTaskId)))
        Log(LogLevel::Warning, kAppLogModule, "the next task id could not be written to the profile");
}

void CNextTaskId::Read()
{
    m_nNextTaskId = m_profile.GetProfileInt("PRINTER", "LastTaskID", 0);
}
