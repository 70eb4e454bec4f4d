/*
 * Gives wxAuiNotebook flat themed tabs. FluentTabArt measures and paints tabs and strip buttons,
 * taking the geometry from shared helper functions; FluentNotebook installs it, supplies its
 * fonts, keeps the selected tab in view and tells which caption needs a tooltip. Layout, painting,
 * the overflow test and scrolling all take their widths from TabWidthFor, so they agree on where a
 * tab ends. Every strip paints with its own clone of the art, so code that needs a strip's fonts
 * or widths must ask that strip for its art.
 */
#include "kit/FluentNotebook.h"

#include "core/kit/TabGeometry.h"
#include "kit/FluentToolTip.h"
#include "kit/UiThemeSetup.h"
#include "platform/WidgetLayout.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <cmath>
#include <memory>

namespace {

// The returned function keeps the bare window pointer, so it must not outlive the window.
DipFn DipOf(const wxWindow* w)
{
    return [w](int v) { return wxWindow::FromDIP(v, w); };
}

KitRect ToKit(const wxRect& r) { return {r.x, r.y, r.width, r.height}; }
wxRect ToWxRect(const KitRect& r) { return {r.x, r.y, r.width, r.height}; }

// Changes a copy; the caller's font keeps its weight.
wxFont Bold(const wxFont& f)
{
    wxFont b(f);
    b.SetNumericWeight(wxFONTWEIGHT_BOLD);
    return b;
}

int TextWidth(wxDC& dc, const wxFont& font, const wxString& s)
{
    dc.SetFont(font);
    return dc.GetTextExtent(s).x;
}

// Sum of the widths of all tabs on a strip.
bool StripOverflows(FluentTabArt& art, wxWindow* wnd)
{
    auto* strip = wxDynamicCast(wnd, wxAuiTabCtrl);
    if (!strip)
        return false;
    std::vector<int> widths;
    const wxAuiNotebookPageArray& pages = strip->GetPages();
    for (size_t i = 0; i < pages.GetCount(); ++i)
        widths.push_back(art.TabWidthFor(wnd, pages.Item(i).caption));
    return TabsOverflow(widths, wnd->GetClientSize().x, DipOf(wnd));
}

// Strokes with the pen the caller has set. With 4 DIP equal to 4 pixels and the centre at (8, 8),
// the left arrow runs (10, 4), (6, 8), (10, 12), and the close cross spans 4 to 12 both ways.
void DrawArrow(wxGraphicsContext& gc, const wxRect& r, int id, wxWindow* wnd)
{
    const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
    const double a = wnd->FromDIP(4);
    wxGraphicsPath path = gc.CreatePath();
    switch (id) {
    case wxAUI_BUTTON_LEFT:
        path.MoveToPoint(cx + a / 2, cy - a);
        path.AddLineToPoint(cx - a / 2, cy);
        path.AddLineToPoint(cx + a / 2, cy + a);
        break;
    case wxAUI_BUTTON_RIGHT:
        path.MoveToPoint(cx - a / 2, cy - a);
        path.AddLineToPoint(cx + a / 2, cy);
        path.AddLineToPoint(cx - a / 2, cy + a);
        break;
    default: // close
        path.MoveToPoint(cx - a, cy - a);
        path.AddLineToPoint(cx + a, cy + a);
        path.MoveToPoint(cx + a, cy - a);
        path.AddLineToPoint(cx - a, cy + a);
        break;
    }
    gc.StrokePath(path);
}

} // namespace

FluentTabArt::FluentTabArt() = default;

// The notebook calls this to give each strip its own art, and the caller owns the result. A
// setting that is not copied here falls back to its default on the strips, so a new field of the
// art must be added.
wxAuiTabArt* FluentTabArt::Clone()
{
    auto* art = new FluentTabArt();
    art->SetNormalFont(m_normalFont);
    art->SetSelectedFont(m_selectedFont);
    art->SetMeasuringFont(m_measuringFont);
    art->SetFlags(m_flags);
    art->m_fixedTabWidth = m_fixedTabWidth;
    art->m_tabCtrlHeight = m_tabCtrlHeight;
    art->SetColour(m_baseColour);
    art->SetActiveColour(m_activeColour);
    return art;
}

