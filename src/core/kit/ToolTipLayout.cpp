/*
 * Wraps a tooltip's text, turns the lines into a screen rectangle near the pointer, and separately
 * tracks when a tooltip is due. LayoutToolTip derives the wrap width from the work area, hands it
 * to WrapToolTipText, then cuts, measures and places the result. The tracker knows nothing of
 * layout: Update restarts the rest time on a new target, and IsDue measures from there with the
 * time its caller passes.
 */
#include "core/kit/ToolTipLayout.h"

#include <algorithm>

ToolTipLines WrapToolTipText(const wxString& text, int wrapWidth, const TextWidthFn& width)
{
    ToolTipLines out;
    wxString line;
    auto finish = [&](const wxString& l) {
        out.lines.push_back(l);
        out.maxWidth = std::max(out.maxWidth, width(l));
    };
    for (wxUniChar c : text) {
        if (c == '\n') {
            finish(line);
            line.clear();
            continue;
        }
        line += c;
        // A lone character wider than wrapWidth stays on its line; without the length test an
        // empty line would be pushed before it.
        if (line.length() > 1 && width(line) > wrapWidth) {
            // With one unit per character and wrapWidth 5, "ab cdef" overflows at "ab cde": "ab"
            // is finished, the blank is dropped and "cde" carries on. A blank at index 0 does not
            // count, as it would leave an empty line.
            const int s = line.Find(' ', true);
            if (s > 0) {
                finish(line.Left(size_t(s)));
                line = line.Mid(size_t(s) + 1);
            } else {
                finish(line.Left(line.length() - 1));
                line = line.Right(1);
            }
        }
    }
    finish(line);
    return out;
}

ToolTipLayout LayoutToolTip(const wxString& text, KitPoint pointer, KitRect work, int charHeight,
                            const TextWidthFn& width, const DipFn& dip)
{
    const int margin = dip(4), padX = dip(10), padY = dip(8);
    const int availW = work.width - 2 * margin;
    const int availH = work.height - 2 * margin;
    const int wrapW = std::max(std::min(availW, dip(420)) - 2 * padX, 1);

    ToolTipLayout out;
    out.lineHeight = 2 + charHeight;
    ToolTipLines wrapped = WrapToolTipText(text, wrapW, width);
    out.lines = std::move(wrapped.lines);

    const int maxLines = std::max((availH - 2 * padY) / std::max(out.lineHeight, 1), 1);
    int contentW = wrapped.maxWidth;
    if (int(out.lines.size()) > maxLines) {
        out.lines.resize(size_t(maxLines));
        wxString& last = out.lines.back();
        const wxString ellipsis(wxUniChar(0x2026));
        // Ends at an empty string at the latest, so the ellipsis stands even where it is wider
        // than wrapW.
        while (!last.empty() && width(last + ellipsis) > wrapW)
            last.RemoveLast();
        last += ellipsis;
        // maxWidth was measured before the cut and without the ellipsis, so the full wrap width is
        // taken instead.
        contentW = wrapW;
    }

    const int w = std::min(contentW + 2 * padX, availW);
    const int h = std::min(int(out.lines.size()) * out.lineHeight + 2 * padY, availH);
    int x = pointer.x;
    int y = pointer.y + dip(20);
    if (y + h > work.Bottom() - margin)
        y = pointer.y - dip(8) - h;
    // Upper bound first, so the left or top edge wins on a small work area.
    x = std::max(std::min(x, work.Right() - w - margin), work.x + margin);
    y = std::max(std::min(y, work.Bottom() - h - margin), work.y + margin);
    out.rect = {x, y, w, h};
    return out;
}

bool ToolTipTracker::Update(const ToolTipTarget& hit, Clock::time_point now)
{
    if (hit == m_current)
        return false;
    m_current = hit;
    m_suppressed = false;
    m_restStart = now;
    return true;
}

bool ToolTipTracker::Forget(const void* window)
{
    // With no target m_current.window is null too, so a null argument would otherwise match and
    // suppress.
    if (window == nullptr || window != m_current.window)
        return false;
    m_current = ToolTipTarget();
    // Stays set while Update keeps getting the empty target; the next real one clears it and
    // starts a new delay.
    m_suppressed = true;
    return true;
}

bool ToolTipTracker::IsDue(Clock::time_point now, bool shown) const
{
    return HasTarget() && !m_suppressed && !shown && now - m_restStart >= kDelay;
}
