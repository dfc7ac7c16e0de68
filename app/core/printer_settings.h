#pragma once
// CPrinterSettings: the printer settings, the system parameter block (sysparam.cfg of the program folder and its
// mirror sysparam.cfg.dat): its load with the fix-ups every load applies, its saves and the hold that keeps the
// program's own saves off files it could not read, the head offsets derived from its calibration tables, and its
// hand-over to the driver.
// Lock: none. The block is the UI thread's: the windows (through a changed copy they hand to Take or Apply) and the
// print road change it there, and the driver works
// on its own copy, taken at each hand-over (Apply). The main window's status thread reads single words of it (the
// machine's type and options) that change only with the operator's settings.
#include "app/core/error_report.h"
#include "common/print_param.h"
#include "platform/ui/uitypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CJobState;
class CMachineOps;
class COemInfoVector;
class CProgramFiles;

class CPrinterSettings
{
  public:
    // The settings of the program folder of files, with the OEM values of oem, handed to the driver of machine;
    // job tells the running job's flags; report takes what the operator is told. Each outlives the settings.
    CPrinterSettings(const CProgramFiles& files, const COemInfoVector& oem, CMachineOps& machine, const CJobState& job,
                     ErrorReport report)
        : m_files(files), m_oem(oem), m_machine(machine), m_job(job), m_report(std::move(report))
    {
    }
    CPrinterSettings(const CPrinterSettings&) = delete;
    CPrinterSettings& operator=(const CPrinterSettings&) = delete;

    // The system parameter block, to read. A window changes it by building a changed copy and handing that to Take
    // or Apply.
    const tag_PRINT_PARAM& Param() const { return m_SysParam; }
    // The block to write in place: for the core's owners and loaders (and tests setting up a case), never for a
    // window.
    tag_PRINT_PARAM& MutableParam() { return m_SysParam; }
    // The block becomes changed (a copy of Param() with what a page edited); nothing is saved or handed to the
    // driver: the next hand-over or save takes it.
    void Take(const tag_PRINT_PARAM& changed) { m_SysParam = changed; }
    // The block becomes changed, then Apply(bSave, bAlign).
    void Apply(const tag_PRINT_PARAM& changed, BOOL bSave, BOOL bAlign);

    // Loads the parameter file (path null: sysparam.cfg of the program folder), else its mirror (path + ".dat"),
    // into block; a file that fails its check never reaches the block. The load's fix-ups apply either way, then
    // the block counts as loaded. TRUE when a file was taken; when none was taken but either file is there
    // (damaged, cut, too large, not a regular file, not readable), the saves are held.
    BOOL Load(tag_PRINT_PARAM* block, LPCTSTR path = nullptr);
    // The same load on the pair's bytes as read (primary and mirror null: that file could not be read whole, or is
    // missing); present: something stands under either name. file names the pair in the log.
    BOOL LoadBytes(tag_PRINT_PARAM* block, const std::string& file, const std::vector<uint8_t>* primary,
                   const std::vector<uint8_t>* mirror, bool present);
    // What a save did.
    enum class SaveResult { Written, Held, NotWritten };
    // The saves the program makes by itself (after the start-up's parameter hand-over, a speed level or a
    // nozzle-status print, at exit): skipped, and logged, while the saves are held.
    SaveResult SaveUnlessHeld(const char* when);
    // Stores the checksum in block and writes the file and then its mirror, each whole or not at all; nothing is
    // written before a load has run or for a block that counts as empty. A save of the block itself to its own
    // file ends the hold; when the hold keeps files the start could not read, they are first moved aside under a
    // dated name (nothing is written when that cannot be done), and the log and the main window say so. True when
    // both files were written.
    bool Save(tag_PRINT_PARAM* block, LPCTSTR path = nullptr);
    // Save of the block itself to its own file.
    bool SaveBlock() { return Save(&m_SysParam, nullptr); }
    // Recomputes the head offsets (the second table while the running job is multi-bit), hands the block to the
    // driver, and saves it with bSave.
    void Apply(BOOL bSave, BOOL bAlign);
    // The per-head and per-channel offsets from the calibration table of the speed level (the second table with
    // bAltTable), each relative to its minimum; with bAlign and group alignment on, later groups snap to whole
    // 48-unit steps from the first.
    void ComputeHeadOffsets(BOOL bAltTable, BOOL bAlign);
    // 0 both directions; 1 or 2 a fixed direction, whose word is 1 when the carriage's home is on the right (mode 1)
    // or on the left (mode 2), else 0. Also in the driver's block while a job runs. TRUE.
    BOOL SetPrintDirection(int mode);
    // Whether the pass-count table allows that many passes (1..24).
    BOOL IsPassCountAllowed(UINT passes) const;
    UINT StepTableIndex(UINT passes) const { return passes - 1; }
    // The fix-ups every parameter load applies, with the OEM values (olderBlock: the older, shorter block was
    // taken).
    void ApplyFixups(tag_PRINT_PARAM& block, bool olderBlock) const;

    // A load has run: no save happens before it. A block set up by other means (a test's, a restored backup's)
    // is declared loaded with SetLoaded.
    bool Loaded() const { return m_bLoaded; }
    void SetLoaded(bool on) { m_bLoaded = on; }
    // The block in memory is not what the parameter files hold: they are there but could not be read, or the
    // configuration set was not read into the block. The start-up's and the exit's own saves then leave the files
    // as they are; a save the operator asks for (a page's apply) writes the block and ends the hold.
    bool SavesHeld() const { return m_bSaveHeld; }
    void HoldSaves() { m_bSaveHeld = true; }

  private:
    std::string FilePath(LPCTSTR path) const;

    const CProgramFiles& m_files;
    const COemInfoVector& m_oem;
    CMachineOps& m_machine;
    const CJobState& m_job;
    ErrorReport m_report;
    tag_PRINT_PARAM m_SysParam{};
    bool m_bLoaded = false;
    bool m_bSaveHeld = false;
    // The hold keeps parameter files that are there but could not be read.
    bool m_bFilesUnread = false;
};
