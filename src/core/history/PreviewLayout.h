#pragma once

// The clip preview popup without a window: settings and their bounds, the
// header, wrapping and ellipsis of the body, the measured size, the laid-out
// rows and the place on the screen. Texts are measured through injected
// functions, so every rule runs with plain values.

#include "core/kit/KitGeometry.h"

#include <wx/string.h>

#include <functional>
#include <utility>
#include <vector>

struct PreviewSettings
{
    bool fixedSize = true;
    int fixedWidth = 400;    // DIP, 200..700
    int fixedLines = 6;      // 3..30
    int maxImageWidth = 800; // DIP, 200..1600
};

// The stored option values brought into their bounds.
PreviewSettings ClampPreviewSettings(bool fixedSize, long fixedWidth, long fixedLines, long maxImageWidth);

// Pixel lengths for the popup's DPI.
struct PreviewMetrics
{
    int margin = 10;
    int headerGap = 5;
    int headerSeparatorGap = 10;
    int footerGap = 10;
    int imageTextGap = 10;
    int footerSeparatorGap = 7;
    int bodySpacing = 3;
    int footerSpacing = 2;
    int minWidth = 260;
    int freeWidth = 700;
    int fixedWidth = 400;
    int imageWidthLimit = 800;
    int imageHeightLimit = 800;
};
PreviewMetrics MakePreviewMetrics(const PreviewSettings& settings, const DipFn& dip);

struct PreviewSize
{
    int width = 0, height = 0;
    friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};

// w x h scaled down (never up) to fit maxW x maxH, each side at least 1;
// 0 x 0 when the box has no room.
PreviewSize FitImageSize(int w, int h, int maxW, int maxH);

// Images with a side outside 1..8000 pixels are not shown.
bool IsPreviewableImageSize(int w, int h);

// "app: title", "app" (no title or the same), "title" (no app), or empty.
wxString PreviewHeader(const wxString& appName, const wxString& windowTitle);

// A body text cut to what the popup can ever show, so that a huge clip is
// never measured whole. `cut` tells whether anything was dropped.
struct PreviewBody
{
    wxString text;
    bool cut = false;
};
PreviewBody CutPreviewBody(const wxString& text);
// The most of a description a preview keeps; the store reads no more.
constexpr size_t kPreviewBodyMaxChars = 100000;

// The text when it fits; else its longest prefix that fits with "...", or
// "..." alone.
wxString EllipsizePreviewText(const wxString& text, int width, const TextWidthFn& measure);

// At most `limit` lines of `width` pixels. Paragraphs end at line feeds only
// (a backslash is an ordinary character); a carriage return before the line
// feed is dropped and tabs show as four blanks. `moreFollows`: the text was
// cut before, so its last shown line ends in "..." as when lines are left out.
std::vector<wxString> WrapPreviewText(const wxString& text, int width, int limit, const TextWidthFn& measure,
                                      bool moreFollows = false);

// The texts a preview shows (the header already joined).
struct PreviewContent
{
    wxString header;
    PreviewBody body;
    wxString url;
    wxString labels;
    wxString created; // formatted for display
    int imageWidth = 0, imageHeight = 0; // 0 x 0: no image
    bool HasImage() const { return imageWidth > 0 && imageHeight > 0; }
};

// The two fonts: the footer font (header and footer) and the body font.
struct PreviewFonts
{
    TextWidthFn footerWidth;
    int footerCharHeight = 0;
    TextWidthFn bodyWidth;
    int bodyCharHeight = 0;
};

struct PreviewMeasure
{
    std::vector<wxString> lines;
    PreviewSize image; // 0 x 0: the image is not shown
    int width = 0;
    int maxHeight = 0;
    int headerBlock = 0;
    int footerBlock = 0;
    int bodyLineHeight = 0;
    int footerLineHeight = 0;
};

// aw, ah: the room the placement allows (0: no limit).
PreviewMeasure MeasurePreview(const PreviewContent& content, const PreviewSettings& settings, const PreviewMetrics& m,
                              const PreviewFonts& fonts, int aw, int ah);

struct PreviewLayout
{
    PreviewMeasure measure;
    wxString shownHeader;
    std::vector<std::pair<wxString, int>> footerLines; // text and its width
    int width = 0, height = 0;
    bool headerShown = false;
    bool footerShown = false;
    int headerY = 0, headerSeparatorY = 0, contentTop = 0, textTop = 0, footerSeparatorY = 0, footerTop = 0;
};
PreviewLayout LayoutPreview(const PreviewContent& content, const PreviewSettings& settings, const PreviewMetrics& m,
                            const PreviewFonts& fonts, int aw, int ah);

// Where the popup goes, beside the main window or at a point.
struct PreviewAnchor
{
    int leftLimit = 0;  // main window left - 2
    KitRect textArea;   // the list's text area on the screen
    bool beside = false;
};

struct PreviewPlaceInput
{
    KitPoint point;
    PreviewAnchor anchor;
    KitRect workArea;
    bool imageValid = false;
    // Design lengths in pixels for the popup.
    DipFn dip;
    // Lays the popup out for a room (aw, ah) and gives its size.
    std::function<PreviewSize(int aw, int ah)> layoutFor;
    // The width the popup would take for a room, without keeping it.
    std::function<int(int aw, int ah)> measureWidth;
};

struct PreviewPlaceResult
{
    KitPoint position;
    PreviewSize size;
    int availableWidth = 0, availableHeight = 0;
    bool overList = false;
};
PreviewPlaceResult PlacePreview(const PreviewPlaceInput& in);