void FluentTabArt::DrawBorder(wxDC&, wxWindow*, const wxRect&) {}

// The border line lies on the last row inside the rectangle: for y 0 and height 32 that is row 31.
void FluentTabArt::DrawBackground(wxDC& dc, wxWindow*, const wxRect& rect)
{
    const UiTheme& theme = GetUiTheme();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWx(theme.WindowBackground)));
    dc.DrawRectangle(rect);
    dc.SetPen(wxPen(ToWx(theme.Border), 1));
    dc.DrawLine(rect.x, rect.y + rect.height - 1, rect.x + rect.width, rect.y + rect.height - 1);
}

int FluentTabArt::TabWidthFor(wxWindow* wnd, const wxString& caption) const
{
    wxClientDC dc(wnd);
    // The wider of the two fonts counts, so selecting a tab does not change its width or push its
    // neighbours aside.
    const auto text = [&](const wxString& c) {
        return std::max(TextWidth(dc, m_normalFont, c), TextWidth(dc, m_selectedFont, c));
    };
    // The widest tab grows with the interface scale, as its text does.
    const DipFn scaled = [wnd](int v) { return FromDIPScaled(wnd, v); };
    // The tabs of a strip share it: a long caption is cut before the
    // strip's end cuts off the tab after it.
    if (auto* strip = dynamic_cast<wxAuiTabCtrl*>(wnd)) {
        const wxAuiNotebookPageArray& pages = strip->GetPages();
        std::vector<int> captions;
        // GetTabSize receives only a caption, so the page is found by its text; pages with equal
        // captions all get the width of the first. It stays -1 when the strip does not hold the
        // caption.
        int index = -1;
        for (size_t i = 0; i < pages.GetCount(); ++i) {
            captions.push_back(text(pages.Item(i).caption));
            if (index < 0 && pages.Item(i).caption == caption)
                index = int(i);
        }
        if (index >= 0)
            return TabWidths(captions, wnd->GetClientSize().x, scaled)[size_t(index)];
    }
    // Reached for a window that is not a strip, or a caption not on it: the tab is then measured
    // as if it stood alone.
    return TabWidth(text(caption), wnd->GetClientSize().x, scaled);
}

// The bitmap, the active state and the close button state have no influence on the size. The
// height comes from the strip's own method, which ignores its page list and size, so empty ones
// will do.
wxSize FluentTabArt::GetTabSize(wxDC&, wxWindow* wnd, const wxString& caption, const wxBitmapBundle&, bool, int,
                                int* xExtent)
{
    const int width = TabWidthFor(wnd, caption);
    if (xExtent)
        *xExtent = width;
    return {width, GetBestTabCtrlSize(wnd, wxAuiNotebookPageArray(), wxSize())};
}

int FluentTabArt::GetBestTabCtrlSize(wxWindow* wnd, const wxAuiNotebookPageArray&, const wxSize&)
{
    wxClientDC dc(wnd);
    // The strip height follows the measuring font, or the window's font while none is set.
    dc.SetFont(m_measuringFont.IsOk() ? m_measuringFont : wnd->GetFont());
    return TabStripHeight(dc.GetCharHeight(), DipOf(wnd));
}

