#pragma once
// CPrintOptView: the print options page, the main window's first tab. It shows the print and machine options of
// the parameter block in the operator's length unit, lets the operator choose the current print mode and opens
// the print mode editor, the tile-conveyor settings and a font dialog. Its apply button writes every field back,
// hands the block to the driver and stores it. Nothing reaches the block before apply, except the UV lamp choice
// (check boxes 1113..1116) while no access level is set.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/controls.h"
#include "skin/qvdialogex.h"

class CDataFiles;
class CConfigSet;
class CMachineOps;
class CPrintRoad;
class CPrinterSettings;
class CProgramFiles;
class CRunSettings;
class CMachineConfig;
class CSettingsFile;
class CSpecialTasks;

// What the print options page takes of the core.
struct PrintOptOwners
{
    CPrinterSettings& settings;
    CProgramFiles& files;                // the font name it sets
    const CRunSettings& runSettings;     // the unit and message title it reads
    const CMachineConfig& machineConfig; // the machine type it reads
    CDataFiles& dataFiles;               // the print modes, the current one
    CMachineOps& machine;
    CPrintRoad& road;       // the tile conveyor dialog's
    CConfigSet& configSet;  // the configuration set's options (roll and flat)
    CSettingsFile& profile; // Option\FontName, the current print mode; the print mode editor's
    // The pass count a RIP's job prints with.
    const CSpecialTasks& specialTasks;
};
struct tag_PRINT_PARAM;

enum : UINT {
    kPrintOptTemplateFull = 331,  // with the cleaning or capping features
    kPrintOptTemplateSmall = 334, // without them
    kPoApply = 1145,
    kPoModeEditor = 1146,
    kPoTileConveyor = 1147,
    kPoFont = 1060,
    kPoFontName = 1143,
    kPoColourBars = 1099,
    kPoPrintModes = 1100,
    kPoRipPasses = 1234, // the pass count of a RIP's job at the file's resolution
    kPoMediaStart = 1031,
    kPoMediaWidth = 1034,
    kPoMediaThickness = 1036,
    kPoUvLamp1 = 1113,         // the UV lamp choice: 1113..1116
    kPoColourBarSides = 51860, // the four entries of list 1099: 51860..51863
};

// The bits of the option word W (tag_PRINT_PARAM::dwPrintOptions) and of the clean option word V
// (dwCleanOptions) that only this page names; the others are common/'s print_opt and clean_opt.
namespace options_page {
constexpr uint32_t kKept19 = 1u << 19; // W: carried without a control
// W: the bits apply rebuilds (0..7, 9..14, 18 and 25); 4, 9..12, 14 and 18 stay clear.
constexpr uint32_t kRebuiltBits = 0x02047EFFu;
constexpr uint32_t kUvLamp1 = 1u << 20, kUvLamp2 = 1u << 21, kUvLamp3 = 1u << 22, kUvLamp4 = 1u << 23;
// V: check boxes 1137, 1136, 1133 and 1138; read by no other part.
constexpr uint32_t kCleanOption3 = 1u << 3, kCleanOption9 = 1u << 9, kCleanOption10 = 1u << 10,
                   kCleanOption11 = 1u << 11;
} // namespace options_page

// The page's check boxes and their bits: of the option word W (print_opt) or of the clean option word V.
struct PrintOptCheck
{
    UINT id;
    bool cleanWord; // V, else W
    uint32_t bit;
    bool inverted;
};

class CPrintOptView : public CQVDialogEx
{
  public:
    explicit CPrintOptView(const PrintOptOwners& owners, CWnd* parent = nullptr);
    ~CPrintOptView() override;

    // The page as the main window makes it: the template and feature mask of the configuration option word.
    static UINT TemplateFor(uint32_t configOptions);
    static uint32_t FeatureMaskOf(uint32_t configOptions) { return (configOptions >> 8) & 0xF; }
    void SetTemplate(UINT templateId, uint32_t featureMask);
    // Made as the main window makes it on the first choice of its tab; null when the window cannot be made.
    static CPrintOptView* Make(const PrintOptOwners& owners, CWnd* parent);

    BOOL LoadSettings();
    void SetUiUnit(int unit, LPCTSTR text);
    void UpdateMediaValues();
    void SetAccessLevel(BOOL anyLevel, BOOL serviceLevel);
    void FillPrintModeList();
    // The pass counts a RIP's job prints with in the print mode chosen in list 1100: they follow the file's
    // resolution, so the page names them for the resolutions of one, two and four lines of the heads.
    void ShowRipPassCounts();
    void OnPrintModeChosen();
    // What the page asks of the main window when the tile-conveyor dialog took the tile line: its tile-line
    // button set to the application's tile-line state.
    void SetTcmLineButtonHook(std::function<void()> hook) { m_tcmLineButton = std::move(hook); }

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnApply();
    void OnModeEditor();
    void OnTileConveyor();
    void OnFont();
    void OnUvLamp();
    // The page scrolls sideways by as much as its apply button lies beyond its width.
    void OnSize(UINT type, int cx, int cy);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

    int m_nColourBarSide = 3;
    int m_nPrintMode = -1;
    CString m_strFontName;
    CString m_strUnit = "mm";
    BOOL m_bLevel = FALSE;

  private:
    struct Fields;
    void LoadFrom(const tag_PRINT_PARAM& p);
    // Apply's steps 1 to 8 into p.
    void StoreInto(tag_PRINT_PARAM& p);
    void LoadUvLamps(uint32_t w);
    bool Full() const { return m_nTemplate == kPrintOptTemplateFull; }
    uint32_t MachineType() const;
    bool RollAndFlat() const;
    void Show(UINT id, bool shown);
    void Enable(UINT id, bool enabled);
    void ScrollTo(int pos);

    PrintOptOwners m_owners;
    UINT m_nTemplate = kPrintOptTemplateFull;
    uint32_t m_nFeatureMask = 0;
    int m_nUnit = 0;
    // Kept without a control: W bits 19 and 25, V bit 0, the roll/flat Y position (in the UI unit).
    uint32_t m_keptW = 0, m_keptV = 0;
    float m_fRollFlatY = 0;
    Fields* m_pFields;
    CComboBox m_colourBars, m_printModes;
    std::function<void()> m_tcmLineButton;
    int m_nScrollPos = 0, m_nScrollRange = 0;
};
