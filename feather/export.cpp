// The module's one export.
#include <new>

#include "feather/internal/eclosion_proc.h"

// Stores a new CEclosionProc through object and returns 1; returns 0 for a null object or a failed
// allocation.
extern "C" __attribute__((visibility("default"))) int CreateModuleObject(CEclosionProcVirtual** object)
{
    if (!object) return 0;
    *object = new (std::nothrow) CEclosionProc;
    return *object ? 1 : 0;
}
