#pragma once
// CSpecialTasks: the tasks the print road runs that no operator queued from a file: the job a RIP hands over
// through the handover section, the calibration prints (the driver generates their pattern files), the
// nozzle-status print and the white test. Each is built here and queued and started on the print road
// (CPrintRoad); the windows and the automation ask them through the application's SpecialTasks().
//
// Threads and locks: UI thread only; it holds no state of its own but the handover section's name, and takes no
// lock itself (the road's start takes the print start's lock, the height check the machine-operation lock).
#include "common/print_param.h"
#include "common/task_records.h"
#include "platform/ui/uitypes.h"

#include <memory>
#include <string>

class CKestrin;
class CPrintRoad;
class CPrinterSettings;
class CDataFiles;
class CConfigSet;
class COemInfoVector;
class CWindowLinks;
class CMediaOps;
class CNextTaskId;
class CProgramFiles;
class CMachineConfig;

// Whether a task can hold the image a RIP handed over: 1 to 16 planes, an X resolution of 50 to 3000 dpi, a Y
// resolution of at least 10 dpi, a width not below 0 (a task's own limits; the task's values divide by the
// resolutions).
bool HandoverRecordUsable(const tag_PRT_IMAGE_HEAD& info);

class CSpecialTasks
{
  public:
    static constexpr const char* kHandoverSectionName = "#QUELT20090426#";

    // The tasks built with settings, the program folder of files, machineConfig (the task source, the options), the
    // data files' print modes, the configuration set's header and the OEM values, queued and started on road and
    // printed by driver; the height and the media are checked through links and media; the tasks are numbered from
    // taskIds. Each outlives the special tasks.
    CSpecialTasks(CPrintRoad& road, CKestrin& driver, CPrinterSettings& settings, const CProgramFiles& files,
                  const CMachineConfig& machineConfig, CDataFiles& dataFiles, CConfigSet& configSet,
                  const COemInfoVector& oem, CWindowLinks& links, CMediaOps& media, CNextTaskId& taskIds)
        : m_road(road), m_driver(driver), m_settings(settings), m_files(files), m_machineConfig(machineConfig),
          m_dataFiles(dataFiles), m_configSet(configSet), m_oem(oem), m_links(links), m_media(media), m_taskIds(taskIds)
    {
    }
    CSpecialTasks(const CSpecialTasks&) = delete;
    CSpecialTasks& operator=(const CSpecialTasks&) = delete;

    // ---- The job a RIP hands over.
    // The name of the handover section (kHandoverSectionName; tests give each run its own).
    const std::string& HandoverSection() const { return m_strHandoverSection; }
    void SetHandoverSection(const std::string& name) { m_strHandoverSection = name; }
    // Copies the record a RIP left in the handover section into info; FALSE when there is no such section of at
    // least the record's size.
    BOOL ReadHandoverRecord(tag_PRT_IMAGE_HEAD* info);
    // Holds a handed-over record against the job the RIP streams through the spool ring: the ring's header gives
    // the job's length, which must be the record's header (that of the RIP description of its signature) and
    // raster (planes x bytes per line x height), with the width's pixels inside a line. Empty when they agree,
    // else the reason, and the job is not to be started: a record that does not describe the data would print
    // garbage, and count an area nothing printed.
    std::string HandoverMismatch(const tag_PRT_IMAGE_HEAD& info) const;
    // Builds the task of a handed-over job (the current print mode; path null: the job streams through the spool
    // ring), queues it at the head and starts it. Its name is the file name the RIP gave (its folder and extension
    // left out, as a print file's task is named), or "RIP CALL" when it gave none. FALSE, nothing queued, while a
    // job runs, for a record no task can hold (HandoverRecordUsable), or without the queue; a start that fails
    // removes the row.
    BOOL StartHandoverJob(const tag_PRT_IMAGE_HEAD* info, LPCTSTR path, const char* givenName = nullptr);
    // The pass count of a handed-over job: from the image's resolutions over the machine's, whether the job halves
    // its X resolution (the flag of the print mode it prints in, when it has one in use, else the wide-job option)
    // and the OEM pass multiplier where the pass-count table allows the product.
    UINT HandoverPassCount(const tag_PRT_IMAGE_HEAD& info, const tag_PRTMODE_PARAM* mode = nullptr) const;
    // The print mode a handed-over job prints in: the operator's current one (the one chosen for RIP jobs), else
    // the built-in one.
    tag_PRTMODE_PARAM* HandoverPrintMode() const;
    // What the print options page says of it before any job: a handed-over job's pass count follows the file's
    // resolution, named for files of one, two and four lines of the heads (as much across as along) in mode (null:
    // the one a handed-over job takes now).
    std::string HandoverPassCountWords(const tag_PRTMODE_PARAM* mode) const;

