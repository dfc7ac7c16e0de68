// The system information page on the simulated printer with the shipped RIP descriptions: its three texts, the
// RIP list, the default description file, and adding a description file, which the image data source's own reader
// must take before its row appears.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/bundles/owner_bundles.h"
#include "app/machine/sys_info_page.h"
#include "app/machine/testing/maint_sim_fixture.h"
#include "common/image_records.h"
#include "common/job_records.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "imagesrc/pellow/ripman.h"
#include "imagesrc/pellow/writers/rdv_writer.h"

namespace {

namespace fs = std::filesystem;

class SysInfoSim : public MachineSim
{
  public:
    void SetUp() override
    {
        MachineSim::SetUp();
        ripFolder = App().ProgramFiles().AppDir() + "/Driver/RIP/";
        fs::create_directories(ripFolder);
        for (const auto& [name, bytes] : DefaultRipDescriptions())
            ASSERT_TRUE(WriteFileAtomic(ripFolder + name, bytes));
        ASSERT_EQ(CImgDataSrc::GetRipMan()->EnumAllRiptype(ripFolder.c_str()), 1);
        App().Links().SetMainDlgLink(&link);
        ASSERT_TRUE(parent.CreateEx(0, "InfoParent", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 600), nullptr, 0));
    }
    void TearDown() override
    {
        page.reset();
        parent.DestroyWindow();
        App().Links().SetMainDlgLink(nullptr);
        CImgDataSrc::GetRipMan()->EnumAllRiptype((App().ProgramFiles().AppDir() + "/none/").c_str());
        MachineSim::TearDown();
    }
    void MakePage()
    {
        page =
            std::make_unique<CSysInfoPage>(App().Machine(), App().ProgramFiles(), App().RunSettings(),
                                           App().MachineConfig(), App().ConfigSet(), App().Oem(), ErrorReportOf(App()));
        ASSERT_TRUE(page->Create(kSysInfoPageTemplate, &parent));
    }
    std::string Shown(UINT id)
    {
        CString s;
        page->GetDlgItemText(int(id), s);
        return s.GetString();
    }
    void Choose(int index)
    {
        static_cast<CComboBox*>(page->GetDlgItem(kSiDefaultIndex))->SetCurSel(index);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(kSiDefaultIndex, CBN_SELCHANGE), 0);
    }
    void Switch(bool on)
    {
        page->CheckDlgButton(kSiDefaultOn, on ? 1 : 0);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(kSiDefaultOn, BN_CLICKED), 0);
    }
    // Adds the description file at path through the page's file dialog; the message box that is to follow is
    // answered and noted.
    void Add(const std::string& path, bool told)
    {
        ui_test::AnswerNextFileDialog({path});
        if (told) AnswerBox(IDOK);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(kSiAddRip, BN_CLICKED), 0);
    }
    std::string Description(const std::string& name, RdvLayout layout)
    {
        const std::string path = App().ProgramFiles().AppDir() + "/" + name;
        layout.tables = IdentityTables(1, 4);
        EXPECT_TRUE(WriteFileAtomic(path, BuildRdv(layout)));
        return path;
    }

    std::string ripFolder;
    CRecordingMainLink link;
    CWnd parent;
    std::unique_ptr<CSysInfoPage> page;
};

TEST_F(SysInfoSim, TextsTellVersionConfigurationAndBoards)
{
    EXPECT_EQ(SysInfoVersionText("Dec 15 2026", 0), "V2.1.2.3 Dec 15 2026 CE S32 G ***");
    EXPECT_EQ(SysInfoVersionText("Dec 15 2026", 23), "V2.1.2.3 Dec 15 2026 CE S32 C23 ***");
    ASSERT_TRUE(App().ConfigSet().LoadFromFile(VELKOR_SIMPRINTER "/PCS.pcm"));
    App().MachineConfig().SetMachineType(2);
    fs::create_directories(App().ProgramFiles().AppDir() + "/oem");
    std::ofstream(App().ProgramFiles().AppDir() + "/oem/printer.ini") << "[JQX]\nMachType=TX-9\n";
    ASSERT_TRUE(App().Oem().Load((App().ProgramFiles().AppDir() + "/oem/printer.ini").c_str()));
    MakePage();
    const uint32_t id = App().Machine().Driver().GetCurPrinterInfo()->dwHeadBoardId;
    EXPECT_TRUE(std::regex_match(Shown(kSiVersion),
                                 std::regex("V2\\.1\\.2\\.3 [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} CE S32 " +
                                            (id ? "C" + std::to_string(id) : std::string("G")) + " \\*\\*\\*")))
        << Shown(kSiVersion);
    const tag_PCSHeader* h = App().ConfigSet().GetHeader();
    EXPECT_EQ(Shown(kSiConfig), "TX-9    " + std::string(h->szComment, strnlen(h->szComment, 16)) + "  M2 ZE 2 ");
    // The simulated board's main FPGA version word and the other words of the printer information.
    const tag_Printer_Info& info = *App().Machine().Driver().GetCurPrinterInfo();
    EXPECT_EQ(info.dwMainFpgaVer, board->Register(15));
    char boards[160];
    std::snprintf(boards, sizeof boards, "MB: %04x-%02x-%02x CB:%08X / %08X  DP:%X / %X ", board->Register(15) >> 16,
                  (board->Register(15) >> 8) & 0xFF, board->Register(15) & 0xFF, info.dwMovFpgaVer[0],
                  info.dwMovFpgaVer[1], info.dwMcuId, info.dwVersion32);
    EXPECT_EQ(Shown(kSiBoards), boards);
}

