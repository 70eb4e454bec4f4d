/*
 * Shows a clip's picture or text, with a header and a footer, in a popup that stays passive.
 * SetData stores the content and drops everything derived from the previous picture; Place then
 * finds the monitor and hands PlacePreview callbacks that measure and lay out for the room it
 * tries. The picture goes from m_image through m_workingImage, fitted to the size limits, to
 * m_displayBitmap at the exact size laid out. OnPaint draws from m_layout and that bitmap without
 * measuring again, so a change of content, font or scale has to pass through DoLayout first.
 */
#include "kit/PreviewTip.h"

#include "core/util/ByteParsers.h"
#include "core/clips/ClipFormats.h"
#include "core/program/ShellHelpers.h"
#include "kit/ClipBitmap.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/PassivePopup.h"
#include "platform/WindowControl.h"

#include <wx/config.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A mask counts as transparency without a look at the pixels. An alpha channel counts only if some
// value is below 255, so an opaque picture that merely carries one gets no checkerboard.
bool HasAnyTransparency(const wxImage& image)
{
    if (image.HasMask())
        return true;
    if (!image.HasAlpha())
        return false;
    const unsigned char* a = image.GetAlpha();
    const size_t n = size_t(image.GetWidth()) * size_t(image.GetHeight());
    return std::any_of(a, a + n, [](unsigned char v) { return v != 255; });
}

} // namespace

wxImage PreviewImageOf(const ClipPreviewData& data)
{
    // The format guards refuse sides above 8000 pixels from the header, so a
    // huge picture is never decoded here.
    if (!data.hasImage || !data.image)
        return wxImage();
    // Silences wx's log until the function returns: a format that fails to decode is an ordinary
    // case here, and the next one is tried.
    wxLogNull quiet;
    const MCContentDataBase& clip = *data.image;
    for (const char* name : {kFormatPng, kFormatImagePng})
        if (const auto format = clip.GetFormat(GetFormatIdFromName(name)))
            if (wxImage image = FittedImageFromPngFormat(*format, kPicturePixelLimit, PreviewTip::LargestPicture());
                image.IsOk())
                return image;
    for (uint32_t id : {CF_DIBV5, CF_DIB})
        if (const auto format = clip.GetFormat(id))
            if (wxImage image = ImageFromDibFormat(*format); image.IsOk())
                return image;
    return wxImage();
}

