#pragma once

// What the clip editor decides without a window: the text it reads from a
// stored clip (stored bytes are outside input, so every reader stays within
// the format's bytes), which editor a clip gets, the automatic title, when
// the save commands are enabled, the information text and the fitted image
// size.

#include "core/clips/ClipData.h"

#include <wx/string.h>

#include <string>

namespace clipedit {

// The CF_UNICODETEXT text up to its first NUL or the end of its bytes.
wxString ClipText(const MCContentDataBase& clip);
// The "Rich Text Format" bytes up to the first zero byte or their end.
std::string ClipRtf(const MCContentDataBase& clip);
bool HasRtfFormat(const MCContentDataBase& clip);

inline constexpr size_t kMaxListedPathLength = 1023;

// "List of copied files:", a blank line, then one line per file the
// CF_HDROP block names within its bytes (each cut to kMaxListedPathLength
// characters); empty without CF_HDROP.
wxString FileListText(const MCContentDataBase& clip);

enum class Content
{
    Plain,    // editable plain text
    Rich,     // rich-text editor
    Image,    // image view
    ReadOnly, // read-only text: file lists, unknown data
};

// The content for a clip type before the rich editor is tried.
Content ContentForType(int type);

// Whether the rich editor is tried for a text-like clip.
bool TryRichEditor(int type, const std::string& rtf, bool hasRtfFormat, const wxString& text);
// Whether a tried rich editor stays: its content is usable (see the .cpp)
// or the clip is a rich-text clip.
bool KeepRichEditor(int type, bool hasRtfFormat, const wxString& text, bool streamedIn,
                    const wxString& richPlainText);

// The inputs of the automatic title, taken when the editor opens.
struct AutoTitle
{
    bool automatic = false; // the title was the one made from the description
    wxString titleAtOpening;
    wxString textAtOpening;
};
AutoTitle AutoTitleAtOpening(const wxString& description, const wxString& title, const wxString& editorText);
// The title a save stores for the edited text: a new automatic title when
// the old one was automatic, the title field is untouched and the text
// changed; otherwise the title field as typed.
wxString TitleForSave(const AutoTitle& opening, const wxString& titleField, const wxString& newText);

// Enabling of Save, Save as plain text and Save title.
bool SaveEnabled(bool hasEditor, const wxString& editorText, const wxString& titleField);
bool SavePlainEnabled(bool richEditor, const wxString& editorText, const wxString& titleField);
bool SaveTitleEnabled(const wxString& titleField);

// The labels text as stored (",a,b,") for the information text: "a, b";
// empty when there is no label.
wxString LabelsForInfo(const wxString& stored);

// A format's name as a Linux user knows it: the MIME type the clipboard
// offers it as, with a word for the common kinds; other names as stored.
wxString ShownFormatName(uint32_t id, const wxString& storedName);

// The information text. `dropping` marks the formats a save drops: with an
// editor, everything but CF_UNICODETEXT and "Rich Text Format".
wxString InfoText(const MCContentData& clip, const wxString& storedLabels, bool hasEditor);

// Pictures wider or taller than this are not shown.
inline constexpr int kMaxShownImageSide = 8000;

struct Size
{
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
// The shown size of a picture in a free area: unchanged when it fits,
// otherwise scaled down keeping its proportions (sides truncated).
Size FitImage(Size image, Size free);

} // namespace clipedit
