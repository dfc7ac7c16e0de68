#pragma once
// The installation's OEM settings ("oem/printer.ini" of the program folder): six texts and twenty-five values,
// each with its default, and the eight-colour table of the charts and head pages.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

constexpr const char* kOemSettingsFile = "oem/printer.ini";
// The entries of the OEM colour table.
constexpr int kOemColours = 8;

// Indices of the texts and values, in the order the loader reads them.
enum OemString : UINT {
    kOemAppTitle = 0,
    kOemAppDes,
    kOemMachType,
    kOemTitleFont,
    kOemMsgTitle,
    kOemInkCfg,
};
enum OemValue : UINT {
    kOemTitleColor = 0,
    kOemTitlePos,
    kOemTitleSize,
    kOemTitleWeight,
    kOemMBtnOffset,
    kOemMBtnTxtColor,
    kOemMTabTxtColor,
    kOemMaitTxtColor,
    kOemDlgBkColor,
    kOemInfoNTColor,
    kOemInfoWTColor,
    kOemInfoETColor,
    kOemEnablePassDouble, // pass multiplier of handed-over jobs
    kOemEnableSpdModify,
    kOemMachineType,
    kOemAdjXDPI,
    kOemCapTimer,
    kOemClnScpSpd,       // wiper speed of the parameter block
    kOemClnScpPlsFactor, // wiper pulses per mm
    kOemClnScraperWidth, // head span, in tenths of a millimetre
    kOemCapMovSpd,       // cap axis speed
    kOemCapPlsFactor,    // cap axis pulses per mm
    kOemMIOCFG,          // bits 20..23 of the motion flags
    kOemFunMask,         // option bits of older configuration sets
    kOemDrvRefreshMask,  // the driver's Vcom extra flag
};

class COemInfoVector
{
  public:
    // Until a file is read every key answers its default.
    COemInfoVector() { Load(nullptr); }
    virtual ~COemInfoVector() = default;

    // Reads every key (a missing file or key gives its default) and fills colours, when given, with the colour
    // table (kOemColours entries, the machine configuration's). TRUE.
    BOOL Load(const char* iniPath, uint32_t* colours = nullptr);
    // The text, or "" beyond the texts.
    void GetString(CString& out, UINT index) const;
    std::string GetString(UINT index) const;
    // The value, or 0 beyond the values.
    uint32_t GetValue(UINT index) const;

  private:
    std::vector<std::string> m_strings;
    std::vector<uint32_t> m_values;
};
