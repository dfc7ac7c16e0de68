/*
 * Builds the print mask from an ink volume above 0.1, or clears its half at or below that; the
 * result is kept and returned.
 */
#include "passproc/internal/job_masks.h"

int CJobMasks::BuildPrintMask(float inkVolume, const PrintMaskShape& shape, const std::string& folder,
                              const Notify& notify)
{
    if (inkVolume > 0.1f) {
        // Each message from the mask build reaches notify as its first text, with an empty second.
        m_inkVolumeResult =
            m_printMask.BuildForInkVolume(inkVolume, shape, folder, [notify](const char* text) { notify(text, ""); });
    } else {
        m_inkVolumeResult = 0;
        m_printMask.ClearHalf();
    }
    return m_inkVolumeResult;
}
