// Feeds arbitrary bytes to the language pack's reader as the scrambled "Talqua.pack" of a program folder: the
// reader unscrambles, takes the container apart and parses the pack text, and refuses what it cannot take without
// reading past the bytes. A pack it takes answers its strings.
#include "app/formats/language_pack.h"
#include "platform/kernel/log.h"
#include "platform/kernel/testing/fuzz_files.h"
#include "platform/ui/resource.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        SetLogThreshold(LogLevel::Error);
        return fuzz_files::ScratchFolder() + "/Talqua.pack";
    }();
    fuzz_files::Write(path, data, size);
    if (const std::shared_ptr<CResourcePack> pack = ReadLanguagePack(path)) {
        for (UINT id : {51459u, 51460u, 51611u})
            (void)pack->FindString(id);
        (void)pack->FindDialog(166);
    }
    // The container alone, as the writer makes it: what decodes encodes back to a container that decodes the same.
    std::vector<LanguagePackFile> files;
    if (DecodeLanguagePack(data, size, files)) {
        const std::vector<uint8_t> again = EncodeLanguagePack(files);
        std::vector<LanguagePackFile> back;
        if (!DecodeLanguagePack(again.data(), again.size(), back) || back.size() != files.size()) std::abort();
        for (size_t i = 0; i < back.size(); ++i)
            if (back[i].name != files[i].name || back[i].bytes != files[i].bytes) std::abort();
    }
    return 0;
}
