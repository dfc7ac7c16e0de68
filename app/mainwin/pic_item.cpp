/*
 * Builds one entry of a picture list and draws it. LoadInfo gets the image's description in one of
 * two ways: from a fixed-size cache file beside a TIFF, or by opening the image through the image
 * source, which then refreshes that cache. It refuses descriptions that cannot be shown, and from
 * the rest it derives the info text, the cut caption name, the title and the print-mark count.
 * Draw paints the frame and then one of three things: the thumbnail, a loading text or the failure
 * icon. DrawCaption puts the name under each of them, using the names LoadInfo set.
 */
#include "app/mainwin/pic_item.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "app/formats/text_rules.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/kernel/file_io.h"
#include "platform/ui/resource.h"
#include "platform/ui/wnd.h"

namespace fs = std::filesystem;

namespace {

// Longer file names are cut to this many characters and "..".
constexpr size_t kCaptionChars = 50;
// Names with fewer characters are drawn on one centred line; longer ones wrap in a taller band.
constexpr size_t kShortCaption = 21;
constexpr int kMaxXDpi = 1440;

// Count of UTF-8 characters, and the text cut after n of them.
size_t CharCount(const std::string& s)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "é" as 0xC3 0xA9 counts
    // once.
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}
std::string FirstChars(const std::string& s, size_t n)
{
    // Cuts just before the lead byte of character n+1: for "aéb" and n = 2 the lead bytes sit at
    // 0, 1 and 3, so the cut at 3 gives "aé"; shorter texts come back whole.
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && count++ == n) return s.substr(0, i);
    return s;
}

std::string PathLower(std::string s)
{
    // Only ASCII letters are lowered; other bytes pass unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool IsTiffPath(const std::string& path)
{
    // Looks for "tif" in the last four characters, so both ".tif" and ".TIFF" match; a path of
    // four or fewer characters never does.
    return path.size() > 4 && PathLower(path.substr(path.size() - 4)).find("tif") != std::string::npos;
}

tag_RIPITEM_FILE FileFormOf(const tag_RIPITEM& item)
{
    tag_RIPITEM_FILE f{};
    // The file form must be the same size as the item, so the cache keeps one fixed size.
    static_assert(sizeof f == sizeof item);
    // Only the bytes before pColorTable are copied; that field and everything after it stay zero.
    std::memcpy(&f, &item, offsetof(tag_RIPITEM, pColorTable));
    return f; // the table pointer's slot stays zero: no pointer goes to disk
}

} // namespace

// Converts the file's modification time to local time; on a failed stat or conversion it returns
// false and leaves out untouched.
bool FileLocalTime(const std::string& path, SYSTEMTIME* out)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::time_t secs = st.st_mtim.tv_sec;
    const long ms = st.st_mtim.tv_nsec / 1000000;
    std::tm tm{};
    if (!localtime_r(&secs, &tm)) return false;
    out->wYear = uint16_t(tm.tm_year + 1900);
    out->wMonth = uint16_t(tm.tm_mon + 1);
    out->wDayOfWeek = uint16_t(tm.tm_wday);
    out->wDay = uint16_t(tm.tm_mday);
    out->wHour = uint16_t(tm.tm_hour);
    out->wMinute = uint16_t(tm.tm_min);
    out->wSecond = uint16_t(tm.tm_sec);
    out->wMilliseconds = uint16_t(ms % 1000);
    return true;
}

// Formats year-month-day hours:minutes with zero-padded fields; a zeroed time gives "0-00-00
// 00:00".
std::string DateText(const SYSTEMTIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return TrimBoth(buf);
}

CPicItem::CPicItem(CWnd* list, int index, CFont* captionFont, HICON failedIcon, const std::string& path)
    : m_pList(list), m_nIndex(index), m_strPath(path), m_pFont(captionFont), m_hFailedIcon(failedIcon)
{
}

CPicItem::~CPicItem() = default;

