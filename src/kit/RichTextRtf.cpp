/*
 * Converts between an rtf::Document and the contents of a wxRichTextCtrl. Incoming bytes are
 * parsed, checked against the editor limits and only then built into paragraphs and text objects
 * in the control's buffer; on the way out the buffer is walked back into the same model. Values
 * the control would round are also stored as properties, which count only while they still round
 * to what the control holds. The buffer itself carries the source RTF with a fingerprint, so
 * unedited content can be returned as it came.
 */
#include "kit/RichTextRtf.h"

#include "core/rtf/RtfEditorLimits.h"
#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfToolbarState.h"
#include "core/rtf/RtfWriter.h"

#include <wx/crt.h>
#include <wx/richtext/richtextctrl.h>

#include <algorithm>
#include <cmath>

namespace {

wxTextAttrAlignment ToWx(rtf::Align a)
{
    switch (a) {
    case rtf::Align::Right: return wxTEXT_ALIGNMENT_RIGHT;
    case rtf::Align::Center: return wxTEXT_ALIGNMENT_CENTRE;
    case rtf::Align::Justify: return wxTEXT_ALIGNMENT_JUSTIFIED;
    case rtf::Align::Left: break;
    }
    return wxTEXT_ALIGNMENT_LEFT;
}

rtf::Align FromWx(wxTextAttrAlignment a)
{
    switch (a) {
    case wxTEXT_ALIGNMENT_RIGHT: return rtf::Align::Right;
    case wxTEXT_ALIGNMENT_CENTRE: return rtf::Align::Center;
    case wxTEXT_ALIGNMENT_JUSTIFIED: return rtf::Align::Justify;
    default: return rtf::Align::Left;
    }
}

wxColour ToWx(uint32_t rgb)
{
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

uint32_t FromWx(const wxColour& c)
{
    return (uint32_t(c.Red()) << 16) | (uint32_t(c.Green()) << 8) | c.Blue();
}

// The toolkit keeps whole points and indents in tenths of a millimetre; the
// exact values ride along as object properties and count on the way out while
// the control's own value is still the one they round to.
const wxString kHalfPoints = "kestrivon-half-points";
const wxString kIndentTwips = "kestrivon-indent-twips";
const wxString kVerbatim = "kestrivon-verbatim-rtf";
const wxString kVerbatimPrint = "kestrivon-verbatim-fingerprint";

// Halves round away from zero, so 23 half-points show as 12 points. The lower clamp keeps a zero
// or negative size from reaching the control.
int PointsOf(int halfPoints)
{
    return int(std::clamp(std::round(halfPoints / 2.0), 1.0, rtf::kMaxPoints));
}

// 1440 twips and 254 tenths of a millimetre are both one inch. Going there and back loses
// precision: 100 twips become 18 tenths, which TwipsOf turns into 102.
int TenthsMm(int twips)
{
    return int(std::lround(twips * 254.0 / 1440.0));
}

int TwipsOf(int tenthsMm)
{
    return int(std::lround(tenthsMm * 1440.0 / 254.0));
}

// The control's paragraph indents: the first line at leftIndent, the others
// at leftIndent + leftSubIndent.
void SetIndents(wxRichTextAttr& a, const rtf::Indents& in)
{
    if (in == rtf::Indents())
        return;
    // The sub-indent is the difference of two rounded positions, so both values add up to exactly
    // TenthsMm(in.left). Left 720 with first line -360 gives 64 and 63, together 127.
    a.SetLeftIndent(TenthsMm(in.left + in.firstLine), TenthsMm(in.left) - TenthsMm(in.left + in.firstLine));
    a.SetRightIndent(TenthsMm(in.right));
}

// Converts the control's own values, then prefers the stored exact ones if they still match. From
// 64 and 63 alone the first line would come back as -357 instead of -360.
rtf::Indents IndentsOf(const wxRichTextParagraph& para, const wxRichTextAttr& a)
{
    rtf::Indents got;
    if (a.HasLeftIndent()) {
        got.left = TwipsOf(a.GetLeftIndent() + a.GetLeftSubIndent());
        got.firstLine = TwipsOf(a.GetLeftIndent()) - got.left;
    }
    if (a.HasRightIndent())
        got.right = TwipsOf(a.GetRightIndent());
    const wxRichTextProperties& props = para.GetProperties();
    if (props.HasProperty(kIndentTwips)) {
        long l = 0, r = 0, f = 0;
        if (wxSscanf(props.GetPropertyString(kIndentTwips), "%ld %ld %ld", &l, &r, &f) == 3) {
            rtf::Indents exact{int(l), int(r), int(f)};
            // Puts the exact values through the same rounding as loading and compares with the
            // paragraph's attributes, an unset one counting as 0. Once an indent is changed in the
            // control, the stale property no longer matches.
            wxRichTextAttr probe;
            SetIndents(probe, exact);
            const bool same = probe.GetLeftIndent() == (a.HasLeftIndent() ? a.GetLeftIndent() : 0)
                              && probe.GetLeftSubIndent() == (a.HasLeftIndent() ? a.GetLeftSubIndent() : 0)
                              && probe.GetRightIndent() == (a.HasRightIndent() ? a.GetRightIndent() : 0);
            if (same)
                return exact;
        }
    }
    return got;
}

// Weight, slant, underline and strikethrough are set even when off, while an empty face and absent
// colours stay unset and so fall back to the control's.
wxRichTextAttr CharAttr(const rtf::CharFormat& f)
{
    wxRichTextAttr a;
    if (!f.face.empty())
        a.SetFontFaceName(f.face);
    a.SetFontPointSize(PointsOf(f.halfPoints));
    if (f.script != rtf::Script::Normal) {
        a.SetTextEffects(f.script == rtf::Script::Sub ? wxTEXT_ATTR_EFFECT_SUBSCRIPT : wxTEXT_ATTR_EFFECT_SUPERSCRIPT);
        // The flags mark both effects as specified, and the effects value turns on just one;
        // SaveDocument tests the two masks together.
        a.SetTextEffectFlags(wxTEXT_ATTR_EFFECT_SUBSCRIPT | wxTEXT_ATTR_EFFECT_SUPERSCRIPT);
    }
    a.SetFontWeight(f.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    a.SetFontStyle(f.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    a.SetFontUnderlined(f.underline);
    a.SetFontStrikethrough(f.strike);
    if (f.colour)
        a.SetTextColour(ToWx(*f.colour));
    if (f.highlight)
        a.SetBackgroundColour(ToWx(*f.highlight));
    return a;
}

} // namespace

// Builds the buffer by hand, so ranges, layout and caret must be brought up to date before Thaw.
// Appended objects belong to their parent.
void LoadDocument(wxRichTextCtrl& control, const rtf::Document& doc)
{
    // Paragraphs go straight into the buffer: writing run by run through the
    // control lays out again and again and takes seconds for a long document.
    control.Freeze();
    control.Clear(); // also forgets the undo history, as loading a new document should
    wxRichTextBuffer& buffer = control.GetBuffer();
    buffer.DeleteChildren();
    // A document without paragraphs is loaded as one empty paragraph, so the buffer is not left
    // without any.
    const std::vector<rtf::Paragraph> empty(1);
    for (const rtf::Paragraph& p : doc.paragraphs.empty() ? empty : doc.paragraphs) {
        wxRichTextAttr paraAttr;
        paraAttr.SetAlignment(ToWx(p.align));
        SetIndents(paraAttr, p.indents);
        auto* para = new wxRichTextParagraph(&buffer, &paraAttr);
        if (p.indents != rtf::Indents())
            para->GetProperties().SetProperty(
                kIndentTwips, wxString::Format("%d %d %d", p.indents.left, p.indents.right, p.indents.firstLine));
        for (const rtf::Run& run : p.runs) {
            wxString text = run.text;
            // A newline inside a run is a line break within the paragraph, not a new paragraph;
            // SaveDocument maps it back.
            text.Replace("\n", wxString(wxRichTextLineBreakChar));
            wxRichTextAttr attr = CharAttr(run.format);
            auto* object = new wxRichTextPlainText(text, para, &attr);
            // Only odd values fall between whole points and need the exact number kept: 23 is
            // shown as 12 points, which alone would save as 24.
            if (run.format.halfPoints % 2 != 0)
                object->GetProperties().SetProperty(kHalfPoints, long(run.format.halfPoints));
            para->AppendChild(object);
        }
        // Gives an empty paragraph a text child too. It has no characters, so saving skips it and
        // the paragraph comes back without runs.
        if (p.runs.empty())
            para->AppendChild(new wxRichTextPlainText(wxString(), para));
        buffer.AppendChild(para);
    }
    buffer.UpdateRanges();
    buffer.Invalidate(wxRICHTEXT_ALL);
    control.SetInsertionPoint(0);
    control.SelectNone();
    control.LayoutContent();
    control.Thaw();
    control.Refresh();

    // What the model could not carry comes back unchanged while the control
    // still holds what was loaded.
    KeepSourceWhileUnchanged(control, doc.verbatim ? doc.verbatim->rtf : std::string());
}

// Must run after the content is in place: the fingerprint is taken of what SaveDocument reads back
// now, so anything the control altered in loading is on both sides of the later comparison.
void KeepSourceWhileUnchanged(wxRichTextCtrl& control, const std::string& rtfBytes)
{
    wxRichTextProperties& props = control.GetBuffer().GetProperties();
    // Cleared first, so the early return below also forgets an earlier source.
    props.Remove(kVerbatim);
    props.Remove(kVerbatimPrint);
    // The control's string form takes ASCII only.
    if (rtfBytes.empty() || !std::all_of(rtfBytes.begin(), rtfBytes.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return;
    props.SetProperty(kVerbatim, wxString::FromAscii(rtfBytes.c_str()));
    props.SetProperty(kVerbatimPrint,
                      wxString::Format("%llx", (unsigned long long)rtf::Fingerprint(SaveDocument(control, false))));
}

// Both checks come before LoadDocument, which clears the control at once; that order is what
// leaves the content alone when false is returned.
bool StreamInRTF(wxRichTextCtrl& control, std::string_view rtfBytes)
{
    rtf::ReadResult r = rtf::Read(rtfBytes);
    if (!r.Complete())
        return false;
    if (!rtf::Fits(rtf::MeasureForEditor(r.doc), rtf::kRichEditorLimits))
        return false;
    LoadDocument(control, r.doc);
    return true;
}

bool StreamInRTF(wxRichTextCtrl& control, const wxString& rtf)
{
    return StreamInRTF(control, std::string_view(rtf::BytesFromText(rtf)));
}

// Clips each text object to the wanted range and merges in its paragraph's attributes. Without a
// selection to save, the document has no paragraphs.
rtf::Document SaveDocument(wxRichTextCtrl& control, bool selectionOnly)
{
    rtf::Document doc;
    // Positions from `want.GetStart()` up to, not including, `want.GetEnd()`.
    wxRichTextRange want(0, control.GetLastPosition() + 1);
    if (selectionOnly) {
        if (!control.HasSelection())
            return doc;
        want = control.GetSelectionRange();
    }
    wxRichTextBuffer& buffer = control.GetBuffer();
    for (wxRichTextObjectList::compatibility_iterator pn = buffer.GetChildren().GetFirst(); pn; pn = pn->GetNext()) {
        auto* para = wxDynamicCast(pn->GetData(), wxRichTextParagraph);
        if (!para)
            continue;
        const wxRichTextRange pr = para->GetRange();
        // Object ranges include their end position while `want` excludes it, hence < on one side
        // and >= on the other.
        if (pr.GetEnd() < want.GetStart() || pr.GetStart() >= want.GetEnd())
            continue;
        rtf::Paragraph p;
        const wxRichTextAttr paraAll = para->GetCombinedAttributes();
        p.align = FromWx(paraAll.GetAlignment());
        p.indents = IndentsOf(*para, paraAll);
        for (wxRichTextObjectList::compatibility_iterator cn = para->GetChildren().GetFirst(); cn; cn = cn->GetNext()) {
            auto* text = wxDynamicCast(cn->GetData(), wxRichTextPlainText);
            if (!text)
                continue;
            const wxRichTextRange r = text->GetRange();
            const long from = std::max(r.GetStart(), want.GetStart());
            // Text at 10 to 14 with 12 to 20 wanted gives 12 up to 15, so Mid(2, 3). An empty text
            // object ends before it starts and is skipped.
            const long to = std::min(r.GetEnd() + 1, want.GetEnd());
            if (from >= to)
                continue;
            wxString s = text->GetText().Mid(size_t(from - r.GetStart()), size_t(to - from));
            s.Replace(wxString(wxRichTextLineBreakChar), "\n");
            const wxRichTextAttr own = text->GetAttributes();
            const wxRichTextAttr all = para->GetCombinedAttributes(own);
            rtf::Run run;
            run.text = s;
            run.format.face = all.HasFontFaceName() ? all.GetFontFaceName() : wxString();
            if (all.HasFontPointSize()) {
                run.format.halfPoints = all.GetFontSize() * 2;
                const wxRichTextProperties& props = text->GetProperties();
                if (props.HasProperty(kHalfPoints)) {
                    const long exact = props.GetPropertyLong(kHalfPoints);
                    // Used only while the size still matches: 23 holds for 12 points, but text
                    // since set to 14 points saves as 28.
                    if (exact > 0 && exact <= INT32_MAX && PointsOf(int(exact)) == all.GetFontSize())
                        run.format.halfPoints = int(exact);
                }
            }
            run.format.bold = all.HasFontWeight() && all.GetFontWeight() >= wxFONTWEIGHT_BOLD;
            run.format.italic = all.HasFontItalic() && all.GetFontStyle() != wxFONTSTYLE_NORMAL;
            run.format.underline = all.HasFontUnderlined() && all.GetFontUnderlined();
            run.format.strike = all.HasFontStrikethrough() && all.GetFontStrikethrough();
            if (all.HasTextEffects() && (all.GetTextEffectFlags() & all.GetTextEffects() & wxTEXT_ATTR_EFFECT_SUBSCRIPT))
                run.format.script = rtf::Script::Sub;
            else if (all.HasTextEffects()
                     && (all.GetTextEffectFlags() & all.GetTextEffects() & wxTEXT_ATTR_EFFECT_SUPERSCRIPT))
                run.format.script = rtf::Script::Super;
            // Only colours set on the text itself count; the control's own are automatic.
            if (own.HasTextColour() || para->GetAttributes().HasTextColour())
                run.format.colour = FromWx(all.GetTextColour());
            if (own.HasBackgroundColour())
                run.format.highlight = FromWx(own.GetBackgroundColour());
            // Neighbours of equal format become one run, so text the control holds in several
            // pieces still gives the same document, and fingerprint, as one piece.
            if (!p.runs.empty() && p.runs.back().format == run.format)
                p.runs.back().text += run.text;
            else
                p.runs.push_back(std::move(run));
        }
        doc.paragraphs.push_back(std::move(p));
    }
    return doc;
}

wxString StreamOutRTF(wxRichTextCtrl& control, bool selectionOnly)
{
    const rtf::Document doc = SaveDocument(control, selectionOnly);
    const wxRichTextProperties& props = control.GetBuffer().GetProperties();
    // The stored source stands for the whole content, so a selection never returns it. Otherwise
    // the content's fingerprint must equal the stored one.
    if (!selectionOnly && props.HasProperty(kVerbatim)
        && props.GetPropertyString(kVerbatimPrint)
               == wxString::Format("%llx", (unsigned long long)rtf::Fingerprint(doc)))
        return props.GetPropertyString(kVerbatim);
    return wxString::FromAscii(rtf::Write(doc).c_str());
}
