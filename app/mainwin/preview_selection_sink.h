#pragma once
#include "platform/ui/uitypes.h"

// A window that takes the large preview's selection (client coordinates of the preview).
class CPreviewSelectionSink
{
  public:
    virtual ~CPreviewSelectionSink() = default;
    virtual void SetCropFromPreview(const RECT* selection) = 0;
};
