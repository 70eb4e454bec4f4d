/*
 * Turns a window tree into a list of stored closures, each holding fonts or sizes as they were at
 * capture, and replays them for a new scale. Capture walks the tree parent first and makes one
 * record per window: the window's own action, then those of its sizer and nested sizers. Apply
 * gives each closure a ratio to the captured value, so results do not build on each other. Windows
 * are held by weak references, sizers by plain pointers that count on their window being alive.
 */
#include "options/ScaleRecord.h"

#include "core/options/OptionRules.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentTextCtrl.h"
#include "kit/FluentToggle.h"

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/toolbar.h>

#include <algorithm>

using options::ScaleLength;

namespace {

wxSize ScaleSize(const wxSize& s, double r)
{
    return wxSize(ScaleLength(s.x, r), ScaleLength(s.y, r));
}

// The width of a drop-down list's longest entry in its font; 0 for other
// windows.
int WidestEntry(wxWindow* window)
{
    auto* combo = dynamic_cast<FluentComboBox*>(window);
    if (!combo)
        return 0;
    int widest = 0;
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        widest = std::max(widest, combo->GetTextExtent(combo->GetString(i)).x);
    return widest;
}

} // namespace

bool ScaleRecords::Has(const wxWindow* window) const
{
    return std::any_of(m_records.begin(), m_records.end(),
                       [window](const ScaleRecord& r) { return r.window.get() == window; });
}

void ScaleRecords::AddSizerActions(ScaleRecord& record, wxSizer* sizer)
{
    // The sizer's own minimum, where it asks for more than its items do.
    const wxSize own = sizer->GetMinSize();
    const wxSize computed = sizer->CalcMin();
    // GetMinSize is not below CalcMin, so a larger value is a minimum set on the sizer itself.
    // With 200x40 against 180x40 only the width is kept: (200, -1).
    const wxSize wanted(own.x > computed.x ? own.x : -1, own.y > computed.y ? own.y : -1);
    record.actions.push_back([sizer, wanted](double r) { sizer->SetMinSize(ScaleSize(wanted, r)); });

    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->IsWindow()) {
            if (wxDynamicCast(item->GetWindow(), wxToolBar))
                continue;
            wxWeakRef<wxWindow> w(item->GetWindow());
            const int border = item->GetBorder();
            record.actions.push_back([sizer, w, border](double r) {
                if (!w)
                    return;
                // Looked up again by window, since it may have left this sizer after the capture;
                // then nothing is set.
                if (wxSizerItem* it = sizer->GetItem(w.get(), false))
                    it->SetBorder(ScaleLength(border, r));
            });
        } else {
            const int border = item->GetBorder();
            const bool spacer = item->IsSpacer();
            const wxSize size = spacer ? item->GetSpacer() : wxSize();
            // A spacer or nested sizer has no window to find it by, so the item itself is held and
            // must stay in the sizer while the record lives.
            record.actions.push_back([item, border, spacer, size](double r) {
                item->SetBorder(ScaleLength(border, r));
                if (spacer)
                    item->AssignSpacer(ScaleSize(size, r));
            });
            if (item->IsSizer())
                AddSizerActions(record, item->GetSizer());
        }
    }
}

void ScaleRecords::Capture(wxWindow* window, double scale)
{
    if (!window || wxDynamicCast(window, wxToolBar))
        return;
    // A window recorded before keeps its first values, but its children are still walked, so
    // controls added later get records at the scale passed now.
    if (!Has(window)) {
        ScaleRecord record;
        record.window = window;
        record.scale = scale;
        const wxFont font = window->GetFont();
        const wxSize minSize = window->IsTopLevel() ? wxSize(-1, -1) : window->GetMinSize();
        wxWeakRef<wxWindow> weak(window);
        const int widest = WidestEntry(window);
        record.actions.push_back([weak, font, minSize, widest](double r) {
            if (!weak)
                return;
            wxWindow* w = weak.get();
            // The font goes first: the toggle's height and the list's entries below are measured
            // in it.
            if (font.IsOk()) {
                wxFont f = font;
                f.SetFractionalPointSize(font.GetFractionalPointSize() * r);
                if (auto* text = dynamic_cast<FluentTextCtrl*>(w))
                    text->ApplyStyle(f, text->GetBackgroundColour(), text->GetEditor()->GetForegroundColour());
                else if (auto* combo = dynamic_cast<FluentComboBox*>(w))
                    combo->ApplyStyle(f, combo->GetBackgroundColour(), combo->GetForegroundColour());
                else
                    w->SetFont(f);
            }
            if (auto* toggle = dynamic_cast<FluentToggle*>(w)) {
                // Its height follows its width and font; it keeps it so
                // itself at every size change.
                toggle->SetMinSize(wxSize(-1, toggle->WrappedHeight(toggle->GetSize().x)));
            } else if (wxDynamicCast(w, wxSpinCtrl) && r < 1.0) {
                // Its arrow buttons keep their size while the digits shrink:
                // narrower than it was made, GTK would cut into them.
                w->SetMinSize(wxSize(minSize.x, ScaleLength(minSize.y, r)));
            } else if (widest > 0 && minSize.x > widest) {
                // A list as wide as its longest entry: the entry measured
                // in the new font, not scaled, so that it is not cut.
                wxSize scaled = ScaleSize(minSize, r);
                // With minimum 160, widest entry 120 and ratio 1.5, plain scaling gives 240; an
                // entry now measuring 190 plus the margin of 40 scaled to 60 gives 250, which
                // wins.
                scaled.x = std::max(scaled.x, WidestEntry(w) + ScaleLength(minSize.x - widest, r));
                w->SetMinSize(scaled);
            } else {
                w->SetMinSize(ScaleSize(minSize, r));
            }
            // A parent's cached best size may include this window's, so the caches are dropped up
            // to the top-level window.
            for (wxWindow* p = w; p; p = p->GetParent()) {
                p->InvalidateBestSize();
                if (p->IsTopLevel())
                    break;
            }
        });
        if (wxSizer* sizer = window->GetSizer())
            AddSizerActions(record, sizer);
        // Added before its children's records, which WindowsChildrenFirst relies on.
        m_records.push_back(std::move(record));
    }
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            Capture(child, scale);
}

void ScaleRecords::Apply(double newScale)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [](const ScaleRecord& r) { return !r.window; }),
                    m_records.end());
    for (const ScaleRecord& record : m_records) {
        // A window captured at 1.25 gets 1.2 for a new scale of 1.5.
        const double ratio = newScale / record.scale;
        for (const auto& action : record.actions) {
            // The sizer actions must not run once the window, and its sizer with it, is gone.
            if (!record.window)
                break;
            action(ratio);
        }
    }
}

std::vector<wxWindow*> ScaleRecords::WindowsChildrenFirst() const
{
    std::vector<wxWindow*> out;
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (it->window)
            out.push_back(it->window.get());
    return out;
}