namespace {

// Source index and 8-bit weight of the next one, for each target position.
struct Tap
{
    // i0 and i1 count pixels, not bytes. w1 runs from 0 to 255 and belongs to i1; i0 gets the
    // remaining 256 - w1.
    int i0, i1, w1;
};

// Maps `to` target pixels onto `from` source pixels along one axis. For 3 to 2 the positions are
// 64 and 448 in 1/256 pixels, that is 0.25 and 1.75: the first tap is i0 = 0, w1 = 64, the second
// i0 = 1, w1 = 192.
std::vector<Tap> Taps(int from, int to)
{
    std::vector<Tap> taps(size_t(std::max(0, to)));
    for (int d = 0; d < to; ++d) {
        // Pixel centres mapped onto each other.
        const int64_t fixed = ((int64_t(2 * d + 1) * from - to) << 7) / to; // in 1/256 source pixels
        // Changes nothing while shrinking. With more targets than sources the outer centres would
        // fall outside the picture: 2 to 4 starts at -64, which becomes 0.
        const int64_t clamped = std::clamp<int64_t>(fixed, 0, int64_t(from - 1) << 8);
        Tap& t = taps[size_t(d)];
        t.i0 = int(clamped >> 8);
        // On the last source pixel both indices are the same, so BlendRow never reads past the
        // row.
        t.i1 = std::min(t.i0 + 1, from - 1);
        t.w1 = int(clamped & 255);
    }
    return taps;
}

// Makes one target row from source rows a and b, where wb is b's weight out of 256. `out` must
// have room for xs.size() * channels bytes. The same code serves RGB with 3 channels and the
// separate alpha plane with 1.
void BlendRow(const unsigned char* a, const unsigned char* b, int wb, const std::vector<Tap>& xs, int channels,
              unsigned char* out)
{
    const int wa = 256 - wb;
    for (const Tap& t : xs) {
        const unsigned char* a0 = a + t.i0 * channels;
        const unsigned char* a1 = a + t.i1 * channels;
        const unsigned char* b0 = b + t.i0 * channels;
        const unsigned char* b1 = b + t.i1 * channels;
        const int w1 = t.w1, w0 = 256 - w1;
        for (int c = 0; c < channels; ++c) {
            // Both sums are scaled by 256, and the vertical blend scales by 256 again, hence the
            // shift by 16 with half added for rounding. Upper pixels 100 and 200 with w1 = 64 give
            // 32000, lower ones of 50 give 12800; with wb = 128 the result is 87.5, stored as 88.
            // The largest sum, 255 * 65536 plus the half, still fits an int.
            const int top = a0[c] * w0 + a1[c] * w1;
            const int bottom = b0[c] * w0 + b1[c] * w1;
            *out++ = static_cast<unsigned char>((top * wa + bottom * wb + (1 << 15)) >> 16);
        }
    }
}

// Bilinear shrink by less than half in integer steps: for a picture already
// near its size, it looks as the averaging filter does and costs a fraction.
wxImage ShrinkBilinear(const wxImage& image, int w, int h)
{
    const int sw = image.GetWidth(), sh = image.GetHeight();
    // The pixels are left uninitialised, as the loop below writes every row in full.
    wxImage out(w, h, false);
    const std::vector<Tap> xs = Taps(sw, w), ys = Taps(sh, h);
    const unsigned char* rgb = image.GetData();
    unsigned char* dst = out.GetData();
    for (int y = 0; y < h; ++y) {
        const Tap& t = ys[size_t(y)];
        BlendRow(rgb + size_t(t.i0) * sw * 3, rgb + size_t(t.i1) * sw * 3, t.w1, xs, 3, dst + size_t(y) * w * 3);
    }
    // wxImage keeps alpha in a plane of its own, so it is blended in a second pass with the same
    // taps and stays aligned with the colours.
    if (image.HasAlpha()) {
        out.SetAlpha();
        const unsigned char* a = image.GetAlpha();
        unsigned char* da = out.GetAlpha();
        for (int y = 0; y < h; ++y) {
            const Tap& t = ys[size_t(y)];
            BlendRow(a + size_t(t.i0) * sw, a + size_t(t.i1) * sw, t.w1, xs, 1, da + size_t(y) * w);
        }
    }
    if (image.HasMask())
        out.SetMaskColour(image.GetMaskRed(), image.GetMaskGreen(), image.GetMaskBlue());
    return out;
}

} // namespace

// Shrinks in two steps when the factor is large: a fast pass to twice the
// size, then the averaging one, which would otherwise visit every pixel of
// a huge picture. Under half the size (a picture the worker already fitted
// to the largest preview, now fitted to the room there is) the bilinear
// filter looks the same and costs the GUI thread a fraction of the
// averaging one.
wxImage ShrinkPreviewPicture(const wxImage& image, int w, int h)
{
    // Both sides must be more than four times the target. 8000 x 6000 to 400 x 300 goes through
    // 800 x 600, so the averaging filter reads that smaller picture only.
    if (image.GetWidth() > 4 * w && image.GetHeight() > 4 * h)
        return image.Scale(2 * w, 2 * h, wxIMAGE_QUALITY_NORMAL).Scale(w, h, wxIMAGE_QUALITY_HIGH);
    // Below a factor of two, neighbouring targets lie less than two source pixels apart, so the
    // pairs that BlendRow reads leave no gap. 700 x 500 to 400 x 300 qualifies; 1000 x 750 does
    // not and is averaged. A picture smaller than the target on either side also goes to Scale.
    if (image.GetWidth() < 2 * w && image.GetHeight() < 2 * h && image.GetWidth() >= w && image.GetHeight() >= h)
        return ShrinkBilinear(image, w, h);
    return image.Scale(w, h, wxIMAGE_QUALITY_HIGH);
}

// `active` is tested first, so a pointer resting on the popup or a row cannot keep a watch alive
// once its conditions are gone.
HoverWatchStep DecideHoverWatch(bool active, bool listTracksHover, bool pointerOverPopup, bool pointerOverRow)
{
    if (!active)
        return HoverWatchStep::Stop;
    if (listTracksHover || pointerOverPopup || pointerOverRow)
        return HoverWatchStep::Keep;
    return HoverWatchStep::End;
}

PreviewTip::PreviewTip(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_NONE)
{
    // wxAutoBufferedPaintDC in OnPaint needs this style; the handler then has to paint the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PreviewTip::OnPaint, this);
    Bind(wxEVT_DPI_CHANGED, &PreviewTip::OnDPIChanged, this);
    // Never focused, and clicks go to the window below.
    platform::MakePopupPassive(GetHandle());
    LoadSettings();
}