void FluentTabArt::DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& inRect, int,
                           wxRect* outTabRect, wxRect* outButtonRect, int* xExtent)
{
    const DipFn dip = DipOf(wnd);
    const int fullWidth = TabWidthFor(wnd, page.caption);
    const wxRect tab(inRect.x, inRect.y, std::min(fullWidth, inRect.width), inRect.height);
    // The results are filled in before any early return, so the caller has them even when nothing
    // is painted. The extent is the uncut width: a 120 pixel tab in 80 pixels of room reports a
    // rectangle 80 wide but an extent of 120. The button rectangle is empty because these tabs
    // carry no close button.
    if (outTabRect)
        *outTabRect = tab;
    if (outButtonRect)
        *outButtonRect = wxRect();
    if (xExtent)
        *xExtent = fullWidth;

    const KitRect plate = TabPlate(ToKit(tab), dip);
    if (plate.IsEmpty())
        return;
    const UiTheme& theme = GetUiTheme();
    // Keeps the tab's drawing inside the room given, until the end of the method.
    wxDCClipper clip(dc, inRect);

    const wxColour fill = page.active ? ToWx(theme.SurfaceBackground)
                          : page.hover ? ToWx(theme.Hover)
                                       : ToWx(theme.WindowBackground);
    // Only the selected tab shows the focus, and only while its strip holds it.
    const bool ring = page.active && wnd->HasFocus();
    const double radius = dip(4);
    if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::CreateFromUnknownDC(dc)}) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetBrush(wxBrush(fill));
        gc->SetPen(ring ? wxPen(ToWx(theme.Accent), 1) : *wxTRANSPARENT_PEN);
        // The outline sits on pixel centres, hence the half-pixel shift and the size one less: a
        // plate 100 wide gets a path of 99 whose line covers all 100 pixels.
        const double o = ring && !gc->OffsetEnabled() ? 0.5 : 0.0;
        gc->DrawRoundedRectangle(plate.x + o, plate.y + o,
                                 plate.width - (ring ? 1 : 0), plate.height - (ring ? 1 : 0), radius);
        if (page.active) {
            const KitRect pill = TabPill(plate, dip);
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(ToWx(theme.Accent)));
            gc->DrawRoundedRectangle(pill.x, pill.y, pill.width, pill.height, dip(2) / 2.0);
        }
    } else {
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(ring ? wxPen(ToWx(theme.Accent), 1) : *wxTRANSPARENT_PEN);
        dc.DrawRoundedRectangle(ToWxRect(plate), radius);
        if (page.active) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToWx(theme.Accent)));
            dc.DrawRectangle(ToWxRect(TabPill(plate, dip)));
        }
    }

    const KitRect area = TabCaptionArea(plate, dip);
    if (area.width > 0) {
        // The font must be set before the caption is shortened, because the measuring function
        // reads it from the DC. The shortened text is then centred: 60 pixels of text in an area
        // of 100 start 20 in, raised by 1 DIP.
        dc.SetFont(page.active ? m_selectedFont : m_normalFont);
        dc.SetTextForeground(ToWx(page.active ? theme.Text : theme.SecondaryText));
        const auto measure = [&dc](const wxString& s) { return dc.GetTextExtent(s).x; };
        const wxString text = EllipsizeEnd(page.caption, area.width, measure).text;
        const wxSize ext = dc.GetTextExtent(text);
        dc.DrawText(text, area.x + (area.width - ext.x) / 2, area.y + (area.height - ext.y) / 2 - dip(1));
    }
}

