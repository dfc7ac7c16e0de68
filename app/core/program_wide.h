#pragma once
// Values the whole program reads, kept beside the application object (which owns them: one set per
// application object, no global). Start-up and the loaders fill them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "app/core/preview_colours.h"
#include "app/formats/ink_table.h"
#include "app/formats/oem_info.h"

class CImgDataSrc;

constexpr int kColourSlots = 16;

// The values are grouped by what they hold: the program's files, the start and the machine's state as the start left
// it, the operator's settings of the run, and the machine's configuration. Each is read through its accessor and
// changed through the setter named after it; start-up, the loaders and the pages that change one call the setter.
class CProgramWide
{
  public:
    // ---- The program's files.
    // Program folder, no trailing separator; every data-file path starts from it.
    const std::string& AppDir() const { return m_strAppDir; }
    void SetAppDir(std::string dir) { m_strAppDir = std::move(dir); }
    // Path of the usage file.
    const std::string& UsageFile() const { return m_strUsageFile; }
    void SetUsageFile(std::string path) { m_strUsageFile = std::move(path); }
    // <program folder>/InkCfg/<PRINTER\XPhCfg>.txt
    const std::string& InkCfgText() const { return m_strInkCfgText; }
    void SetInkCfgText(std::string path) { m_strInkCfgText = std::move(path); }
    // <program folder>/spt_phcfg.dat
    const std::string& SptHeadCfg() const { return m_strSptHeadCfg; }
    void SetSptHeadCfg(std::string path) { m_strSptHeadCfg = std::move(path); }
    // <program folder>/ricoh_phcfg.rhdat, the head waveform file.
    const std::string& HeadWaveformFile() const { return m_strHeadWaveformFile; }
    void SetHeadWaveformFile(std::string path) { m_strHeadWaveformFile = std::move(path); }
    // File-dialog filter of printable types.
    const std::string& PrintFilter() const { return m_strPrintFilter; }
    void SetPrintFilter(std::string filter) { m_strPrintFilter = std::move(filter); }
    // Profile Option\FontName.
    const std::string& FontName() const { return m_strFontName; }
    void SetFontName(std::string name) { m_strFontName = std::move(name); }

    // ---- The start and the machine's state as the start left it.
    // 1 when started by the operator, 0 by the automation system.
    uint32_t InteractiveStart() const { return m_bInteractiveStart; }
    void SetInteractiveStart(uint32_t on) { m_bInteractiveStart = on; }
    // The printer initialisation succeeded.
    uint32_t PrinterInited() const { return m_bPrinterInited; }
    void SetPrinterInited(uint32_t on) { m_bPrinterInited = on; }
    // 0 after the driver's initialisation found the head voltage not ready.
    uint32_t InitRetryAllowed() const { return m_bInitRetryAllowed; }
    void SetInitRetryAllowed(uint32_t on) { m_bInitRetryAllowed = on; }
    // The head waveform file was taken.
    uint32_t WaveformLoaded() const { return m_bWaveformLoaded; }
    void SetWaveformLoaded(uint32_t on) { m_bWaveformLoaded = on; }
    // The carriage lifter is initialised, or the machine has none.
    uint32_t LifterDone() const { return m_bLifterDone; }
    void SetLifterDone(uint32_t on) { m_bLifterDone = on; }
    // The lifter's initialisation runs.
    uint32_t LifterInitRunning() const { return m_bLifterInitRunning; }
    void SetLifterInitRunning(uint32_t on) { m_bLifterInitRunning = on; }
    // Bit 7 of the configuration set's option word.
    uint32_t RollModeSupported() const { return m_bRollModeSupported; }
    void SetRollModeSupported(uint32_t on) { m_bRollModeSupported = on; }
    // The media was moved into place by the first "measure and load".
    uint32_t MediaMoved() const { return m_bMediaMoved; }
    void SetMediaMoved(uint32_t on) { m_bMediaMoved = on; }

    // ---- The operator's settings of the run.
    // Profile PRINTER\UiUnit: 0 mm, 1 inch, 2 mil.
    uint32_t UiUnit() const { return m_nUiUnit; }
    void SetUiUnit(uint32_t unit) { m_nUiUnit = unit; }
    // Maintenance access level.
    uint32_t AccessLevel() const { return m_nAccessLevel; }
    void SetAccessLevel(uint32_t level) { m_nAccessLevel = level; }
    // Wrong maintenance codes entered in a row.
    uint32_t WrongCodes() const { return m_nWrongCodes; }
    void SetWrongCodes(uint32_t count) { m_nWrongCodes = count; }
    // No maintenance code is checked before this tick (after repeated wrong ones).
    uint64_t CodeRetryTick() const { return m_nCodeRetryTick; }
    void SetCodeRetryTick(uint64_t tick) { m_nCodeRetryTick = tick; }
    // Caption of the program's message boxes; start-up replaces it with the OEM message title.
    const std::string& MsgTitle() const { return m_strMsgTitle; }
    void SetMsgTitle(std::string title) { m_strMsgTitle = std::move(title); }

