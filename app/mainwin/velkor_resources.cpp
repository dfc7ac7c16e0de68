/*
 * Parses the built-in resource text once into a shared pack and adds it to the resource chain when
 * kVelkorModule is absent.
 */
#include "app/mainwin/velkor_resources.h"

#include "platform/kernel/log.h"
#include "platform/ui/resource.h"

extern const char* const kVelkorResourceText;

std::shared_ptr<CResourcePack> VelkorResourcePack()
{
    // A function-local static is built once, even when first calls run concurrently; a failed
    // parse is only logged.
    static const std::shared_ptr<CResourcePack> pack = [] {
        auto p = std::make_shared<CResourcePack>();
        std::string error;
        if (!p->LoadText(kVelkorResourceText, std::string(), &error))
            Log(LogLevel::Error, "velkor", "the program's own resources do not load: " + error);
        return p;
    }();
    return pack;
}

void UseVelkorResources()
{
    CResourceChain& chain = CResourceChain::Get();
    if (!chain.Module(kVelkorModule)) chain.AddModule(kVelkorModule, VelkorResourcePack());
}
