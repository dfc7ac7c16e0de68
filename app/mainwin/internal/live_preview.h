#pragma once
// CLiveJobPreview: the thumbnail of a job a RIP streams through the spool ring, drawn from the image lines as the
// pass processor reads them for the job (such a job has no file to build a thumbnail from). Each line read adds its
// ink to the preview rows that sample it, with the sampling and colours of the print files' ".pvw2" thumbnails,
// so that once every line has been read the picture is the one the file would have had. One per process, watching
// the image source's live jobs from its first use on; the window showing it is told by a posted message when lines
// were added since it last took the picture.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/core/preview_colours.h"
#include "app/mainwin/internal/preview_file.h"
#include "imagesrc/pellow/imgdatasrc.h"
#include "platform/ui/gdi.h"

class CLiveJobPreview final : public CLiveLineWatch
{
  public:
    static CLiveJobPreview& Get();

    void LiveJobOpened(const tag_PRT_IMAGE_INFO& info) override;
    void LiveLineRead(int line, int plane, const unsigned char* data) override;
    void LiveJobClosed() override;

    // The window told (message posted, no arguments) when lines were added since it last took the picture;
    // null: none.
    void SetNotify(HWND window, UINT message);
    // How many plane lines of the last live job have been read (its picture is kept after it closed).
    int LinesRead() const;
    // The picture so far, top row first; null without a job or when the image is too small for a thumbnail.
    std::unique_ptr<CBitmap> Picture(const tag_PreviewColours& colours);
    // The picture so far in the ".pvw2" file's form (header and rows); empty as above.
    std::vector<uint8_t> PreviewFileBytes(const tag_PreviewColours& colours);

  private:
    CLiveJobPreview() = default;
    // The picture's rows from the bottom, blue, green and red a pixel, each row padded to the stride.
    std::vector<uint8_t> Rows(const tag_PreviewColours& colours) const;
    void Tell();

    mutable std::mutex m_lock; // after the image source's watch lock (the calls come under it)
    bool m_bOpen = false;
    tag_PRT_IMAGE_INFO m_info{};
    PreviewShape m_shape;
    std::vector<int> m_rowStart;  // per preview row: its first line, counted from the image's end
    std::vector<int> m_byteAt;    // per preview column: the byte of a line it samples
    std::vector<uint16_t> m_sums; // per row, column and plane: the ink summed so far
    int m_nLinesRead = 0;
    HWND m_notify = nullptr;
    UINT m_message = 0;
    bool m_bTold = false;
};