// Returns FALSE when the image can neither be read from the cache nor opened, or when its
// description is refused.
BOOL CPicItem::LoadInfo(CImgDataSrc* source)
{
    const bool tiff = IsTiffPath(m_strPath);
    const std::string cachePath = m_strPath + kInfoCacheSuffix;
    bool cached = false;
    if (tiff) {
        std::ifstream f(cachePath, std::ios::binary);
        std::error_code ec;
        // A cache is used only when its size equals the cache record exactly; any other size falls
        // through to opening the image.
        if (f && fs::file_size(cachePath, ec) == sizeof(tag_PicInfoCache) && !ec) {
            tag_PicInfoCache c{};
            if (f.read(reinterpret_cast<char*>(&c), sizeof c)) {
                m_nDataSize = int64_t(c.dwDataSize);
                m_info = c.info;
                m_ripItem = c.ripItem;
                cached = true;
            }
        }
    }
    if (!cached) {
        // The image is opened only when there is no usable cache; with no cache a null source
        // fails, and an open result other than 1 fails.
        if (!source || source->OpenImg(m_strPath.c_str(), image_mode::kPrintFile) != 1) return FALSE;
        m_nDataSize = source->GetDataSize();
        m_info = *source->GetImageInfo();
        // Reset first, so that an image without a rip item leaves an all-zero item.
        m_ripItem = tag_RIPITEM_FILE{};
        if (const tag_RIPITEM* rip = source->GetImageRipItem()) {
            m_ripItem = FileFormOf(*rip);
            // The name field need not be terminated, so its length is bounded by the field's size.
            m_strRipName.assign(rip->szName, strnlen(rip->szName, sizeof rip->szName));
        }
        source->Close();
        if (tiff) {
            tag_PicInfoCache c{};
            c.dwDataSize = uint32_t(uint64_t(m_nDataSize));
            c.info = m_info;
            c.ripItem = m_ripItem;
            // A cache that cannot be written only costs the next listing an open.
            (void)WriteFileAtomic(cachePath, &c, sizeof c);
        }
    }

    // Zeroed first, so a failed stat shows the zero date instead of the previous picture's.
    m_modified = SYSTEMTIME{};
    (void)FileLocalTime(m_strPath, &m_modified);
    const std::string date = DateText(m_modified);

    // Refuse what cannot be shown: no resolution would divide by zero below and in the thumbnail builder.
    if (m_info.nPlanes < 1 || m_info.nPlanes > 16 || m_info.nWidth < 0 || m_info.nHeight < 0 || m_info.nXDpi <= 0 ||
        m_info.nXDpi > kMaxXDpi || m_info.nYDpi <= 0)
        return FALSE;

    // There are 25.4 mm to the inch, and the result is truncated: 1440 pixels at 720 dpi give
    // 50.8, shown as 50 mm.
    const int widthMm = int(double(m_info.nWidth) * 25.4 / double(m_info.nXDpi));
    const int heightMm = int(double(m_info.nHeight) * 25.4 / double(m_info.nYDpi));
    // 1 bit or less shows 2 levels, 2 or 3 bits show 4, and anything more shows 8.
    const int levels = m_info.nBitsPerPixel <= 1 ? 2 : m_info.nBitsPerPixel <= 3 ? 4 : 8;

    const size_t slash = m_strPath.find_last_of('/');
    m_strFileName = slash == std::string::npos ? m_strPath : m_strPath.substr(slash + 1);

    m_strInfo =
        FillMarks(LoadStringId(kPicInfoTextId).GetString(),
                  {m_strFileName, std::to_string(widthMm), std::to_string(heightMm), std::to_string(m_info.nPlanes),
                   std::to_string(m_info.nXDpi), std::to_string(m_info.nYDpi), std::to_string(levels), date});
    // This is an exact comparison, not a bit test: any other flag set alongside kImageFlagXSnapped
    // leaves out the marks.
    if (m_info.dwFlags == kImageFlagXSnapped) m_strInfo += "***";
    // The rip name is not kept in the cache, so it is appended only when the image was opened.
    if (!cached) m_strInfo += m_strRipName;

    // The cut comes before the title is derived, so the title is taken from the cut name.
    if (CharCount(m_strFileName) > kCaptionChars) m_strFileName = FirstChars(m_strFileName, kCaptionChars) + "..";

    const size_t dot = m_strFileName.find('.');
    // The title runs up to the first dot, so "logo.v2.tif" gives "logo"; a name that starts with a
    // dot keeps the whole name.
    m_strTitle = dot != std::string::npos && dot >= 1 ? m_strFileName.substr(0, dot) : m_strFileName;
    if (m_info.dwSignature == kPerPlaneSignature) {
        const size_t underscore = m_strFileName.find('_');
        // For per-plane images an earlier underscore shortens the title further: "job_C.tif" gives
        // "job".
        if (underscore != std::string::npos && underscore >= 1 && underscore < m_strTitle.size())
            m_strTitle = m_strFileName.substr(0, underscore);
    }

    m_strPreviewPath = m_strPath + ".pvw2";
    std::error_code ec;
    const auto marks = fs::file_size(m_strPath + kPrintMarksSuffix, ec);
    // Each 16 bytes of the marks file counts as one mark, so 48 bytes give 3; a missing file gives
    // 0.
    m_nPrintMarks = ec ? 0 : int(marks / 16);
    return TRUE;
}

