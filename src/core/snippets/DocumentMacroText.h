#pragma once

// Macro expansion on rich text: the text is the document's plain text (one
// "\n" per paragraph end or line break), and a replaced range keeps the
// formatting around it. A value takes the format of the character after the
// macro's first brace, as an edit control gives typed-over text; line ends in
// a value start new paragraphs aligned like the one they split.

#include "core/rtf/RtfModel.h"
#include "core/snippets/SnippetMacros.h"

class DocumentMacroText : public MacroText
{
public:
    explicit DocumentMacroText(rtf::Document doc);

    const wxString& GetText() override { return m_text; }
    void Replace(size_t from, size_t to, const wxString& value) override;
    // One sweep over the document, with the same result as Replace from
    // the back.
    void ReplaceAll(const std::vector<MacroReplacement>& replacements) override;

    const rtf::Document& Document() const { return m_doc; }

private:
    struct Place
    {
        size_t paragraph;
        size_t offset; // within the paragraph's text
    };
    // Positions past the end clamp to the end.
    Place Locate(size_t pos) const;
    rtf::CharFormat FormatAt(size_t pos) const;

    rtf::Document m_doc;
    wxString m_text; // m_doc.PlainText(), kept in step
};

// A document of plain text: one paragraph per line, in the default format.
rtf::Document DocumentFromPlainText(const wxString& text);