// The list shows the image data source's descriptions in its order; without a default file the check box is
// clear and nothing is chosen; a default chosen writes its signature, switched off deletes the file, and an index
// without a description is reported (error 80) and clears the check box.
TEST_F(SysInfoSim, RipListAndTheDefaultDescription)
{
    MakePage();
    CRipManager* rips = CImgDataSrc::GetRipMan();
    CListCtrl& list = page->RipList();
    ASSERT_EQ(list.GetItemCount(), rips->GetRipItemCount());
    ASSERT_EQ(list.GetItemCount(), int(DefaultRipDescriptions().size()));
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const tag_RIPITEM* item = rips->GetRipItemByIndex(i);
        EXPECT_EQ(std::string(list.GetItemText(i, 0)), std::to_string(i));
        EXPECT_EQ(std::string(list.GetItemText(i, 1)), item->szExt);
        EXPECT_EQ(std::string(list.GetItemText(i, 2)), item->szFileName);
        EXPECT_EQ(std::string(list.GetItemText(i, 3)), item->szName);
    }
    EXPECT_EQ(page->IsDlgButtonChecked(kSiDefaultOn), 0u);
    EXPECT_EQ(static_cast<CComboBox*>(page->GetDlgItem(kSiDefaultIndex))->GetCurSel(), -1);

    const std::string file = page->DefaultFilePath();
    Switch(true);
    Choose(2);
    uint32_t stored = 0;
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(&stored), 4);
    EXPECT_EQ(fs::file_size(file), 4u);
    EXPECT_EQ(stored, rips->GetRipItemByIndex(2)->dwSignature);
    // Made again, the page finds its default.
    MakePage();
    EXPECT_EQ(page->IsDlgButtonChecked(kSiDefaultOn), 1u);
    EXPECT_EQ(static_cast<CComboBox*>(page->GetDlgItem(kSiDefaultIndex))->GetCurSel(), 2);
    Switch(false);
    EXPECT_FALSE(fs::exists(file));
    // An index the image data source has no description for.
    page->m_nDefaultIndex = rips->GetRipItemCount();
    page->UpdateData(FALSE);
    page->CheckDlgButton(kSiDefaultOn, 1);
    page->m_bDefault = 1;
    static_cast<CComboBox*>(page->GetDlgItem(kSiDefaultIndex))->AddString("99");
    Choose(rips->GetRipItemCount());
    EXPECT_EQ(link.calls, std::vector<std::string>{"LogMessage 0 80 (null)"});
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(page->IsDlgButtonChecked(kSiDefaultOn), 0u);
}

// A description file of the current form goes into the RIP folder and its row appears once the image data source
// has read the copy; a wrong magic (the older form included), a wrong sum and a known signature are told and add
// nothing; a copy over an existing file adds no row and leaves the source's list as it was.
TEST_F(SysInfoSim, AddingADescription)
{
    MakePage();
    CRipManager* rips = CImgDataSrc::GetRipMan();
    const int before = rips->GetRipItemCount();
    RdvLayout layout;
    layout.signature = 0x5A17;
    layout.ext = "zz";
    layout.name = "Zed RIP";
    layout.magic = kRdvMagic40;
    Add(Description("zed.rdv", layout), false);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(rips->GetRipItemCount(), before + 1);
    EXPECT_TRUE(fs::exists(ripFolder + "zed.rdv"));
    CListCtrl& list = page->RipList();
    ASSERT_EQ(list.GetItemCount(), before + 1);
    EXPECT_EQ(std::string(list.GetItemText(before, 1)), "zz");
    EXPECT_EQ(std::string(list.GetItemText(before, 3)), "Zed RIP");

    RdvLayout older = layout;
    older.signature = 0x5A18;
    older.magic = kRdvMagic72;
    RdvLayout known = layout;
    known.signature = rips->GetRipItemByIndex(1)->dwSignature;
    known.ext = "kk";
    const std::string damaged = Description("damaged.rdv", [&] {
        RdvLayout d = layout;
        d.signature = 0x5A19;
        return d;
    }());
    {
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.put('!');
    }
    Add(Description("older.rdv", older), true);
    Add(damaged, true);
    Add(Description("known.rdv", known), true);
    EXPECT_EQ(boxes, (std::vector<std::string>{Text(kSiWrongMagic), Text(kSiWrongSum), Text(kSiDuplicate)}));
    // A new signature whose file name is already in the RIP folder.
    RdvLayout clash = layout;
    clash.signature = 0x5A20;
    std::ofstream(ripFolder + "clash.rdv") << "an operator's own file";
    boxes.clear();
    Add(Description("clash.rdv", clash), false);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(rips->GetRipItemCount(), before + 1);
    EXPECT_EQ(list.GetItemCount(), before + 1);
    for (const char* name : {"older.rdv", "damaged.rdv", "known.rdv"})
        EXPECT_FALSE(fs::exists(ripFolder + name)) << name;
}

} // namespace
