#pragma once
// Values the whole program reads, kept beside the application object (which owns them: one set per
// application object, no global). Start-up and the loaders fill them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core/preview_colours.h"
#include "app/formats/ink_table.h"
#include "app/formats/oem_info.h"

class CImgDataSrc;

constexpr int kColourSlots = 16;

struct CProgramWide
{
    // ---- The program's files.
    std::string strAppDir;       // program folder, no trailing separator; every data-file path starts from it
    std::string strUsageFile;    // path of the usage file
    std::string strInkCfgText;   // <program folder>/InkCfg/<PRINTER\XPhCfg>.txt
    std::string strSptHeadCfg;   // <program folder>/spt_phcfg.dat
    std::string strRicohHeadCfg; // <program folder>/ricoh_phcfg.rhdat, the head waveform file
    std::string strPrintFilter;  // file-dialog filter of printable types
    std::string strFontName;     // profile Option\FontName

    // ---- The start and the machine's state as the start left it.
    uint32_t bInteractiveStart = 0;  // 1 when started by the operator, 0 by the automation system
    uint32_t bPrinterInited = 0;     // the printer initialisation succeeded
    uint32_t bInitRetryAllowed = 1;  // 0 after the driver's initialisation found the head voltage not ready
    uint32_t bWaveformLoaded = 0;    // the head waveform file was taken
    uint32_t bLifterDone = 0;        // the carriage lifter is initialised, or the machine has none
    uint32_t bLifterInitRunning = 0; // the lifter's initialisation runs
    uint32_t bRollModeSupported = 0; // bit 7 of the configuration set's option word
    uint32_t bMediaMoved = 0;        // the media was moved into place by the first "measure and load"

    // ---- The operator's settings of the run.
    uint32_t nUiUnit = 0;        // profile PRINTER\UiUnit: 0 mm, 1 inch, 2 mil
    uint32_t nAccessLevel = 0;   // maintenance access level
    uint32_t nWrongCodes = 0;    // wrong maintenance codes entered in a row
    uint64_t nCodeRetryTick = 0; // no maintenance code is checked before this tick (after repeated wrong ones)

    // Caption of the program's message boxes; start-up replaces it with the OEM message title.
    std::string strMsgTitle = "Velkor";
    // The configuration set header's machine type: 0 plotter, 1 flatbed, 2 roll.
    uint32_t nMachineType = 0;
    // The configuration option word as the configuration loader builds it (0x10: carriage-height axis).
    uint32_t dwConfigOptions = 0;
    // The head-board identification word of the printer information record.
    uint32_t dwHeadBoardId = 0;
    // The ink-id table, cleared at construction.
    tag_InkIdEntry InkIds[kInkIdEntries] = {};
    // The OEM colour table.
    uint32_t OemColours[kOemColours] = {};
    // Calibration dpi and rows unit of the configuration set (calibration pages and charts).
    float fCalibDpi = 0;
    uint32_t nRowsUnit = 0;
    // Colour slot by data index (the ink controls read it): a data index no slot names is its own slot.
    uint32_t SlotMap[kColourSlots] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // The thumbnails' colour tables, filled with the slot map.
    tag_PreviewColours PreviewColours;
    // The two image data sources, one for tasks and one for previews; null until start-up makes them.
    CImgDataSrc* pTaskSource = nullptr;
    CImgDataSrc* pPreviewSource = nullptr;
};
