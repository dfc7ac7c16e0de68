#pragma once
// For the head pages' tests: a white picture with a device context drawing into it, the language pack as it ships
// first in the resource chain, and the skinned message box answered with its text noted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/msg_box_dlg.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resource.h"
#include "platform/ui/testing/uitest.h"
#include "platform/ui/wnd.h"

struct MachineCanvas
{
    CBitmap bmp;
    CDC dc;
    MachineCanvas(int w, int h)
    {
        AfxUiInit();
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateBitmap(w, h);
        dc.SelectObject(&bmp);
        dc.FillSolidRect(CRect(0, 0, w, h), RGB(255, 255, 255));
    }
    COLORREF at(int x, int y) const { return bmp.GetPixel(x, y); }
    // How many pixels of rc have colour c.
    int Count(const CRect& rc, COLORREF c) const
    {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                n += at(x, y) == c;
        return n;
    }
};

// The shipped language pack first in the chain for the life of the object.
class ShippedPackScope
{
  public:
    explicit ShippedPackScope(const char* module) : m_module(module)
    {
        auto pack = std::make_shared<CResourcePack>();
        std::string error;
        EXPECT_TRUE(pack->LoadFile(std::string(VELKOR_LANG_RESOURCES) + "/talqua.rc.txt", &error)) << error;
        CResourceChain::Get().AddModule(m_module, pack, 0);
    }
    ~ShippedPackScope() { CResourceChain::Get().RemoveModule(m_module); }

  private:
    const char* m_module;
};

// The next dialog, a skinned message box, ends with OK; its text is appended to noted (which must outlive it).
inline void NoteNextBox(std::vector<std::string>& noted)
{
    ui_test::AnswerNextDialog([&noted](CDialog& d) {
        if (auto* box = dynamic_cast<CMsgBoxDlg*>(&d)) noted.push_back(box->GetText().GetString());
        d.EndDialog(IDOK);
    });
}

// A float as the boards' 32-bit words hold it, and back.
inline int32_t FloatBits(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
inline float AsFloat(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
