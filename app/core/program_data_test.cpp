// The data files the build writes into the program folder, read as the program reads them.
#include "app/core/error_texts.h"
#include "app/core/head_waveform.h"
#include "app/core/ink_table.h"
#include "app/core/language_pack.h"

#include "board/quandle/waveform_file.h"
#include "common/print_param.h"
#include "platform/kernel/system.h"
#include "platform/ui/resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

TEST(ProgramData, TheInkTableNamesTheInksOfTheShippedMachines)
{
    tag_InkIdEntry table[kInkIdEntries] = {};
    ReadInkIdTable(JoinPath(GetProgramFolder(), kInkIdTableFile).c_str(), table);
    const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "LightCyan", "LightMagenta", "LightBlack", "White"};
    for (int i = 0; i < kInkIdEntries; ++i) {
        EXPECT_EQ(table[i].bUsed, i < 8 ? 1u : 0u) << i;
        if (i < 8) {
            EXPECT_STREQ(table[i].szName, names[i]);
            EXPECT_EQ(table[i].dwValue, uint32_t(i));
        }
    }
    EXPECT_EQ(table[0].dwColour, 0xFFFF00u); // cyan in 0x00BBGGRR
}

TEST(ProgramData, TheErrorTextsCoverTheCodesTheProgramReports)
{
    CERMan man;
    ASSERT_TRUE(man.Load(JoinPath(GetProgramFolder(), kErrorTextFile).c_str()));
    // Printer initialisation (5, 110 - r for the driver's codes, 1190, 1191, 93, 120 - r for homing), the job
    // start (-r for the driver's and the pass processor's codes), job failures (300 - r), the feed warning
    // (350 + 1), media measurement (60 - r), the speed level, the hot head, an unreadable file, no print mode.
    const UINT codes[] = {5,   111, 112, 113, 114, 116, 117, 118, 119, 1190, 1191, 93,  121,  122, 123,  124, 125,
                          126, 127, 128, 129, 130, 131, 132, 133, 134, 135,  136,  137, 138,  139, 1121, 1,   2,
                          3,   6,   9,   10,  11,  13,  19,  21,  22,  23,   24,   25,  26,   27,  28,   29,  300,
                          309, 310, 312, 313, 318, 330, 351, 62,  63,  66,   67,   100, 1999, 79,  999};
    for (const UINT code : codes) {
        CString text, details;
        EXPECT_TRUE(man.GetErrorText(code, text, details)) << code;
        EXPECT_FALSE(text.IsEmpty()) << code;
    }
    EXPECT_EQ(man.Count(), std::size(codes));
}

TEST(ProgramData, TheLanguagePackHoldsTheStartUpTextsAndTheUnknownErrorText)
{
    const std::shared_ptr<CResourcePack> pack = ReadLanguagePack(JoinPath(GetProgramFolder(), kLanguagePackFile));
    ASSERT_TRUE(pack);
    for (const UINT id : {51459u, 51602u, 51603u, 51604u, 51607u, 51611u, 51670u, 51748u, 51814u}) {
        const std::string* text = pack->FindString(id);
        ASSERT_TRUE(text) << id;
        EXPECT_FALSE(text->empty()) << id;
    }
    // What windows load from the program's own pack by name stays out of this one, so that no lookup depends on
    // the order of the chain. Bitmap 205 is in both: here the run-information panel's strip of 16 x 16 icons,
    // which the panel takes from this pack by name; the program's own pack holds the digit strip.
    EXPECT_FALSE(pack->FindMenu(142));
    EXPECT_FALSE(pack->HasBitmap(153));
    CBitmap runInfo;
    ASSERT_TRUE(runInfo.Attach(pack->LoadBitmap(205)));
    const CSize strip = runInfo.GetBitmapDimension();
    EXPECT_EQ(strip.cy, 16);
    EXPECT_EQ(strip.cx % 16, 0);
    // An unlisted code through the shipped pack and texts, as the program shows it.
    CResourceChain::Get().Clear();
    ASSERT_TRUE(UseLanguagePack(GetProgramFolder()));
    CERMan man;
    ASSERT_TRUE(man.Load(JoinPath(GetProgramFolder(), kErrorTextFile).c_str()));
    CString text, details;
    EXPECT_FALSE(man.GetErrorText(4242, text, details));
    EXPECT_EQ(text.str(), "未知错误（代码 4242）");
    CResourceChain::Get().Clear();
}

TEST(ProgramData, TheHeadWaveformFileLoadsWithTheFoldersKey)
{
    const std::string folder = GetProgramFolder();
    auto param = std::make_unique<tag_PRINT_PARAM>();
    ASSERT_TRUE(LoadHeadWaveformFile(JoinPath(folder, kHeadWaveformFile), folder, *param));
    quandle::tag_WAVE_TABLE table;
    std::memcpy(&table, reinterpret_cast<const uint8_t*>(param.get()) + 76484, sizeof table);
    EXPECT_TRUE(quandle::WaveTableSumOk(table));
    EXPECT_GE(table.Segment[0].Wave[0].fBaseVoltage, 1.0f) << "a waveform the head drivers take";
}