void FluentTabArt::DrawButton(wxDC& dc, wxWindow* wnd, const wxRect& inRect, int bitmapId, int buttonState,
                              int orientation, wxRect* outRect)
{
    const UiTheme& theme = GetUiTheme();
    const DipFn dip = DipOf(wnd);
    const bool hover = buttonState & wxAUI_BUTTON_STATE_HOVER;
    const bool pressed = buttonState & wxAUI_BUTTON_STATE_PRESSED;
    const bool disabled = buttonState & wxAUI_BUTTON_STATE_DISABLED;
    std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::CreateFromUnknownDC(dc)};

    wxRect rect;
    int radius = 3; // not scaled, as the toolkit's own button plates
    if (bitmapId == wxAUI_BUTTON_WINDOWLIST) {
        // The placement depends on whether the tabs overflow the strip. An empty rectangle means
        // there is no list button; it is still reported to the caller.
        rect = ToWxRect(WindowListButtonRect(ToKit(inRect), orientation == wxLEFT, StripOverflows(*this, wnd), dip));
        if (outRect)
            *outRect = rect;
        if (rect.IsEmpty())
            return;
        radius = dip(4);
        // Only the hover plate shrinks. The caller already has the full rectangle, and the chevron
        // gets it back below.
        rect.Deflate(dip(2));
    } else {
        // Scroll and close buttons keep the toolkit's placement for a 16 DIP bitmap.
        const int side = dip(16);
        // With y 0, height 32 and a side of 16 the button starts at row 8.
        const int y = (inRect.y + inRect.height) / 2 - side / 2;
        rect = orientation == wxLEFT ? wxRect(inRect.x, y, side, side)
                                     : wxRect(inRect.x + inRect.width - side, y, side, side);
        if (outRect)
            *outRect = rect;
    }
    if (!gc)
        return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    // A disabled button gets no plate, whatever the pointer does; pressed wins over hover.
    if ((hover || pressed) && !disabled) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(ToWx(pressed ? theme.Pressed : theme.Hover)));
        gc->DrawRoundedRectangle(rect.x, rect.y, rect.width, rect.height, radius);
    }
    const wxColour ink = ToWx(disabled ? theme.DisabledText : theme.SecondaryText);
    gc->SetPen(wxPen(ink, bitmapId == wxAUI_BUTTON_WINDOWLIST ? dip(2) : std::max(1, dip(1)) + 0));
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    if (bitmapId == wxAUI_BUTTON_WINDOWLIST) {
        // Undoes the Deflate above, so the chevron is placed in the same rectangle that was
        // reported.
        rect.Inflate(dip(2));
        const ChevronPoints ch = DownChevron(ToKit(rect), dip);
        wxGraphicsPath path = gc->CreatePath();
        path.MoveToPoint(ch.left.x, ch.left.y);
        path.AddLineToPoint(ch.bottom.x, ch.bottom.y);
        path.AddLineToPoint(ch.right.x, ch.right.y);
        gc->StrokePath(path);
    } else {
        DrawArrow(*gc, rect, bitmapId, wnd);
    }
}

// ---------------------------------------------------------------------------

FluentNotebook::FluentNotebook(wxWindow* parent, int id)
    : wxAuiNotebook(parent, id, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_TOP | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_WINDOWLIST_BUTTON | wxBORDER_NONE)
{
    SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    // The notebook takes ownership of the art. It goes in before the fonts because the font
    // setters pass them on to the art installed at that moment.
    SetArtProvider(new FluentTabArt());
    // The notebook's setters reach the renderer clones of existing strips too.
    const wxFont font = GetFont();
    SetNormalFont(font);
    SetSelectedFont(Bold(font));
    SetMeasuringFont(Bold(font));
    EnableFluentNotebookToolTips(this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // Put off until the size event is done, when the strips have their new width; measured at
        // once, the selection would be placed by the old one.
        CallAfter([this] { ScrollSelectionIntoView(); });
    });
}

// Derives all three tab fonts again, since the bold ones are copies that do not follow the
// notebook's font.
bool FluentNotebook::SetFont(const wxFont& font)
{
    wxAuiNotebook::SetFont(font);
    SetNormalFont(font);
    SetSelectedFont(Bold(font));
    SetMeasuringFont(Bold(font));
    for (wxWindow* child : GetChildren())
        if (wxDynamicCast(child, wxAuiTabCtrl))
            child->SetFont(font);
    // The notebook deletes the art it replaces, so it must be handed a clone, not its current
    // object. The clone already carries the new fonts.
    SetArtProvider(GetArtProvider()->Clone());
    Refresh();
    return true;
}

