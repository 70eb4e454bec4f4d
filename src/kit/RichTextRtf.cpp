#include "kit/RichTextRtf.h"

#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfToolbarState.h"
#include "core/rtf/RtfWriter.h"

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

wxRichTextAttr CharAttr(const rtf::CharFormat& f)
{
    wxRichTextAttr a;
    if (!f.face.empty())
        a.SetFontFaceName(f.face);
    // The toolkit keeps whole points: half points round up.
    const double points = std::clamp(std::round(f.halfPoints / 2.0), 1.0, rtf::kMaxPoints);
    a.SetFontPointSize(int(points));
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

void LoadDocument(wxRichTextCtrl& control, const rtf::Document& doc)
{
    // Paragraphs go straight into the buffer: writing run by run through the
    // control lays out again and again and takes seconds for a long document.
    control.Freeze();
    control.Clear(); // also forgets the undo history, as loading a new document should
    wxRichTextBuffer& buffer = control.GetBuffer();
    buffer.DeleteChildren();
    const std::vector<rtf::Paragraph> empty(1);
    for (const rtf::Paragraph& p : doc.paragraphs.empty() ? empty : doc.paragraphs) {
        wxRichTextAttr paraAttr;
        paraAttr.SetAlignment(ToWx(p.align));
        auto* para = new wxRichTextParagraph(&buffer, &paraAttr);
        for (const rtf::Run& run : p.runs) {
            wxString text = run.text;
            text.Replace("\n", wxString(wxRichTextLineBreakChar));
            wxRichTextAttr attr = CharAttr(run.format);
            para->AppendChild(new wxRichTextPlainText(text, para, &attr));
        }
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
}

bool StreamInRTF(wxRichTextCtrl& control, std::string_view rtfBytes)
{
    rtf::ReadResult r = rtf::Read(rtfBytes);
    if (!r.Complete())
        return false;
    LoadDocument(control, r.doc);
    return true;
}

bool StreamInRTF(wxRichTextCtrl& control, const wxString& rtf)
{
    return StreamInRTF(control, std::string_view(rtf::BytesFromText(rtf)));
}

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
        if (pr.GetEnd() < want.GetStart() || pr.GetStart() >= want.GetEnd())
            continue;
        rtf::Paragraph p;
        p.align = FromWx(para->GetCombinedAttributes().GetAlignment());
        for (wxRichTextObjectList::compatibility_iterator cn = para->GetChildren().GetFirst(); cn; cn = cn->GetNext()) {
            auto* text = wxDynamicCast(cn->GetData(), wxRichTextPlainText);
            if (!text)
                continue;
            const wxRichTextRange r = text->GetRange();
            const long from = std::max(r.GetStart(), want.GetStart());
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
            if (all.HasFontPointSize())
                run.format.halfPoints = all.GetFontSize() * 2;
            run.format.bold = all.HasFontWeight() && all.GetFontWeight() >= wxFONTWEIGHT_BOLD;
            run.format.italic = all.HasFontItalic() && all.GetFontStyle() != wxFONTSTYLE_NORMAL;
            run.format.underline = all.HasFontUnderlined() && all.GetFontUnderlined();
            run.format.strike = all.HasFontStrikethrough() && all.GetFontStrikethrough();
            // Only colours set on the text itself count; the control's own are automatic.
            if (own.HasTextColour() || para->GetAttributes().HasTextColour())
                run.format.colour = FromWx(all.GetTextColour());
            if (own.HasBackgroundColour())
                run.format.highlight = FromWx(own.GetBackgroundColour());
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
    return wxString::FromAscii(rtf::Write(SaveDocument(control, selectionOnly)).c_str());
}