void CPicItem::Draw(CDC* dc)
{
    if (!m_bVisible) return;
    const CRect& r = m_rcPicture;
    CPen pen;
    CRect frame = r;
    // The selected frame is 2 pixels wide on the picture's rectangle. The others are 1 pixel wide,
    // grown one pixel up and left, and coloured differently once the picture has marks.
    if (m_bSelected) {
        (void)pen.CreatePen(PS_SOLID, 2, kPicSelectedFrame);
    } else {
        (void)pen.CreatePen(PS_SOLID, 1, m_nPrintMarks > 0 ? kPicPrintedFrame : kPicPlainFrame);
        frame.left -= 1;
        frame.top -= 1;
    }
    // Restoring the device context lets go of the pen and the brush before the local pen is
    // destroyed.
    const int saved = dc->SaveDC();
    dc->SelectObject(&pen);
    (void)dc->SelectStockObject(WHITE_BRUSH);
    (void)dc->Rectangle(&frame);
    (void)dc->RestoreDC(saved);

    CRect inner = r;
    inner.DeflateRect(1, 1);
    // The thumbnail is centred inside the frame: with an inner width of 100 and a bitmap 80 wide
    // it starts 10 pixels in.
    if (m_pThumbnail && m_pThumbnail->GetSafeHandle()) {
        const CSize size = m_pThumbnail->GetBitmapDimension();
        CDC mem;
        (void)mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(m_pThumbnail.get());
        (void)dc->BitBlt(inner.left + (inner.Width() - size.cx) / 2, inner.top + (inner.Height() - size.cy) / 2,
                         size.cx, size.cy, &mem, 0, 0, SRCCOPY);
        // The old bitmap goes back before the memory context is destroyed.
        mem.SelectObject(old);
        DrawCaption(dc);
    } else if (m_bPending) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(0, 0, 0));
        CRect text = r;
        (void)dc->DrawText(LoadStringId(kLoadingText), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        DrawCaption(dc);
    } else if (m_bFailed) {
        if (m_hFailedIcon) (void)dc->DrawIcon(r.left + 20, r.top + 25, m_hFailedIcon);
        DrawCaption(dc);
    }
}

void CPicItem::DrawCaption(CDC* dc)
{
    // A selected picture whose load failed keeps the black caption.
    dc->SetTextColor(m_bSelected && !m_bFailed ? kPicSelectedCaption : RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    CFont* old = m_pFont ? dc->SelectObject(m_pFont) : nullptr;
    const bool shortName = CharCount(m_strFileName) < kShortCaption;
    // The caption band starts at the picture's bottom edge: 16 pixels high for one line, 36 for
    // wrapped text.
    CRect band(m_rcPicture.left, m_rcPicture.bottom, m_rcPicture.right, m_rcPicture.bottom + (shortName ? 16 : 36));
    (void)dc->DrawText(m_strFileName.c_str(), -1, &band,
                       shortName ? DT_CENTER | DT_VCENTER | DT_SINGLELINE : DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL);
    // The font is selected back only when one was selected.
    if (old) dc->SelectObject(old);
}
