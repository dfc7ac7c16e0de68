// The module as an outside host uses it: loaded by name, created through its one export and driven through the
// five slots of its interface by position, as a host compiled on its own from the public header would.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "feather/eclosion.h"
#include "feather/testing/feather_test_util.h"
#include "platform/kernel/library.h"

namespace {

using feather::testkit::HostFolderScope;
using feather::testkit::Record;

using CreateFn = int (*)(CEclosionProcVirtual**);
using InitFn = int (*)(void*, const tag_ECLOSION_PARAM*);
using ProcessFn = int (*)(void*, unsigned, int, int, int, int, unsigned char*, int, int, int, int);
using IntFn = int (*)(void*);
using LinesFn = uint16_t (*)(void*);

// The entry of a slot in the object's table of virtual operations.
template <class F> F Slot(CEclosionProcVirtual* object, int slot)
{
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<F>(table[slot]);
}

class FeatherHost : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.Load(FEATHER_MODULE_FOLDER, "Sorvane.dll"));
        create = library.GetProcAs<CreateFn>("CreateModuleObject");
        ASSERT_NE(create, nullptr);
    }
    HostFolderScope host;
    CLibrary library;
    CreateFn create = nullptr;
};

TEST_F(FeatherHost, DrivesTheModuleThroughTheFiveSlots)
{
    CEclosionProcVirtual* object = nullptr;
    ASSERT_EQ(create(&object), 1);
    ASSERT_NE(object, nullptr);

    const tag_ECLOSION_PARAM p = Record(2, 50, 40, 4); // fog, 8 feather rows
    EXPECT_EQ(Slot<InitFn>(object, 0)(object, nullptr), 0);
    EXPECT_EQ(Slot<InitFn>(object, 0)(object, &p), 1);
    EXPECT_EQ(Slot<IntFn>(object, 2)(object), 1);
    EXPECT_EQ(Slot<LinesFn>(object, 3)(object), 8);
    ASSERT_EQ(host.Recorded().size(), 1u); // the conversion went through the template library

    // A middle pass gets both masks: rows 0..7 and 24..31 of the block change, and together a seam prints each
    // dot once (mask A of rows 0..7 and mask B of the same mask rows are complements).
    std::vector<uint8_t> data(32 * 900, 0xFF);
    EXPECT_EQ(Slot<ProcessFn>(object, 1)(object, 4, 0, 1, 10, 1, data.data(), 32, 900, 1, 0), 1);
    for (int r = 8; r < 24; ++r)
        for (int j = 0; j < 900; ++j)
            ASSERT_EQ(data[size_t(r) * 900 + size_t(j)], 0xFF) << r;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 900; ++j)
            ASSERT_EQ(data[size_t(i) * 900 + size_t(j)] ^ data[size_t(24 + i) * 900 + size_t(j)], 0xFF) << i;

    EXPECT_EQ(Slot<IntFn>(object, 4)(object), 1);
    EXPECT_EQ(Slot<IntFn>(object, 4)(object), 1);
    std::vector<uint8_t> untouched(32 * 900, 0xFF);
    EXPECT_EQ(Slot<ProcessFn>(object, 1)(object, 4, 0, 1, 10, 1, untouched.data(), 32, 900, 1, 0), 1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(32 * 900, 0xFF));
    delete object; // through the virtual destructor after the five slots
}

TEST_F(FeatherHost, ExportRefusesANullOutPointer)
{
    EXPECT_EQ(create(nullptr), 0);
}

TEST_F(FeatherHost, TemplateLibraryIsFoundBesideTheModule)
{
    // This test program does not link the template library: the module brought it in through its own run path.
    void* loaded = dlopen("libtemplate.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(dlsym(loaded, "jfnjifhwowo0"), &info), 0);
    dlclose(loaded);
    EXPECT_EQ(std::filesystem::canonical(info.dli_fname).parent_path(),
              std::filesystem::canonical(FEATHER_MODULE_FOLDER));
}

TEST_F(FeatherHost, ModuleShowsNothingButItsExport)
{
    for (const char* inner : {"_ZN13CEclosionProc4InitEPK18tag_ECLOSION_PARAM", "WriteFileAtomic",
                              "_ZN3dib7ReadBmpERKSt6vectorIhSaIhEERNS_4CDibEPNSt7__cxx1112basic_stringIcSt11char_"
                              "traitsIcESaIcEEE"})
        EXPECT_EQ(library.GetProc(inner), nullptr) << inner;
}

} // namespace
