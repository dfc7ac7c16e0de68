// Until the channel-order conversion joins the library, a slot's "conversion" is a plain copy of its source
// rows into its destination: enough for the hand-off between the pipeline and the converter threads to be
// exercised end to end.
#include <algorithm>
#include <cstring>

#include "passproc/internal/convert_entry.h"

void ConvertSlotByHeadType(uint32_t /*headType*/, const tag_SlotConversion& slot)
{
    if (!slot.source || !slot.destination) return;
    std::memcpy(slot.destination, slot.source, std::min(slot.sourceBytes, slot.destinationBytes));
}
