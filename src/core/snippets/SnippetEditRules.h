#pragma once

// What the snippet editors decide without a window: their sizes, when Save
// is enabled, the macro texts of their menu, whether a save may still reach
// the item it opened, how stored RTF is loaded, and what the clip editor's
// preview says about a stored clip (stored bytes are outside input, so every
// reader stays within the format's bytes).

#include "core/clips/ClipData.h"

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>

namespace snedit {

struct Size
{
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// (round(400·scale), round(700·scale)).
Size MinimumSize(double scale);
// The width handed to the stored geometry when none is stored: a rich
// editor opened at 600 gets the larger of 600 and its DIP width of 600.
int DefaultWidth(bool rich, int requestedWidth, int dipOf600);
bool SaveEnabled(const wxString& title);

// Menu ids of the text editor's Macro menu.
enum MacroId
{
    kMacroFirst = 12300,
    kMacroTest = 12301,
    kMacroDate = 12302,
    kMacroTime = 12303,
    kMacroExTimeCustom = 12304,
    kMacroExTimeHm = 12305,
    kMacroExTimeC = 12306,
    kMacroExTimeLongDate = 12307,
    kMacroExTimeLongC = 12308,
    kMacroExTimeWeekday = 12309,
    kMacroEnvVar = 12311,
    kMacroRandom = 12312,
    kMacroRemark = 12313,
    kMacroClipText = 12314,
    kMacroClipTextAge = 12315,
    kMacroClipTextId = 12316,
    kMacroHelp = 12317,
    kMacroLast = 12318,
};
// The text a macro item inserts; none for the ids that insert nothing
// (Test, Help, Custom format, the unused ones).
std::optional<wxString> MacroTextFor(int id);
// The EXTIME format a Date and Time item shows as its example; empty for
// other ids.
wxString ExampleFormatFor(int id);

// Why a save cannot reach the item the editor opened.
enum class SaveBlock
{
    None,
    StoreGone,    // the tab was closed
    StoreChanged, // reloaded, locked, restored or replaced since opening
    NotWritable,  // closed or read-only now
    ItemDeleted,
};
struct StoreState
{
    bool alive = false;
    uint64_t generation = 0; // changes with every load of the tab's store
    bool open = false;
    bool writable = false;
    bool hasItem = false;
};
SaveBlock CheckSave(uint64_t generationAtOpening, const StoreState& now);
wxString SaveBlockMessage(SaveBlock block);

// How the text editor shows an RTF item's stored data.
enum class RtfLoad
{
    Empty,
    Rich,     // loads into the rich editor
    TooLarge, // past the rich editor's limits: the editor refuses it (read-only)
    Damaged,  // an RTF document the reader stops in: shown read-only
    Plain,    // not RTF at all: the text as it stands
};
RtfLoad ClassifyRtfData(const wxString& data);

// What the clip editor's preview shows for a clip without a decodable
// picture, by the first of these formats present: RTF (formatted), Unicode
// text, a file list, the header size of a DIBv5 or DIB.
struct ClipPreview
{
    enum class Kind
    {
        None,
        Rtf,
        Text,
        Files,
        ImageSize,
    };
    Kind kind = Kind::None;
    wxString text;   // the preview text (for Rtf: its plain text is the control's)
    std::string rtf; // Rtf only
};
ClipPreview DescribeClip(const MCContentDataBase& clip);
// "Image %ix%i".
wxString ImageSizeText(long width, long height);

// The text a just-added text item takes from the clipboard: the RTF when a
// rich editor is offered RTF that it can load, else the plain text.
struct ClipboardFill
{
    bool rich = false;
    wxString value; // RTF text or plain text
};
ClipboardFill FillFromClipboard(bool richEditor, const MCContentDataBase& clipboard);

} // namespace snedit
