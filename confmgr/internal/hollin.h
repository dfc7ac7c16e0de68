#pragma once
// The configuration manager: a single-document program whose document holds one printer configuration set, shown
// by a form of the header's machine options with one tab per configuration record, each tab holding a record
// editor. This header holds what its windows share: the resources, commands and messages.
#include <string>

#include "common/pcs_file.h"
#include "confmgr/internal/quicklayout.h"
#include "platform/ui/bars.h"
#include "platform/ui/controls.h"
#include "platform/ui/doc.h"
#include "platform/ui/frame.h"

// Resources and commands.
constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDD_ABOUTBOX = 100, IDD_HOLLIN_FORM = 101, IDD_PHEDIT = 130, IDD_CFGNAME = 132, IDD_PREVIEW = 135,
               IDD_QUICKSET = 140, IDD_SPHSET = 141;
// The record editor's head arrangement chart.
constexpr UINT kChartId = 1060;
constexpr UINT ID_RECORD_NEW = 32771, ID_RECORD_DELETE = 32773, ID_RECORD_RENAME = 32774, ID_UNSERVED = 32775,
               ID_FILE_IMPORT = 32776;
// The header option bits in the order of the form's check boxes.
extern const UINT kOptionCheckIds[16];
// The colour tank lookup edits, C1 to C16.
extern const UINT kTankEditIds[16];

// Messages the program shows.
extern const char* const kMsgUnknownFormat; // a file that cannot be loaded
extern const char* const kMsgFormatError;   // an import that fails
extern const char* const kMsgExtension;     // a save under another extension
extern const char* const kMsgTooManySplits; // a quick layout the record cannot hold

// The name, display colour of the colour slots that a record leaves unnamed; the chart shows them without a record.
struct DefaultColourSlot
{
    const char* name;
    COLORREF colour;
};
extern const DefaultColourSlot kDefaultColourSlots[16];

// Moves and shrinks a top-level window so that it lies whole on the screen's free area.
void KeepOnScreen(CWnd& frame);
// Puts the program's resources first in the resource chain and registers its accelerators and tool bar.
void HollinLoadResources();
// The path a save writes: the file name's extension (after its last dot) replaced by ".pcm", or ".pcm" appended
// when the name has none; the folders are never touched. changed tells whether it differs from path.
std::string PcmSavePath(const std::string& path, bool* changed);
