#pragma once
// CMachineConfig: the machine's configuration as the program reads it, kept beside the application object (which
// owns it: one per application object, no global). Start-up and the configuration load fill it; each value is read
// through its accessor and changed through the setter named after it.
#include <algorithm>
#include <cstdint>

#include "app/core/preview_colours.h"
#include "app/formats/ink_table.h"
#include "app/formats/oem_info.h"

class CImgDataSrc;

constexpr int kColourSlots = 16;

class CMachineConfig
{
  public:
    // The configuration set header's machine type: 0 plotter, 1 flatbed, 2 roll.
    uint32_t MachineType() const { return m_nMachineType; }
    void SetMachineType(uint32_t type) { m_nMachineType = type; }
    // The configuration option word as the configuration loader builds it (0x10: carriage-height axis).
    uint32_t ConfigOptions() const { return m_dwConfigOptions; }
    void SetConfigOptions(uint32_t options) { m_dwConfigOptions = options; }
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
    uint32_t m_nMachineType = 0;
    uint32_t m_dwConfigOptions = 0;
    tag_InkIdEntry m_InkIds[kInkIdEntries] = {};
    uint32_t m_OemColours[kOemColours] = {};
    float m_fCalibDpi = 0;
    uint32_t m_nRowsUnit = 0;
    uint32_t m_SlotMap[kColourSlots] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    tag_PreviewColours m_PreviewColours;
    CImgDataSrc* m_pTaskSource = nullptr;
    CImgDataSrc* m_pPreviewSource = nullptr;
};
