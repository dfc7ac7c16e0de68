// Feeds arbitrary bytes as a head-area side file. Whatever the text, the rules read must be sound (every range
// low to high, a combination index of 0 to 7) and the same whether the text comes from a file or from memory,
// and reading it again must give the same rules.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "passproc/phacontroller.h"
#include "platform/kernel/system.h"

namespace {

using Range = CPHAController::Range;

bool SameRules(const CPHAController& a, const CPHAController& b)
{
    if (a.DirectionList(0) != b.DirectionList(0) || a.DirectionList(1) != b.DirectionList(1)) return false;
    if (a.CombinationIndex() != b.CombinationIndex() || a.GetCtlVal() != b.GetCtlVal()) return false;
    if (a.GetReLines() != b.GetReLines() || !(a.GetStepRate() == b.GetStepRate())) return false;
    if (a.FilledLineMasks() != b.FilledLineMasks()) return false;
    return true;
}

void CheckSound(const CPHAController& c)
{
    for (int d = 0; d < 2; ++d)
        for (const Range& r : c.DirectionList(d))
            if (r.low > r.high) std::abort();
    if (c.CombinationIndex() < 0 || c.CombinationIndex() > 7) std::abort();
    for (const auto& [key, list] : c.FilledLineMasks()) {
        if (c.LineMaskList(key[0], key[1], key[2], key[3], key[4]) == nullptr) std::abort();
        for (const Range& range : list)
            if (range.low > range.high) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CPHAController fromText, again, fromFile;
    static const std::string path = GetPrivateTempFolder() + "/phactl-fuzz-" + std::to_string(getpid()) + ".ini";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fromText.SetHeadCmb(2, 1, 2);
    fromText.LoadCtlText(text, 0.5f);
    CheckSound(fromText);
    (void)fromText.GetPassDir(int(size));
    (void)fromText.CheckLineMask(int(size), 1, 0, 1, 1);

    again.SetHeadCmb(2, 1, 2);
    again.LoadCtlText(text, 0.5f);
    if (!SameRules(fromText, again)) std::abort();

    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    fromFile.SetHeadCmb(2, 1, 2);
    if (fromText.Stamped()) {
        // No image lies beside the file: a stamped one is refused whole.
        if (fromFile.LoadCtlFile(path.c_str(), 0.5f) != 0 || !fromFile.DirectionList(0).empty() ||
            !fromFile.FilledLineMasks().empty())
            std::abort();
        return 0;
    }
    if (fromFile.LoadCtlFile(path.c_str(), 0.5f) != 1) std::abort();
    if (!SameRules(fromText, fromFile)) std::abort();
    return 0;
}
