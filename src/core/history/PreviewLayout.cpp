/*
 * Turns a clip's texts and picture size into a popup's pixel layout and screen position, holding
 * no state between calls. LayoutPreview first has MeasurePreview wrap the body, fit the image and
 * settle the width, then stacks header, image, text and footer from the top down. PlacePreview
 * works out the free room, asks its layoutFor callback for a size within it, and only then picks
 * the position. In MeasurePreview a room of 0 means unlimited, so PlacePreview hands out at least
 * 1.
 */
#include "core/history/PreviewLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Paragraphs and characters kept of a body: more than the longest preview
// (30 lines) can show, so the cut never changes what is seen.
constexpr size_t kMaxBodyParagraphs = 32;
constexpr size_t kMaxBodyChars = kPreviewBodyMaxChars;

// No visible character is narrower than a quarter pixel, so a text longer
// than four characters per pixel cannot fit; it is not measured whole.
bool MayFit(const wxString& text, int width) { return text.length() <= size_t(std::max(width, 0)) * 4 + 4; }

bool Fits(const wxString& text, int width, const TextWidthFn& measure)
{
    return MayFit(text, width) && measure(text) <= width;
}

// The longest prefix length (>= 0) of `text` for which prefix + suffix fits.
size_t LongestFittingPrefix(const wxString& text, const wxString& suffix, int width, const TextWidthFn& measure)
{
    // Binary search, which relies on the measured width not shrinking as the prefix grows. The
    // result is 0 both when no character fits and when the suffix alone is too wide.
    size_t lo = 0;
    size_t hi = std::min(text.length(), size_t(std::max(width, 0)) * 4 + 4);
    while (lo < hi) {
        // Rounded up so that lo = mid makes progress: with lo 3 and hi 4, a mid of 3 would repeat
        // forever.
        const size_t mid = (lo + hi + 1) / 2;
        if (measure(text.Left(mid) + suffix) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int CappedWidth(const wxString& text, int bound, const TextWidthFn& measure)
{
    if (text.empty())
        return 0;
    // Exact only up to the cap. For a bound of 400 the cap is 1604 characters, at least 401 pixels
    // by the quarter-pixel rule, so a longer text still counts as too wide and the final min in
    // MeasurePreview comes out the same.
    const size_t cap = size_t(std::max(bound, 1)) * 4 + 4;
    return measure(text.length() > cap ? text.Left(cap) : text);
}

} // namespace

PreviewSettings ClampPreviewSettings(bool fixedSize, long fixedWidth, long fixedLines, long maxImageWidth)
{
    PreviewSettings s;
    s.fixedSize = fixedSize;
    // Clamped while still long, so a stored value beyond the range of int cannot wrap when
    // narrowed.
    s.fixedWidth = int(std::clamp(fixedWidth, 200L, 700L));
    s.fixedLines = int(std::clamp(fixedLines, 3L, 30L));
    s.maxImageWidth = int(std::clamp(maxImageWidth, 200L, 1600L));
    return s;
}

PreviewMetrics MakePreviewMetrics(const PreviewSettings& settings, const DipFn& dip)
{
    PreviewMetrics m;
    m.margin = dip(10);
    m.headerGap = dip(5);
    m.headerSeparatorGap = dip(10);
    m.footerGap = dip(10);
    m.imageTextGap = dip(10);
    m.footerSeparatorGap = dip(7);
    m.bodySpacing = dip(3);
    m.footerSpacing = dip(2);
    m.minWidth = dip(260);
    m.freeWidth = dip(700);
    m.fixedWidth = dip(settings.fixedWidth);
    m.imageWidthLimit = dip(settings.maxImageWidth);
    m.imageHeightLimit = dip(800);
    return m;
}

PreviewSize FitImageSize(int w, int h, int maxW, int maxH)
{
    if (maxW < 1 || maxH < 1 || w < 1 || h < 1)
        return {};
    // The 1.0 keeps small images at their own size. 1600 x 800 in a 400 x 800 box gives s = 0.25
    // and 400 x 200; 4000 x 1 in the same box would round to a height of 0, which the max below
    // lifts to 1.
    const double s = std::min({1.0, double(maxW) / w, double(maxH) / h});
    // std::lround rounds halves away from zero.
    return {std::max(1, int(std::lround(w * s))), std::max(1, int(std::lround(h * s)))};
}

bool IsPreviewableImageSize(int w, int h) { return w >= 1 && h >= 1 && w <= 8000 && h <= 8000; }

wxString PreviewHeader(const wxString& appName, const wxString& windowTitle)
{
    if (appName.empty())
        return windowTitle;
    if (!windowTitle.empty() && windowTitle != appName)
        return appName + ": " + windowTitle;
    return appName;
}

PreviewBody CutPreviewBody(const wxString& text)
{
    // Only the kept part is scanned, never the whole clip.
    size_t paragraphs = 0;
    const size_t end = std::min(text.length(), kMaxBodyChars);
    size_t i = 0;
    // Walked by iterator because indexing a wxString can be slow in UTF-8 builds. The 32nd line
    // feed ends the scan and is itself left out, so 40 paragraphs become the first 32.
    for (wxString::const_iterator it = text.begin(); i < end; ++it, ++i)
        if (*it == '\n' && ++paragraphs == kMaxBodyParagraphs)
            return {text.Left(i), true};
    // Exactly 100000 characters count as whole. PreviewRowReader asks for one more than that, so a
    // longer description is still recognized as cut here.
    if (text.length() > kMaxBodyChars)
        return {text.Left(kMaxBodyChars), true};
    return {text, false};
}

wxString EllipsizePreviewText(const wxString& text, int width, const TextWidthFn& measure)
{
    if (Fits(text, width, measure))
        return text;
    const wxString dots = "...";
    // The dots are never shortened, so the result can be wider than a very narrow `width`.
    if (measure(dots) > width)
        return dots;
    return text.Left(LongestFittingPrefix(text, dots, width, measure)) + dots;
}

std::vector<wxString> WrapPreviewText(const wxString& text, int width, int limit, const TextWidthFn& measure,
                                      bool moreFollows)
{
    std::vector<wxString> lines;
    if (text.empty() || width < 1 || limit <= 0)
        return lines;
    const size_t max = size_t(limit);
    // Set when text is left over at the limit, either whole paragraphs or the rest of one; it
    // decides about the final dots.
    bool cutOff = false;

    size_t start = 0;
    bool lastParagraph = false;
    while (!lastParagraph) {
        if (lines.size() >= max) {
            cutOff = true; // paragraphs are left
            break;
        }
        size_t lf = text.find('\n', start);
        lastParagraph = lf == wxString::npos;
        if (lastParagraph)
            lf = text.length();
        wxString para = text.Mid(start, lf - start);
        start = lf + 1;

        if (!para.empty() && para.Last() == '\r')
            para.RemoveLast();
        para.Replace("\t", "    ");
        if (para.empty()) {
            lines.emplace_back();
            continue;
        }
        if (Fits(para, width, measure)) {
            lines.push_back(para);
            continue;
        }

        // Words keep their trailing blank.
        wxString line;
        // `line` is the row being filled and fits the width; `word` is the piece read but not yet
        // placed. Whatever is left in `word` when the limit comes counts as text cut off.
        wxString word;
        size_t w = 0;
        bool full = false;
        const auto emit = [&](const wxString& s) {
            lines.push_back(s);
            full = lines.size() >= max;
        };
        while (w < para.length() && !full) {
            // A word ends after its first blank, so in a run of blanks each further one is a word
            // of its own: "ab  cd" gives "ab ", " " and "cd".
            size_t e = w;
            while (e < para.length() && para[e] != ' ')
                ++e;
            if (e < para.length())
                ++e;
            word = para.Mid(w, e - w);
            w = e;
            if (Fits(line + word, width, measure)) {
                line += word;
                word.clear();
                continue;
            }
            if (!line.empty()) {
                emit(line);
                line.clear();
                if (full)
                    break;
                // A word that starts with a blank is a lone blank; dropped at the wrap, so the
                // next line does not begin with it.
                if (!word.empty() && word[0] == ' ')
                    word.Remove(0, 1);
            }
            // Broken between characters; one piece holds at least one.
            while (!word.empty() && !Fits(word, width, measure)) {
                // At least one character is taken even if it is wider than the line, or the loop
                // would never end.
                const size_t n = std::max<size_t>(1, LongestFittingPrefix(word, wxString(), width, measure));
                emit(word.Left(n));
                word.Remove(0, n);
                if (full)
                    break;
            }
            if (!full) {
                line = word;
                word.clear();
            }
        }
        if (full) {
            // The limit came inside the paragraph with text left over.
            if (w < para.length() || !word.empty())
                cutOff = true;
        } else if (!line.empty()) {
            lines.push_back(line);
        }
    }
    // The dots are added first and the whole shortened if needed. With room for five equally wide
    // characters, "ab" becomes "ab..." and "abcde" becomes "ab...".
    if ((cutOff || moreFollows) && !lines.empty())
        lines.back() = EllipsizePreviewText(lines.back() + "...", width, measure);
    return lines;
}

PreviewMeasure MeasurePreview(const PreviewContent& content, const PreviewSettings& settings, const PreviewMetrics& m,
                              const PreviewFonts& fonts, int aw, int ah)
{
    PreviewMeasure r;
    const int P = m.margin;
    const bool image = content.HasImage();

    const int cs = fonts.footerCharHeight;
    r.footerLineHeight = cs + m.footerSpacing;
    const int footerTexts = int(!content.url.empty()) + int(!content.labels.empty()) + int(!content.created.empty());
    // Must equal what LayoutPreview adds for the footer. With a character height of 14 and the
    // default metrics, two texts take 2 * 16 + 7 + 10 = 49.
    r.footerBlock = footerTexts ? footerTexts * r.footerLineHeight + m.footerSeparatorGap + m.footerGap : 0;
    r.headerBlock = content.header.empty() ? 0 : cs + m.headerSeparatorGap + m.headerGap;

    const int base = settings.fixedSize ? m.fixedWidth : m.freeWidth;
    int t = base;
    if (image)
        t = std::max(base, std::min(m.imageWidthLimit, content.imageWidth) + 2 * P);
    // A free-size popup without an image is not narrowed by `aw`; its width follows from its texts
    // and freeWidth.
    if ((settings.fixedSize || image) && aw > 0 && aw < t)
        t = aw;

    // Text under a wide image still wraps at the text width: a 1000 pixel image makes a fixed
    // popup 820 wide by default, yet its lines stay within 400 - 20 = 380. The floor of 1 matters
    // because WrapPreviewText returns nothing for less.
    int wrapWidth = std::min(t, base) - 2 * P;
    if (wrapWidth < 2)
        wrapWidth = 1;
    const int imageWidthBound = std::min(t - 2 * P, m.imageWidthLimit);

    r.bodyLineHeight = fonts.bodyCharHeight + m.bodySpacing;
    // Kept above 0 because it divides below.
    const int bl = std::max(1, r.bodyLineHeight);
    int lineLimit = settings.fixedSize ? settings.fixedLines : 20;
    const int chrome = 2 * P + r.footerBlock + r.headerBlock;

    // Room for a header and three footer lines is counted whether or not they are present, so
    // fixed popups keep one height while the content changes.
    r.maxHeight = 2 * P + 3 * r.footerLineHeight + m.footerSeparatorGap + m.footerGap + m.headerSeparatorGap +
                  m.headerGap + cs + r.bodyLineHeight * lineLimit;
    if (ah > 0)
        r.maxHeight = std::min(r.maxHeight, ah);

    // Only the blocks really present are taken off here. In a very low room this reaches 0 and no
    // body line is shown.
    if (settings.fixedSize || image)
        lineLimit = std::min(lineLimit, std::max(r.maxHeight - chrome, 0) / bl);

    r.lines = WrapPreviewText(content.body.text, wrapWidth, lineLimit, fonts.bodyWidth, content.body.cut);

    if (image) {
        int heightBound = m.imageHeightLimit;
        if (ah > 0) {
            // Text goes first: the image gets only the height the wrapped lines leave, so the
            // lines must be known by now. With less than one pixel left, FitImageSize returns 0 x
            // 0 and the image is dropped.
            const int textHeight = r.lines.empty() ? 0 : int(r.lines.size()) * r.bodyLineHeight + m.imageTextGap;
            heightBound = std::min(heightBound, ah - chrome - textHeight);
        }
        r.image = FitImageSize(content.imageWidth, content.imageHeight, imageWidthBound, heightBound);
    }

    // A shown image replaces the minimum width, so a 100 pixel image without longer texts gives a
    // popup of only 120.
    int contentWidth = r.image.width > 0 ? r.image.width : m.minWidth - 2 * P;
    for (const wxString* s : {&content.header, &content.url, &content.labels, &content.created})
        contentWidth = std::max(contentWidth, CappedWidth(*s, t, fonts.footerWidth));
    for (const wxString& line : r.lines)
        contentWidth = std::max(contentWidth, CappedWidth(line, t, fonts.bodyWidth));

    // A fixed popup without an image keeps its full width; the others shrink to their widest row.
    if (!(settings.fixedSize && !image))
        t = std::min(t, contentWidth + 2 * P);
    r.width = t;
    return r;
}

PreviewLayout LayoutPreview(const PreviewContent& content, const PreviewSettings& settings, const PreviewMetrics& m,
                            const PreviewFonts& fonts, int aw, int ah)
{
    PreviewLayout l;
    l.measure = MeasurePreview(content, settings, m, fonts, aw, ah);
    const PreviewMeasure& r = l.measure;
    const int P = m.margin;
    l.width = r.width;

    const int textWidth = l.width - 2 * P;
    l.shownHeader = EllipsizePreviewText(content.header, textWidth, fonts.footerWidth);
    // Skips the same empty texts that MeasurePreview left out of footerBlock, so the rows fill
    // exactly the height reserved.
    for (const wxString* s : {&content.url, &content.labels, &content.created}) {
        if (s->empty())
            continue;
        const wxString shown = EllipsizePreviewText(*s, textWidth, fonts.footerWidth);
        l.footerLines.emplace_back(shown, fonts.footerWidth(shown));
    }

    int y = P;
    l.headerShown = !content.header.empty();
    l.headerY = P;
    if (l.headerShown) {
        y += r.headerBlock;
        l.headerSeparatorY = y - m.headerSeparatorGap;
    }
    l.contentTop = y;
    if (r.image.width > 0 && r.image.height > 0)
        y += r.image.height + (r.lines.empty() ? 0 : m.imageTextGap);
    l.textTop = y;
    y += int(r.lines.size()) * r.bodyLineHeight;
    // Pushes the footer to the bottom, so the total comes to maxHeight however few lines there
    // are. The max keeps the footer below the content when the room is too low for the blocks
    // themselves.
    if (settings.fixedSize && !content.HasImage())
        y = std::max(y, r.maxHeight - P - r.footerBlock);
    l.footerShown = !l.footerLines.empty();
    if (l.footerShown) {
        y += m.footerGap;
        l.footerSeparatorY = y;
        y += m.footerSeparatorGap;
        l.footerTop = y;
        y += int(l.footerLines.size()) * r.footerLineHeight;
    }
    l.height = y + P;
    return l;
}

PreviewPlaceResult PlacePreview(const PreviewPlaceInput& in)
{
    PreviewPlaceResult out;
    // Only a valid image is fitted into the room beside the window; a text preview gets the whole
    // work area's width.
    const bool beside = in.anchor.beside && in.imageValid;
    const int m = in.dip(10);
    const KitRect& wa = in.workArea;
    const int L = wa.x + m;
    const int R = wa.Right() - m;
    int T = wa.y + m;
    int B = wa.Bottom() - m;
    const int A = in.anchor.beside ? std::min(in.anchor.leftLimit, R) : L;
    const int px = std::max(L, in.point.x);
    int ah = std::max(1, B - T);
    int aw = 0;
    int E = R;

    if (beside) {
        // The wider of two strips: left of the main window, or right of the point.
        const int room = std::max(A - L, R - px);
        bool isShort = room < in.dip(200);
        // Under 200 units the room may still do: an image popup needing 120 pixels stays beside
        // the window in a room of 150.
        if (isShort && room > 0)
            isShort = room < in.measureWidth(in.dip(200), ah);
        if (isShort) {
            const KitRect& ta = in.anchor.textArea;
            out.overList = true;
            T = std::max(T, ta.y);
            B = std::min(ta.Bottom(), B);
            E = std::min(ta.Right(), R);
            // At most half of the visible text area, so part of the list stays readable. An area
            // from 100 to 700 gives 300, if 320 units are no less.
            aw = std::max(1, std::min((E - std::max(L, ta.x)) / 2, in.dip(320)));
            ah = std::max(1, B - T);
        } else {
            aw = room;
        }
    } else {
        aw = std::max(1, R - L);
    }

    out.availableWidth = aw;
    out.availableHeight = ah;
    out.size = in.layoutFor(aw, ah);
    const int w = out.size.width;
    int x;
    if (out.overList) {
        x = E - w;
    } else {
        x = px;
        // On overflow the popup goes left of the main window if it fits there, else against the
        // right edge. With L 10, R 1910, A 1000 and a point at 1500, a width of 600 would end at
        // 2100, so x becomes 400.
        if (x + w > R)
            x = in.anchor.beside && A - w >= L ? A - w : R - w;
    }
    x = std::max(L, x);
    // Moved up when it would pass the bottom; if it is taller than the room, the top edge wins.
    const int y = std::max(T, std::min(in.point.y, B - out.size.height));
    out.position = {x, y};
    return out;
}
