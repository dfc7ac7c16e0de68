/*
 * Builds a resource pack once per process from files and text compiled into the library, and puts
 * it into the process-wide resource chain as the library's module. The pack's file reader answers
 * only names found in the built-in table. SkarnUseOwnResources runs on first use of a control
 * (CSkinBtn's constructor calls it) and holds a mutex across its check and add.
 */
#include "skin/internal/skarn_resources.h"

#include <mutex>

#include "platform/kernel/log.h"
#include "skin/internal/skarn_pack_data.h"

std::shared_ptr<CResourcePack> SkarnResourcePack()
{
    // A function-local static is made only once, even if the first calls come at the same time; a
    // load error is logged, and the pack is returned anyway.
    static std::shared_ptr<CResourcePack> pack = [] {
        auto p = std::make_shared<CResourcePack>();
        p->SetFileReader([](const std::string& path, std::vector<uint8_t>& bytes) {
            for (size_t i = 0; i < kSkarnPackFileCount; ++i)
                if (path == kSkarnPackFiles[i].name) {
                    bytes.assign(kSkarnPackFiles[i].bytes, kSkarnPackFiles[i].bytes + kSkarnPackFiles[i].size);
                    return true;
                }
            return false;
        });
        std::string error;
        if (!p->LoadText(kSkarnPackText, "", &error))
            Logf(LogLevel::Error, "Skarn", "built-in pack: %s", error.c_str());
        return p;
    }();
    return pack;
}

void SkarnUseOwnResources()
{
    // Looked at every time: a chain that was cleared (tests do) gets the pack back at the next use.
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    CResourceChain& chain = CResourceChain::Get();
    // A module of that name already in the chain, such as one the program added, is kept as it is.
    if (!chain.Module(kSkarnModule)) chain.AddModule(kSkarnModule, SkarnResourcePack());
}