    // ---- Tasks built from print files.
    // Fills task from a print file (calibration files, the white test): the file's image, the built-in print mode,
    // the parameter block's start and machine values; bWide takes the wide scan value. FALSE when the file does not
    // open on the task image source.
    BOOL BuildAdjustTask(LPCTSTR path, tag_PRINT_TASKITEM* task, BOOL bWide);

    // ---- The calibration prints: each has the driver generate its pattern file, builds its task and queues it
    // (at the head when no job runs, else at the end), starting it when no job runs. TRUE when queued, except
    // where noted.
    // The vertical step pattern of a group (bAlt: the alternate flag set).
    BOOL PrintVerticalStepPattern(BOOL bAlt, int group);
    // The step pattern of nPass passes with its fixed feed; FALSE (nothing done) for nPass below 1.
    BOOL PrintStepPattern(int nPass);
    BOOL PrintHeadYOffsetPattern();
    // The colour offset pattern of a group at a speed level: FALSE when queued behind a running job, else the
    // start's result.
    BOOL PrintColorOffsetPattern(int group, int speed, BOOL bWide, BOOL bVariant);
    BOOL PrintBidirPattern(int speed, BOOL bWide, BOOL bVariant);
    // The step pattern again; TRUE.
    BOOL PrintStepAdjust(int nPass, int reserved);
    // The step pattern's fixed feed (in feed units) for nPass passes.
    int StepPatternFeed(int nPass) const;

    // ---- The test prints.
    // The nozzle-status print outside a job at speed level max(nPass, 1) in the direction nDir; on a machine with
    // a carriage-height axis after the height and media checks (a refused media check prints nothing and is TRUE),
    // with the road's one-shot flash request set. TRUE when the driver printed it.
    BOOL PrintHeadStatus(BOOL bAlt, int nPass, int nDir);
    // The white test file of the program folder at the start position (x, y) in mm; FALSE with error 1000 when
    // the file is missing.
    BOOL PrintWhiteTest(float x, float y);

  private:
    // The fields every task built here shares (id, state, one image, one copy, start position, scan value, the
    // settings a plain print uses, the speed level in the flags).
    void FillBuiltTask(tag_PRINT_TASKITEM& task, BOOL bWide);
    // Queues task at the head when no job runs, else at the end, and starts it when no job runs. FALSE when there
    // is no queue (the task is freed) or the start failed (the row removed); started tells which.
    BOOL QueueSpecialTask(std::unique_ptr<tag_PRINT_TASKITEM> task, bool* started);
    // Generates the pattern file of a calibration print and builds its task; null when either fails.
    std::unique_ptr<tag_PRINT_TASKITEM> BuildPatternTask(unsigned type, int group, unsigned a, int b, BOOL bWide);
    // The pattern repeat the calibration prints derive from the jet rate, split count and Y resolution.
    int PatternRepeatBase() const;

    CPrintRoad& m_road;
    CKestrin& m_driver;
    CPrinterSettings& m_settings;
    const CProgramFiles& m_files;
    const CMachineConfig& m_machineConfig;
    CDataFiles& m_dataFiles;
    CConfigSet& m_configSet;
    const COemInfoVector& m_oem;
    CWindowLinks& m_links;
    CMediaOps& m_media;
    CNextTaskId& m_taskIds;
    std::string m_strHandoverSection = kHandoverSectionName;
};