namespace {

// Without a config object the defaults set here stand. Stored numbers are passed on as read, and
// ClampPreviewSettings is the one place that limits them.
PreviewSettings ReadPreviewSettings()
{
    wxConfigBase* cfg = wxConfigBase::Get();
    bool fixed = true;
    long width = 400, lines = 6, image = 800;
    if (cfg) {
        cfg->Read("/Options/FixedSizeTooltip", &fixed, true);
        cfg->Read("/Options/PreviewFixedWidth", &width, 400);
        cfg->Read("/Options/PreviewFixedLines", &lines, 6);
        cfg->Read("/Options/PreviewMaxImageWidth", &image, 800);
    }
    return ClampPreviewSettings(fixed, width, lines, image);
}

} // namespace

wxSize PreviewTip::LargestPicture()
{
    // Pixels are DIPs on GTK; the popup's metrics use the same values.
    const PreviewMetrics m = MakePreviewMetrics(ReadPreviewSettings(), [](int v) { return v; });
    return {m.imageWidthLimit, m.imageHeightLimit};
}

void PreviewTip::LoadSettings()
{
    m_settings = ReadPreviewSettings();
    UpdateMetrics();
    m_footerFont = ScaleInterfaceFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS)));
    m_bodyFont = ScaleInterfaceFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS)));
    // A hidden popup keeps the flag until the next Place. A shown one is laid out at once, for the
    // room the last Place found.
    m_needsLayout = true;
    if (IsShown()) {
        DoLayout();
        Refresh();
    }
}

void PreviewTip::UpdateMetrics()
{
    m_metrics = MakePreviewMetrics(m_settings, [this](int v) { return FromDIP(v); });
    // Kept together with the metrics: a scale that differs from m_scale is how Place and
    // OnDPIChanged know the metrics are stale.
    m_scale = GetDPIScaleFactor();
}

void PreviewTip::SetData(const ClipPreviewData& data, bool textWithImage)
{
    SetData(data, PreviewImageOf(data), textWithImage);
}

void PreviewTip::SetData(const ClipPreviewData& data, const wxImage& image, bool textWithImage)
{
    m_image = image.IsOk() && IsPreviewableImageSize(image.GetWidth(), image.GetHeight()) ? image : wxImage();
    // Both must go with the old picture. PrepareImage reuses a display bitmap of the right size
    // without asking which picture it came from, so a new clip of equal size would show the old
    // one.
    m_workingImage = wxImage();
    m_displayBitmap = wxBitmap();
    m_hasTransparency = false;

    m_content = PreviewContent();
    m_content.header = PreviewHeader(data.appName, data.appTitle);
    // An image shows without its description unless asked to keep it.
    if (!m_image.IsOk() || textWithImage)
        m_content.body = CutPreviewBody(data.description);
    m_content.url = data.url;
    m_content.labels = data.labels;
    m_content.created = FormatClipDateTime(data.created);
    if (m_image.IsOk()) {
        m_content.imageWidth = m_image.GetWidth();
        m_content.imageHeight = m_image.GetHeight();
    }
    // Only marked here, because the room to lay out for is not known until Place.
    m_needsLayout = true;
}

// The returned width functions refer to dc and to both holders, so the caller must keep all three
// alive for as long as it uses the fonts. Each function selects its font before measuring, since
// they share one DC and may be called in any order.
PreviewFonts PreviewTip::MakeFonts(wxDC& dc, wxFont& footerHolder, wxFont& bodyHolder)
{
    footerHolder = m_footerFont;
    bodyHolder = m_bodyFont;
    PreviewFonts f;
    dc.SetFont(footerHolder);
    f.footerCharHeight = dc.GetCharHeight();
    dc.SetFont(bodyHolder);
    f.bodyCharHeight = dc.GetCharHeight();
    wxDC* p = &dc;
    f.footerWidth = [p, &footerHolder](const wxString& s) {
        p->SetFont(footerHolder);
        return p->GetTextExtent(s).x;
    };
    f.bodyWidth = [p, &bodyHolder](const wxString& s) {
        p->SetFont(bodyHolder);
        return p->GetTextExtent(s).x;
    };
    return f;
}

// Measures for a given room without touching m_layout or the window, so PlacePreview can try sizes
// freely.
PreviewMeasure PreviewTip::MeasureFor(int aw, int ah)
{
    wxClientDC dc(this);
    wxFont footer, body;
    const PreviewFonts fonts = MakeFonts(dc, footer, body);
    return MeasurePreview(m_content, m_settings, m_metrics, fonts, aw, ah);
}

