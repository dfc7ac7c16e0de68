#pragma once
// The printer configuration set as the main program holds it: the header and the records as the file holds them,
// and beside each record its working copy with the position tables in dots of the set's X resolution (and the
// colour, group and split counts within the table). Saving writes the records as read, so a set saved and loaded
// again gives the same dots.
#include "common/pcs_records.h"
#include "platform/ui/uitypes.h"

#include <memory>
#include <vector>

class CConfigSet
{
  public:
    CConfigSet() = default;
    virtual ~CConfigSet();
    CConfigSet(const CConfigSet&) = delete;
    CConfigSet& operator=(const CConfigSet&) = delete;

    // Reads a set file: the first record becomes current. TRUE when the checksum matches; with a wrong checksum the
    // records stay loaded and the result is FALSE. A file that cannot be opened leaves the set as it was; any other
    // refusal leaves it empty.
    BOOL LoadFromFile(LPCTSTR path);
    // Writes the header and the records as read (the record count from the records, the per-part checksum). TRUE
    // when the file was written.
    BOOL SaveToFile(LPCTSTR path) const;
    // The header, null when no set is loaded.
    tag_PCSHeader* GetHeader() { return m_bHeader ? &m_Header : nullptr; }
    const tag_PCSHeader* GetHeader() const { return m_bHeader ? &m_Header : nullptr; }
    // The working copy of the current record, null when there is none.
    tag_PrintHeadOpt* GetCurHeadOpt();
    // Working copy of record i, null outside the set.
    tag_PrintHeadOpt* GetRecord(int i);
    int RecordCount() const { return static_cast<int>(m_Records.size()); }
    // Frees every record.
    void FreeRecords();

    // Position tables of the older sets are in these units of a millimetre per unit: 1000 for sets written after
    // kPcsFactorVersion, else 100.
    static constexpr uint32_t kPcsFactorVersion = 0x20160501;
    // Sets written after this version may ask for positions built from the nozzle-row and head X offsets.
    static constexpr uint32_t kPcsRowOffsetVersion = 0x20171001;
    // Converts a record as read into its working copy for a set of this header.
    static void DeriveRecord(const tag_PCSHeader& header, tag_PrintHeadOpt& record);

  private:
    bool m_bHeader = false;
    tag_PCSHeader m_Header{};
    std::vector<std::unique_ptr<tag_PrintHeadOpt>> m_Raw;
    std::vector<std::unique_ptr<tag_PrintHeadOpt>> m_Records;
};
