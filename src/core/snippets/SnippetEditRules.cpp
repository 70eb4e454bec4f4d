/*
 * Holds the snippet editors' decisions as functions of their arguments, with no state kept between
 * calls. ClassifyRtfData and FillFromClipboard apply the same two tests to RTF, a complete read
 * and then the rich editor's limits, so text taken from the clipboard as rich also passes when it
 * is loaded again. CheckSave picks one reason from a snapshot of the store, and SaveBlockMessage
 * words it. DescribeClip and FillFromClipboard leave the reading of clip formats to the clipedit
 * helpers and choose between their results.
 */
#include "core/snippets/SnippetEditRules.h"

#include "core/util/ByteParsers.h"
#include "core/util/DateFormats.h"
#include "core/clips/ClipFormats.h"
#include "core/rtf/RtfEditorLimits.h"
#include "core/rtf/RtfReader.h"
#include "core/tools/ClipEditRules.h"

#include <wx/intl.h>

#include <algorithm>
#include <cmath>

namespace snedit {

// Rounded to the nearest pixel: a scale of 1.25 gives 500 by 875.
Size MinimumSize(double scale)
{
    return {int(std::lround(400 * scale)), int(std::lround(700 * scale))};
}

int DefaultWidth(bool rich, int requestedWidth, int dipOf600)
{
    // Only a rich editor asked for exactly 600 is adjusted: a dipOf600 of 750 gives 750, one of
    // 480 gives 600. Other widths pass unchanged.
    if (rich && requestedWidth == 600)
        return std::max(600, dipOf600);
    return requestedWidth;
}

bool SaveEnabled(const wxString& title)
{
    // Trim changes the string in place, so a copy is trimmed, first at the right and then at the
    // left. A title of nothing but white space counts as empty.
    wxString t = title;
    return !t.Trim(true).Trim(false).empty();
}

std::optional<wxString> MacroTextFor(int id)
{
    switch (id) {
    case kMacroDate: return wxString("{{DATE}}");
    case kMacroTime: return wxString("{{TIME}}");
    case kMacroExTimeHm: return wxString("{{EXTIME %H:%M}}");
    // This and the two long forms take their format from ExampleFormatFor, so the inserted macro
    // matches the example shown for the same id.
    case kMacroExTimeC: return wxString("{{EXTIME " + ExampleFormatFor(id) + "}}");
    case kMacroExTimeLongDate: return wxString("{{EXTIME " + ExampleFormatFor(id) + "}}");
    case kMacroExTimeLongC: return wxString("{{EXTIME " + ExampleFormatFor(id) + "}}");
    case kMacroExTimeWeekday: return wxString("{{EXTIME %A}}");
    case kMacroClipText: return wxString("{{CLIPTEXT}}");
    case kMacroClipTextAge: return wxString("{{CLIPTEXT 1}}");
    case kMacroClipTextId: return wxString("{{CLIPTEXT = 1}}");
    case kMacroRandom: return wxString("{{RANDOM 1, 100}}");
    case kMacroEnvVar: return wxString("{{ENVVAR name}}");
    case kMacroRemark: return wxString("{{REMARK note}}");
    default: return std::nullopt;
    }
}

wxString ExampleFormatFor(int id)
{
    switch (id) {
    case kMacroDate: return "%x";
    case kMacroTime: return "%X";
    case kMacroExTimeHm: return "%H:%M";
    // The language's forms, which the C library's do not give every
    // language (German wants a dot after the day). The long ones spelled
    // out: the C library here knows no '#' flag, so "%#x" and "%#c" would
    // show the short forms again.
    case kMacroExTimeC: return dates::DateTimeFormat();
    case kMacroExTimeLongDate: return dates::LongDateFormat();
    case kMacroExTimeLongC: return dates::LongDateTimeFormat();
    case kMacroExTimeWeekday: return "%A";
    default: return wxString();
    }
}

// The order decides which reason is reported when several apply. A store reloaded since opening
// gives StoreChanged even if it is open, writable and has an item, because that item need not be
// the one the editor opened: opened at generation 3, a save at 4 is refused.
SaveBlock CheckSave(uint64_t generationAtOpening, const StoreState& now)
{
    if (!now.alive)
        return SaveBlock::StoreGone;
    if (now.generation != generationAtOpening)
        return SaveBlock::StoreChanged;
    if (!now.open || !now.writable)
        return SaveBlock::NotWritable;
    if (!now.hasItem)
        return SaveBlock::ItemDeleted;
    return SaveBlock::None;
}

wxString SaveBlockMessage(SaveBlock block)
{
    switch (block) {
    case SaveBlock::None: return wxString();
    case SaveBlock::StoreGone:
        return _("The snippet tab of this item was closed. Nothing was saved; copy your text before closing this window.");
    case SaveBlock::StoreChanged:
        return _("The snippet database was reloaded, locked or replaced since this editor opened. Nothing was saved; "
                 "copy your text and open the snippet again.");
    case SaveBlock::NotWritable:
        return _("The snippet database is locked or read-only now. Nothing was saved.");
    case SaveBlock::ItemDeleted:
        return _("This snippet was deleted. Nothing was saved; copy your text before closing this window.");
    }
    // Reached only with a value that is none of the enumerators.
    return wxString();
}

RtfLoad ClassifyRtfData(const wxString& data)
{
    if (data.empty())
        return RtfLoad::Empty;
    // The marker must be the very first characters; RTF after a leading space counts as Plain.
    if (!data.StartsWith("{\\rtf"))
        return RtfLoad::Plain;
    const rtf::ReadResult read = rtf::Read(rtf::BytesFromText(data));
    // Checked before measuring, so the limits are applied only to a document that was read to its
    // end.
    if (!read.Complete())
        return RtfLoad::Damaged;
    return rtf::Fits(rtf::MeasureForEditor(read.doc), rtf::kRichEditorLimits) ? RtfLoad::Rich : RtfLoad::TooLarge;
}

wxString ImageSizeText(long width, long height)
{
    // The casts match the %i in the format, since long can be wider than int.
    return wxString::Format(_("Image %ix%i"), int(width), int(height));
}

ClipPreview DescribeClip(const MCContentDataBase& clip)
{
    ClipPreview preview;
    // RTF is asked for first, so a clip that holds both RTF and plain text is shown with its
    // formatting.
    if (clipedit::HasRtfFormat(clip)) {
        preview.kind = ClipPreview::Kind::Rtf;
        preview.rtf = clipedit::ClipRtf(clip);
        return preview;
    }
    if (clip.HasFormat(CF_UNICODETEXT)) {
        preview.kind = ClipPreview::Kind::Text;
        preview.text = clipedit::ClipText(clip);
        return preview;
    }
    if (clip.HasFormat(CF_HDROP)) {
        preview.kind = ClipPreview::Kind::Files;
        preview.text = clipedit::FileListText(clip);
        return preview;
    }
    // The first of the two formats present decides. If a DIBv5 block has a header that does not
    // pass, the kind stays None and the DIB is not tried.
    for (uint32_t id : {CF_DIBV5, CF_DIB}) {
        const MCFormatDataPtr dib = clip.GetFormat(id);
        if (!dib)
            continue;
        // A damaged header shows nothing rather than numbers read past the block.
        if (const std::optional<DibHeader> header = CheckDibHeader(dib->GetBytes(), dib->GetSize())) {
            preview.kind = ClipPreview::Kind::ImageSize;
            preview.text = ImageSizeText(header->width, header->height);
        }
        return preview;
    }
    return preview;
}

ClipboardFill FillFromClipboard(bool richEditor, const MCContentDataBase& clipboard)
{
    ClipboardFill fill;
    // A plain editor skips this block and takes the text even when RTF is offered.
    if (richEditor && clipedit::HasRtfFormat(clipboard)) {
        const std::string rtfBytes = clipedit::ClipRtf(clipboard);
        const rtf::ReadResult read = rtf::Read(rtfBytes);
        if (read.Complete() && rtf::Fits(rtf::MeasureForEditor(read.doc), rtf::kRichEditorLimits)) {
            fill.rich = true;
            fill.value = wxString::FromUTF8(rtfBytes.data(), rtfBytes.size());
            // FromUTF8 returns an empty string for bytes that are not valid UTF-8. ISO 8859-1 maps
            // each byte to one character, so the RTF is still kept.
            if (fill.value.empty() && !rtfBytes.empty())
                fill.value = wxString(rtfBytes.data(), wxConvISO8859_1, rtfBytes.size());
            return fill;
        }
    }
    // Also reached when the RTF is incomplete or too large; rich is then still false, so the
    // caller can tell that the value is plain text.
    fill.value = clipedit::ClipText(clipboard);
    return fill;
}

} // namespace snedit
