#pragma once
// CPicItem: one print file of the preview list. It reads the file's image information (through the main image
// source, or from the ".info" cache beside TIFF print files), its modification time and its print marks, composes
// the names and the information text the list shows, and draws itself as a 150 x 100 thumbnail cell.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/image_records.h"
#include "platform/kernel/clock.h"
#include "platform/ui/gdi.h"
#include "platform/ui/uitypes.h"

class CImgDataSrc;
class CWnd;

// The image-information cache "<print file>.info" of TIFF print files: data size (low 32 bits), the image
// information and the RIP description, 756 bytes.
#pragma pack(push, 4)
struct tag_PicInfoCache
{
    uint32_t dwDataSize;      // +0
    tag_PRT_IMAGE_INFO info;  // +4
    tag_RIPITEM_FILE ripItem; // +76 zeros when the source named none
};
#pragma pack(pop)
static_assert(sizeof(tag_PicInfoCache) == 756);
static_assert(offsetof(tag_PicInfoCache, info) == 4);
static_assert(offsetof(tag_PicInfoCache, ripItem) == 76);

constexpr const char* kInfoCacheSuffix = ".info";
constexpr const char* kPrintMarksSuffix = ".rtk";
constexpr uint32_t kPerPlaneSignature = 0x013219BE; // images delivered as one file per plane
constexpr int kPicCellWidth = 150, kPicCellHeight = 100;
constexpr int kThumbWidth = 146, kThumbHeight = 96;
constexpr UINT kPicInfoTextId = 51541;
// What a picture still being read shows in its place (the file list's cells, the preview).
constexpr UINT kLoadingText = 62704;
constexpr COLORREF kPicSelectedFrame = RGB(24, 60, 148);
constexpr COLORREF kPicPrintedFrame = RGB(255, 200, 0);
constexpr COLORREF kPicPlainFrame = RGB(192, 192, 192);
constexpr COLORREF kPicSelectedCaption = RGB(0, 0, 255);

class CPicItem
{
  public:
    CPicItem(CWnd* list, int index, CFont* captionFont, HICON failedIcon, const std::string& path);
    virtual ~CPicItem();
    CPicItem(const CPicItem&) = delete;
    CPicItem& operator=(const CPicItem&) = delete;

    // Reads the information of the file; FALSE when it cannot be read or the image is unusable. source: the main
    // image source (null: only a cached TIFF file can be read).
    BOOL LoadInfo(CImgDataSrc* source);
    // The cell (only when visible): frame, thumbnail or its stand-in, caption.
    void Draw(CDC* dc);

    // Marks. The list's worker clears pending and sets failed; everything else is the UI thread's.
    std::atomic<int> m_bVisible{1};
    std::atomic<int> m_bPending{1};
    std::atomic<int> m_bSelected{0};
    std::atomic<int> m_bFailed{0};

    CWnd* m_pList;
    int m_nIndex;
    CRect m_rcPicture{0, 0, kPicCellWidth, kPicCellHeight};
    std::string m_strPath;
    std::string m_strTitle;
    std::string m_strFileName; // for the caption: at most 50 characters and ".."
    std::string m_strPreviewPath;
    std::string m_strInfo;
    std::string m_strRipName;
    tag_PRT_IMAGE_INFO m_info{};
    tag_RIPITEM_FILE m_ripItem{};
    int m_nPrintMarks = 0;
    SYSTEMTIME m_modified{}; // local time of the last write; zero when the file cannot be read
    int64_t m_nDataSize = 0;
    std::unique_ptr<CBitmap> m_pThumbnail;

  private:
    void DrawCaption(CDC* dc);
    CFont* m_pFont;
    HICON m_hFailedIcon;
};

// The local time of a file's last write; false when the file cannot be read.
bool FileLocalTime(const std::string& path, SYSTEMTIME* out);
// "%d-%02d-%02d %02d:%02d" of year, month, day, hour and minute: every field after the year in two digits.
std::string DateText(const SYSTEMTIME& t);
