/*
 * Moves the multiple-pasting choices between the configuration and the structures used for
 * pasting. Load and Save go through the same key names, which must stay alike in both. Control
 * passes on the separator's type, with text only for a typed one, while Join gets the finished
 * text from SeparatorText.
 */
#include "core/history/MultiPasteSettings.h"

#include <wx/config.h>

namespace {

// The leading slash makes the keys absolute, whatever the configuration's current path is.
const char* const kGroup = "/Options/MultiplePastingDLG/";

wxString Key(const char* name)
{
    return wxString(kGroup) + name;
}

wxString WithCrLf(wxString text)
{
    // A separator pasted from elsewhere may already hold CR LF.
    text.Replace("\r\n", "\n");
    // Comes after the replacement above: on its own it would turn "\r\n" into "\r\r\n".
    text.Replace("\n", "\r\n");
    return text;
}

} // namespace

void MultiPasteSettings::Load(const wxConfigBase& config)
{
    // Defaults come from a fresh object, not from the current members, so loading again does not
    // keep older choices.
    const MultiPasteSettings d;
    asPlainText = config.ReadBool(Key("AsPlainText"), d.asPlainText);
    isReverse = config.ReadBool(Key("isReverse"), d.isReverse);
    isTexts = config.ReadBool(Key("isTexts"), d.isTexts);
    isImages = config.ReadBool(Key("isImages"), d.isImages);
    isFiles = config.ReadBool(Key("isFiles"), d.isFiles);
    separator = config.Read(Key("Separator"), d.separator);
    // Range-checked as a long before it is narrowed to int: 7 or -1 gives the default type.
    const long type = config.ReadLong(Key("SeparatorType"), d.separatorType);
    separatorType = type >= 0 && type <= 3 ? int(type) : d.separatorType;
}

void MultiPasteSettings::Save(wxConfigBase& config) const
{
    config.Write(Key("AsPlainText"), asPlainText);
    config.Write(Key("isReverse"), isReverse);
    config.Write(Key("isTexts"), isTexts);
    config.Write(Key("isImages"), isImages);
    config.Write(Key("isFiles"), isFiles);
    config.Write(Key("Separator"), separator);
    config.Write(Key("SeparatorType"), long(separatorType));
    config.Flush();
}

wxString MultiPasteSettings::SeparatorText() const
{
    switch (separatorType) {
    case 0:
        return "\r\n";
    case 1:
        return "\r\n\r\n";
    case 2:
        return "\t";
    // Type 3, and any other value set on the member directly.
    default:
        return WithCrLf(separator);
    }
}

MultiPasteControl MultiPasteSettings::Control() const
{
    MultiPasteControl c;
    c.isTexts = isTexts;
    c.isImages = isImages;
    c.isFiles = isFiles;
    c.isReverse = isReverse;
    c.separatorType = separatorType;
    // For types 0 to 2 the typed text stays out, even if one is kept in the settings.
    c.separator = separatorType == 3 ? WithCrLf(separator) : wxString();
    return c;
}

JoinOptions MultiPasteSettings::Join() const
{
    JoinOptions j;
    j.texts = isTexts;
    // Fixed, whatever isImages says: the result is a single text.
    j.images = false;
    j.files = isFiles;
    j.reverse = isReverse;
    j.separator = SeparatorText();
    return j;
}