int FluentNotebook::DoModifySelection(size_t n, bool events)
{
    // Must come before the base call, which switches the page; DoSetSize keeps the same order.
    platform::AllocatePendingSizes(GetHandle());
    return wxAuiNotebook::DoModifySelection(n, events);
}

void FluentNotebook::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    platform::AllocatePendingSizes(GetHandle());
    wxAuiNotebook::DoSetSize(x, y, width, height, sizeFlags);
}

// Runs after each size event. It leaves the strip alone when nothing is selected or the page is on
// no strip.
void FluentNotebook::ScrollSelectionIntoView()
{
    const int sel = GetSelection();
    if (sel == wxNOT_FOUND)
        return;
    wxAuiTabCtrl* strip = nullptr;
    int index = -1;
    if (!FindTab(GetPage(size_t(sel)), &strip, &index) || !strip)
        return;
    strip->MakeTabVisible(index, strip);
    // The toolkit counts a tab as visible once its start is in view; move
    // on until the whole tab fits beside the scroll and list buttons.
    auto* art = static_cast<FluentTabArt*>(strip->GetArtProvider());
    // The room left for tabs: with 1 DIP equal to 1 pixel, a strip 400 wide leaves 400 - 32 - 28 -
    // 2 = 338.
    const int avail = strip->GetClientSize().x - 2 * strip->FromDIP(16) - strip->FromDIP(28) - strip->FromDIP(2);
    size_t offset = strip->GetTabOffset();
    // Width of the tabs from the given one up to and including the selected one.
    const auto span = [&](size_t from) {
        int sum = 0;
        for (size_t i = from; i <= size_t(index); ++i)
            sum += art->TabWidthFor(strip, strip->GetPage(i).caption);
        return sum;
    };
    // With 338 pixels of room, four tabs of 150 and the last one selected, the sums 600 and 450
    // are too wide and 300 fits, so the offset goes from 0 to 2. It stops at the selected tab
    // itself, so a tab wider than the room still starts at the strip's edge.
    while (offset < size_t(index) && span(offset) > avail)
        ++offset;
    // An unchanged offset causes no repaint, which matters as every resize comes through here.
    if (offset != strip->GetTabOffset()) {
        strip->SetTabOffset(offset);
        strip->Refresh();
    }
}

// Returns a caption only when the tab does not show it in full, and an empty string otherwise. The
// tab index is set in either case, or wxNOT_FOUND when the point is not on a tab.
wxString FluentNotebook::GetTabToolTip(const wxPoint& clientPoint, int* tab)
{
    // Over a page the notebook names the current tab: its caption belongs
    // to the strip alone.
    long where = wxBK_HITTEST_NOWHERE;
    *tab = HitTest(clientPoint, &where);
    if (!(where & wxBK_HITTEST_ONITEM))
        *tab = wxNOT_FOUND;
    if (*tab == wxNOT_FOUND)
        return {};
    wxAuiTabCtrl* strip = nullptr;
    int index = -1;
    wxWindow* page = GetPage(size_t(*tab));
    if (!FindTab(page, &strip, &index) || !strip)
        return {};
    const wxAuiNotebookPage& info = strip->GetPage(size_t(index));
    // Each strip draws with its own clone of the renderer.
    auto* art = static_cast<FluentTabArt*>(strip->GetArtProvider());
    const DipFn dip = DipOf(strip);
    // Plate, caption area, font and shortening must stay the same as in DrawTab; otherwise
    // tooltips would appear on captions shown in full or be missing on cut ones.
    const KitRect area = TabCaptionArea(TabPlate(ToKit(info.rect), dip), dip);
    wxClientDC dc(strip);
    dc.SetFont(info.active ? art->SelectedFont() : art->NormalFont());
    const auto measure = [&dc](const wxString& s) { return dc.GetTextExtent(s).x; };
    // With no room for a caption DrawTab paints none, so the tooltip has to supply it.
    if (area.width <= 0 || EllipsizeEnd(info.caption, area.width, measure).cut)
        return info.caption;
    return {};
}