    // ---- The machine's configuration.
    // The configuration set header's machine type: 0 plotter, 1 flatbed, 2 roll.
    uint32_t MachineType() const { return m_nMachineType; }
    void SetMachineType(uint32_t type) { m_nMachineType = type; }
    // The configuration option word as the configuration loader builds it (0x10: carriage-height axis).
    uint32_t ConfigOptions() const { return m_dwConfigOptions; }
    void SetConfigOptions(uint32_t options) { m_dwConfigOptions = options; }
    // The head-board identification word of the printer information record.
    uint32_t HeadBoardId() const { return m_dwHeadBoardId; }
    void SetHeadBoardId(uint32_t id) { m_dwHeadBoardId = id; }
    // The ink-id table, cleared at construction; the configuration load sets the colours by slot.
    const tag_InkIdEntry (&InkIds() const)[kInkIdEntries] { return m_InkIds; }
    void SetInkIds(const tag_InkIdEntry (&table)[kInkIdEntries]) { std::copy(table, table + kInkIdEntries, m_InkIds); }
    void SetInkColour(int slot, uint32_t colour) { m_InkIds[slot].dwColour = colour; }
    // The OEM colour table.
    const uint32_t (&OemColours() const)[kOemColours] { return m_OemColours; }
    void SetOemColours(const uint32_t (&colours)[kOemColours])
    {
        std::copy(colours, colours + kOemColours, m_OemColours);
    }
    // Calibration dpi and rows unit of the configuration set (calibration pages and charts).
    float CalibDpi() const { return m_fCalibDpi; }
    void SetCalibDpi(float dpi) { m_fCalibDpi = dpi; }
    uint32_t RowsUnit() const { return m_nRowsUnit; }
    void SetRowsUnit(uint32_t unit) { m_nRowsUnit = unit; }
    // Colour slot by data index (the ink controls read it): a data index no slot names is its own slot.
    const uint32_t (&SlotMap() const)[kColourSlots] { return m_SlotMap; }
    void SetSlotMap(const uint32_t (&map)[kColourSlots]) { std::copy(map, map + kColourSlots, m_SlotMap); }
    // The thumbnails' colour tables, filled with the slot map.
    const tag_PreviewColours& PreviewColours() const { return m_PreviewColours; }
    void SetPreviewColours(const tag_PreviewColours& colours) { m_PreviewColours = colours; }
    // The two image data sources, one for tasks and one for previews; null until start-up makes them.
    CImgDataSrc* TaskSource() const { return m_pTaskSource; }
    void SetTaskSource(CImgDataSrc* source) { m_pTaskSource = source; }
    CImgDataSrc* PreviewSource() const { return m_pPreviewSource; }
    void SetPreviewSource(CImgDataSrc* source) { m_pPreviewSource = source; }

  private:
    std::string m_strAppDir;
    std::string m_strUsageFile;
    std::string m_strInkCfgText;
    std::string m_strSptHeadCfg;
    std::string m_strHeadWaveformFile;
    std::string m_strPrintFilter;
    std::string m_strFontName;

    uint32_t m_bInteractiveStart = 0;
    uint32_t m_bPrinterInited = 0;
    uint32_t m_bInitRetryAllowed = 1;
    uint32_t m_bWaveformLoaded = 0;
    uint32_t m_bLifterDone = 0;
    uint32_t m_bLifterInitRunning = 0;
    uint32_t m_bRollModeSupported = 0;
    uint32_t m_bMediaMoved = 0;

    uint32_t m_nUiUnit = 0;
    uint32_t m_nAccessLevel = 0;
    uint32_t m_nWrongCodes = 0;
    uint64_t m_nCodeRetryTick = 0;
    std::string m_strMsgTitle = "Velkor";

    uint32_t m_nMachineType = 0;
    uint32_t m_dwConfigOptions = 0;
    uint32_t m_dwHeadBoardId = 0;
    tag_InkIdEntry m_InkIds[kInkIdEntries] = {};
    uint32_t m_OemColours[kOemColours] = {};
    float m_fCalibDpi = 0;
    uint32_t m_nRowsUnit = 0;
    uint32_t m_SlotMap[kColourSlots] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    tag_PreviewColours m_PreviewColours;
    CImgDataSrc* m_pTaskSource = nullptr;
    CImgDataSrc* m_pPreviewSource = nullptr;
};
