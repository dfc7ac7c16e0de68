/*
 * Forwards the exported ui_hooks calls to the layer's ui_p internals and converts their types, so
 * tests can run the layer's timers, look up widgets and keys, and listen to tones and painted
 * text. The text listener is the only part with logic of its own. SetTextListener puts the
 * caller's callback in a shared TextRoutes object and registers its Painted and Copied handlers
 * with ui_p. A text painted into a picture that belongs to no window is held under that picture.
 * When a copy carries it whole into another picture, it moves there with its glyphs shifted, and
 * it reaches the callback once the picture belongs to a window.
 */
#include "platform/ui/test_hooks.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/internal/desktop.h"
#include "platform/ui/internal/dispatch.h"
#include "platform/ui/internal/toolkit.h"
#include "platform/ui/internal/window.h"

void ui_hooks::StartToolkit()
{
    ui_p::EnsureApp();
}

bool ui_hooks::HeadlessDisplay()
{
    return ui_p::HeadlessDisplay();
}

bool ui_hooks::TakeDueTimer(uint64_t limit, DueTimer& out)
{
    ui_p::Timer t;
    if (!ui_p::TakeDueTimer(limit, t)) return false;
    // Copied field by field, so the exported header never names ui_p::Timer.
    out = {t.h, t.id, t.due};
    return true;
}

void ui_hooks::FireTimer(HWND h, UINT_PTR id)
{
    // A timer taken earlier may belong to a window destroyed since; that timer is then dropped
    // without dispatch.
    if (ui_p::Alive(h)) ui_p::Dispatch(h, WM_TIMER, id, 0);
}

bool ui_hooks::HasTimer(HWND h, UINT_PTR id)
{
    return ui_p::HasTimerFor(h, id);
}

size_t ui_hooks::ListedSends()
{
    return ui_p::ListedSends();
}

QWidget* ui_hooks::WidgetOf(HWND h)
{
    return ui_p::WidgetOf(h);
}

bool ui_hooks::InputGrabbed()
{
    return bool(ui_p::g_inputGrab);
}

UINT ui_hooks::VirtualKeyOf(int toolkitKey)
{
    return ui_p::VkOf(toolkitKey);
}

void ui_hooks::SetToneListener(std::function<void(DWORD frequency, DWORD ms)> listener)
{
    ui_p::SetToneListener(std::move(listener));
}

namespace {

// The texts painted into pictures that are no window's (a window's paint in memory), until the part they are in is
// copied into another picture.
struct TextRoutes
{
    std::function<void(const ui_hooks::PaintedText&)> listener;
    std::mutex lock;
    // Held texts keyed by the window-less picture they were painted into; lock guards this map
    // only.
    std::map<HBITMAP, std::vector<ui_p::TextPainted>> pending;

    // Searches every registered record under g_regLock for one whose paint image or overlay is
    // this picture; null when none matches.
    HWND WindowOf(HBITMAP picture)
    {
        std::lock_guard<std::mutex> regLock(ui_p::g_regLock);
        for (const auto& [handle, rec] : ui_p::g_recs)
            if (rec->paintImage == picture || rec->overlay == picture) return rec->h;
        return nullptr;
    }
    void Painted(const ui_p::TextPainted& t)
    {
        HWND window = t.window ? t.window : WindowOf(t.picture);
        if (!window) {
            // A text with neither a window nor a picture has nowhere to go and is dropped.
            if (!t.picture) return;
            std::lock_guard<std::mutex> l(lock);
            pending[t.picture].push_back(t);
            return;
        }
        ui_hooks::PaintedText p{window, t.text, t.colour, t.groundPainted, t.ground, {}};
        p.glyphs.reserve(t.glyphs.size());
        for (const CPoint& g : t.glyphs)
            p.glyphs.push_back(POINT{g.x, g.y});
        // Called with lock not held, so a listener that paints again does not block on this
        // struct.
        listener(p);
    }
    void Copied(HBITMAP from, HBITMAP to, const CRect& part, CPoint at)
    {
        // Texts to report are gathered under lock and reported after it is released, because
        // Painted takes the same non-recursive mutex again when the target picture has no window.
        std::vector<ui_p::TextPainted> moved;
        {
            std::lock_guard<std::mutex> l(lock);
            auto it = pending.find(from);
            if (it == pending.end()) return;
            auto& texts = it->second;
            for (auto t = texts.begin(); t != texts.end();) {
                // Only a text whose glyphs all lie in the copied part moves; a partly copied text
                // stays under from.
                const bool inside =
                    std::all_of(t->glyphs.begin(), t->glyphs.end(), [&](const CPoint& g) { return part.PtInRect(g); });
                if (!inside) {
                    ++t;
                    continue;
                }
                ui_p::TextPainted copy = *t;
                copy.picture = to;
                for (CPoint& g : copy.glyphs)
                    g.Offset(at.x - part.left, at.y - part.top);
                moved.push_back(std::move(copy));
                t = texts.erase(t);
            }
            // Removes the empty entry so that picture is not kept as a key.
            if (texts.empty()) pending.erase(it);
        }
        // Each moved text now names to, so if to is window-less too it is held again, and a chain
        // of copies still ends on a window.
        for (const ui_p::TextPainted& t : moved)
            Painted(t);
    }
};

} // namespace

void ui_hooks::SetTextListener(std::function<void(const PaintedText&)> listener,
                               std::function<void(HWND, const RECT&)> repainted)
{
    if (!listener) {
        // An empty listener unhooks all three internal handlers.
        ui_p::SetTextListener(nullptr, nullptr, nullptr);
        return;
    }
    // Shared by both lambdas, so painting and copying see one pending map for as long as ui_p
    // keeps the handlers.
    auto routes = std::make_shared<TextRoutes>();
    routes->listener = std::move(listener);
    ui_p::SetTextListener(
        [routes](const ui_p::TextPainted& t) { routes->Painted(t); },
        [routes](HBITMAP from, HBITMAP to, const CRect& part, CPoint at) { routes->Copied(from, to, part, at); },
        [repainted = std::move(repainted)](HWND window, const CRect& area) {
            // The repainted callback is optional; an empty one makes this a no-op.
            if (repainted) repainted(window, area);
        });
}
