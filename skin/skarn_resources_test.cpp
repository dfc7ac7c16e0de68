#include "skin/internal/skarn_resources.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "skin/skinbtn.h"
#include "skin/xpbutton.h"

namespace {

// On first use a control puts the library's own pack into the chain as module "Skarn", after what the program
// put there; a "Skarn" module the program put there itself stays.
TEST(SkarnResources, FirstUseAddsTheOwnPackUnlessTheProgramDid)
{
    AfxUiInit();
    CResourceChain& chain = CResourceChain::Get();
    chain.RemoveModule(kSkarnModule);
    auto program = std::make_shared<CResourcePack>();
    chain.AddModule("Program", program, 0);
    {
        CXPButton b;
        ASSERT_EQ(chain.Module(kSkarnModule), SkarnResourcePack());
        auto order = chain.Order();
        auto p = std::find(order.begin(), order.end(), "Program"), s = std::find(order.begin(), order.end(), "Skarn");
        EXPECT_LT(p - order.begin(), s - order.begin());
        CBitmap marks;
        EXPECT_TRUE(marks.LoadBitmap(12159)); // from the bytes built into the library
        EXPECT_EQ(marks.GetBitmapDimension(), CSize(192, 16));
    }
    // The program's own module of that name (with its own pictures) is left where the program put it.
    auto own = std::make_shared<CResourcePack>();
    chain.RemoveModule(kSkarnModule);
    chain.AddModule(kSkarnModule, own, 0);
    {
        CSkinBtn b;
        EXPECT_EQ(chain.Module(kSkarnModule), own);
        EXPECT_EQ(chain.Order().front(), kSkarnModule);
    }
    chain.RemoveModule("Program");
    chain.RemoveModule(kSkarnModule);
    SkarnUseOwnResources();
    EXPECT_EQ(chain.Module(kSkarnModule), SkarnResourcePack());
}

} // namespace