void PreviewTip::DoLayout()
{
    m_needsLayout = false;
    wxClientDC dc(this);
    wxFont footer, body;
    const PreviewFonts fonts = MakeFonts(dc, footer, body);
    m_layout = LayoutPreview(m_content, m_settings, m_metrics, fonts, m_availableWidth, m_availableHeight);
    // Needs the picture size the layout has just chosen, so it cannot run earlier.
    PrepareImage(m_layout.measure.image);
    if (!m_displayBitmap.IsOk() && m_layout.measure.image.width > 0) {
        // The picture could not be made: the texts alone.
        m_content.imageWidth = m_content.imageHeight = 0;
        m_layout = LayoutPreview(m_content, m_settings, m_metrics, fonts, m_availableWidth, m_availableHeight);
    }
    SetClientSize(m_layout.width, m_layout.height);
    platform::ResizePopup(GetHandle(), GetSize().x, GetSize().y);
}

void PreviewTip::PrepareImage(const PreviewSize& size)
{
    // Placing the same clip again at an unchanged size costs no scaling.
    if (m_displayBitmap.IsOk() && m_displayBitmap.GetWidth() == size.width &&
        m_displayBitmap.GetHeight() == size.height)
        return;
    m_displayBitmap = wxBitmap();
    if (size.width < 1 || size.height < 1 || !m_image.IsOk())
        return;
    // Made once for each picture and then the source for smaller sizes, so that a change of room
    // does not shrink the full original again.
    if (!m_workingImage.IsOk()) {
        const PreviewSize largest = FitImageSize(m_image.GetWidth(), m_image.GetHeight(), m_metrics.imageWidthLimit,
                                                 m_metrics.imageHeightLimit);
        if (largest.width > 0 && (largest.width != m_image.GetWidth() || largest.height != m_image.GetHeight()))
            m_workingImage = ShrinkPreviewPicture(m_image, largest.width, largest.height);
        else
            m_workingImage = m_image;
        // Tested on the fitted copy, which is never larger to scan than the picture it came from
        // when it was shrunk.
        m_hasTransparency = HasAnyTransparency(m_workingImage);
    }
    // An exact match with the original or the working copy is used as it is; only other sizes are
    // scaled.
    if (size.width == m_image.GetWidth() && size.height == m_image.GetHeight())
        m_displayBitmap = wxBitmap(m_image);
    else if (size.width == m_workingImage.GetWidth() && size.height == m_workingImage.GetHeight())
        m_displayBitmap = wxBitmap(m_workingImage);
    else
        m_displayBitmap = wxBitmap(ShrinkPreviewPicture(m_workingImage, size.width, size.height));
}

void PreviewTip::Place(const wxPoint& point, const PreviewAnchor& anchor)
{
    // Only a picture is treated as beside the owner when the monitor is chosen. That monitor is
    // the one nearest the owner's centre; a text preview takes the one nearest the point.
    const bool beside = anchor.beside && m_image.IsOk();
    std::optional<platform::MonitorInfo> monitor;
    wxWindow* owner = GetParent();
    if (beside && owner) {
        const wxRect r = owner->GetScreenRect();
        monitor = platform::MonitorNearest({r.x + r.width / 2, r.y + r.height / 2});
    } else {
        monitor = platform::MonitorNearest({point.x, point.y});
    }
    // With no work area to fit into, the popup goes straight to the point, laid out for the room
    // last stored.
    if (!monitor) {
        if (m_needsLayout)
            DoLayout();
        Move(point);
        if (IsShown())
            Refresh();
        else
            Show();
        return;
    }
    // Must come before PlacePreview, whose callbacks measure with these metrics.
    if (GetDPIScaleFactor() != m_scale) {
        UpdateMetrics();
        m_needsLayout = true;
    }

    const auto& wa = monitor->workArea;
    PreviewPlaceInput in;
    in.point = {point.x, point.y};
    in.anchor = anchor;
    in.workArea = {wa.x, wa.y, wa.width, wa.height};
    in.imageValid = m_image.IsOk();
    in.dip = [this](int v) { return FromDIP(v); };
    in.measureWidth = [this](int aw, int ah) { return MeasureFor(aw, ah).width; };
    // Lays out only when the room differs from the last or a layout is due, so repeated calls with
    // one size are cheap. The room stays in the members, where LoadSettings and OnDPIChanged find
    // it for their own layouts.
    in.layoutFor = [this](int aw, int ah) {
        if (aw != m_availableWidth || ah != m_availableHeight || m_needsLayout) {
            m_availableWidth = aw;
            m_availableHeight = ah;
            DoLayout();
        }
        return PreviewSize{m_layout.width, m_layout.height};
    };
    const PreviewPlaceResult r = PlacePreview(in);
    Move(r.position.x, r.position.y);
    if (IsShown())
        Refresh();
    else
        Show();
}

