#pragma once
// Moving RTF into and out of a rich text control through the RTF codec.

#include "core/rtf/RtfModel.h"

#include <wx/string.h>

#include <string>
#include <string_view>

class wxRichTextCtrl;

// Replaces the control's content by the RTF document. When the document
// cannot be read to its end, or is past what the control takes without
// freezing (rtf::kRichEditorLimits), returns false and leaves the control as
// it was.
bool StreamInRTF(wxRichTextCtrl& control, const wxString& rtf);
bool StreamInRTF(wxRichTextCtrl& control, std::string_view rtfBytes);

// The content, or only the selection, as RTF text.
wxString StreamOutRTF(wxRichTextCtrl& control, bool selectionOnly);

// The same in the run model, for callers that convert further.
void LoadDocument(wxRichTextCtrl& control, const rtf::Document& doc);

// StreamOutRTF of the whole content gives `rtfBytes` back unchanged until the
// content differs from what the control holds now. Empty: forget it.
void KeepSourceWhileUnchanged(wxRichTextCtrl& control, const std::string& rtfBytes);
rtf::Document SaveDocument(wxRichTextCtrl& control, bool selectionOnly);
