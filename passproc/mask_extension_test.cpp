// The optional mask extension library of the program folder, bound at the module set-up.
#include <gtest/gtest.h>

#include "passproc/internal/print_data_core.h"
#include "passproc/testing/scratch_folder.h"
#include "platform/kernel/log.h"

namespace {

// One module to install: whether it should bind, and the entry point it lacks, which is printed in
// failure messages.
struct ExtensionCase
{
    const char* module;
    bool binds;
    const char* missing;
};

// Each module lacking one of the four functions must leave the processor without the extension and
// log the warning from Bind.
TEST(MaskExtension, BindsAllFourOrNone)
{
    const ExtensionCase cases[] = {
        {MASKEXT_FULL, true, ""},
        {MASKEXT_WITHOUT1, false, "QV_InitTaskMask"},
        {MASKEXT_WITHOUT2, false, "QV_GetPassImgLineOff"},
        {MASKEXT_WITHOUT3, false, "QV_SrcDataLineMask"},
        {MASKEXT_WITHOUT4, false, "QV_ReleaseMask"},
    };
    for (const auto& c : cases) {
        CScratchFolder folder;
        folder.Install(c.module, "libPashet.so");
        CLogCapture log;
        CPrintDataCore proc;
        proc.SetConverterCountOverride(1);
        proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
        EXPECT_EQ(proc.HasMaskExtension(), c.binds) << "without " << c.missing;
        if (!c.binds) {
            EXPECT_TRUE(log.Contains("passproc", "lacks one of its four functions")) << c.missing;
        }
    }
}

// With an empty folder the extension is absent, and since Bind logs that at debug level, no
// passproc line may reach warning level.
TEST(MaskExtension, AbsentIsNoError)
{
    CScratchFolder folder;
    CLogCapture log;
    CPrintDataCore proc;
    proc.SetConverterCountOverride(1);
    proc.InitModule(const_cast<char*>(folder.Path().c_str()), 0);
    EXPECT_FALSE(proc.HasMaskExtension());
    for (const auto& line : log.Lines())
        EXPECT_FALSE(line.module == "passproc" && line.level >= LogLevel::Warning) << line.message;
}

} // namespace