void PreviewTip::OnDPIChanged(wxDPIChangedEvent& event)
{
    event.Skip();
    // Place may have taken up the new scale already; then the layout stands and a repaint is
    // enough.
    if (GetDPIScaleFactor() != m_scale) {
        UpdateMetrics();
        DoLayout();
    }
    Refresh();
}

void PreviewTip::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& theme = GetUiTheme();
    const wxSize size = GetClientSize();
    const int w = size.x, h = size.y;
    const int P = m_metrics.margin;
    const PreviewLayout& l = m_layout;

    dc.SetBackground(wxBrush(ToWx(theme.SurfaceBackground)));
    dc.Clear();
    // wx outlines rectangles with the current pen, so the fills go without one. They start at 1
    // and are w - 2 wide, which leaves the outer pixel to the border drawn after them.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWx(theme.SecondarySurfaceBackground)));
    if (l.headerShown)
        dc.DrawRectangle(1, 1, w - 2, l.headerSeparatorY - 1);
    if (l.footerShown)
        dc.DrawRectangle(1, l.footerSeparatorY, w - 2, h - l.footerSeparatorY - 1);
    dc.SetPen(wxPen(ToWx(theme.Border), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, w, h);

    if (l.headerShown) {
        dc.SetFont(m_footerFont);
        dc.SetTextForeground(ToWx(theme.SecondaryText));
        dc.DrawText(l.shownHeader, P, l.headerY);
        dc.DrawLine(P, l.headerSeparatorY, w - P, l.headerSeparatorY);
    }

    if (m_displayBitmap.IsOk()) {
        const int dw = m_displayBitmap.GetWidth(), dh = m_displayBitmap.GetHeight();
        // Centred between the margins: w = 420, P = 10 and dw = 300 give x = 10 + 100 / 2 = 60.
        const int x = P + (w - 2 * P - dw) / 2;
        const int y = l.contentTop;
        if (m_hasTransparency) {
            const int cell = std::max(1, FromDIP(8));
            dc.SetPen(*wxTRANSPARENT_PEN);
            const wxBrush light(ToWx(theme.CheckerLight)), dark(ToWx(theme.CheckerDark));
            for (int r = 0; r * cell < dh; ++r) {
                for (int c = 0; c * cell < dw; ++c) {
                    const bool even = (r + c) % 2 == 0;
                    // The top left cell is dark in a dark theme and light in a light one.
                    dc.SetBrush(theme.dark == even ? dark : light);
                    // Cells at the right and bottom edges are cut to the picture: a width of 20
                    // with cells of 8 is covered by 8, 8 and 4.
                    dc.DrawRectangle(x + c * cell, y + r * cell, std::min(cell, dw - c * cell),
                                     std::min(cell, dh - r * cell));
                }
            }
        }
        dc.DrawBitmap(m_displayBitmap, x, y, true);
    }

    dc.SetFont(m_bodyFont);
    dc.SetTextForeground(ToWx(theme.Text));
    // An empty line draws nothing but keeps its row, as the position comes from the index.
    for (size_t i = 0; i < l.measure.lines.size(); ++i)
        if (!l.measure.lines[i].empty())
            dc.DrawText(l.measure.lines[i], P, l.textTop + int(i) * l.measure.bodyLineHeight);

    if (l.footerShown) {
        // Set again because the checkerboard leaves a transparent pen behind, and the separator
        // would not show.
        dc.SetPen(wxPen(ToWx(theme.Border), 1));
        dc.DrawLine(P, l.footerSeparatorY, w - P, l.footerSeparatorY);
        dc.SetFont(m_footerFont);
        dc.SetTextForeground(ToWx(theme.SecondaryText));
        // Right-aligned: the second member is taken off as the line's width, so 120 in a popup of
        // 400 with margin 10 starts at 270.
        for (size_t i = 0; i < l.footerLines.size(); ++i)
            dc.DrawText(l.footerLines[i].first, w - P - l.footerLines[i].second,
                        l.footerTop + int(i) * l.measure.footerLineHeight);
    }
}
