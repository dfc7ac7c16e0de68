#pragma once
// Ink curve configurations: the ".ifg" files of the program folder's "InkCfg/" and the record the selected one
// becomes in the system parameter block (tag_PRINT_PARAM::InkCurve), which the print-job driver reads.
#include "common/print_param.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The in-memory ink curve configuration (1,752 bytes).
struct tag_InkCurveCfg
{
    uint32_t dwFirst;      // +0 as in the file
    uint8_t Curve[4][200]; // +4 the four curve blocks, block k at 4 + 200 k
    uint8_t data804[816];  // +804 as in the file
    uint32_t bLoaded;      // +1620 1 when read from a file with a good sum
    uint8_t data1624[124]; // +1624 as in the file
    uint32_t dwSum;        // +1748 byte sum of bytes 0..1747, as in the file
};
static_assert(sizeof(tag_InkCurveCfg) == sizeof(tag_PRINT_PARAM::InkCurve));
static_assert(offsetof(tag_InkCurveCfg, bLoaded) == kPrintParamInkCurveFixOffset - offsetof(tag_PRINT_PARAM, InkCurve));
static_assert(offsetof(tag_InkCurveCfg, dwSum) == 1748);

// A ".ifg" file holds the record with the curve blocks rotated: the file's block f is the record's block
// (f + 3) mod 4.
constexpr size_t kInkCurveFileBytes = sizeof(tag_InkCurveCfg);
constexpr const char* kInkCurveExt = ".ifg";

// The file bytes of a record (blocks rotated, the sum of the bytes before it recomputed), and back.
std::vector<uint8_t> InkCurveFileBytes(const tag_InkCurveCfg& cfg);
void InkCurveFromFile(const uint8_t* file, tag_InkCurveCfg& cfg);

class CInkCurveFileMan
{
  public:
    CInkCurveFileMan() = default;
    virtual ~CInkCurveFileMan() = default;

    // The folder (with its trailing separator) and the list of the names of its ".ifg" files (the extension
    // matched without regard to case, the names without it), sorted by name without regard to case.
    void ScanFolder(const std::string& folder);
    void SetFolder(const std::string& folder) { m_strFolder = folder; }
    const std::string& Folder() const { return m_strFolder; }

    // Reads a configuration: the path is name itself with bFullPath, else folder + name with ".ifg" appended
    // unless the name holds ".ifg" already. TRUE when the file opened, 1,752 bytes were read and the sum
    // matched; then out (when given) is the record, blocks rotated, the loaded flag set.
    int ReadInkFile(const char* name, tag_InkCurveCfg* out, int bFullPath) const;
    // Writes a record as a ".ifg" file at path (whole or not at all). TRUE when written.
    static int WriteInkFile(const std::string& path, const tag_InkCurveCfg& cfg);

    int GetCount() const { return int(m_names.size()); }
    // The name at i; an index outside the list throws std::invalid_argument.
    void GetName(std::string& out, int i) const;
    void GetFilePath(std::string& out, const char* name) const { out = m_strFolder + name + kInkCurveExt; }
    // Exact, case-sensitive comparison.
    int IsNameExist(const char* name) const;

  private:
    std::string m_strFolder;
    std::vector<std::string> m_names;
};

// The ink configuration folder of a program folder: <folder>/InkCfg/.
std::string InkCfgFolder(const std::string& appDir);
