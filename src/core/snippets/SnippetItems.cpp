/*
 * Turns snippet items into clipboard content and writes it out for a copy or a paste. Each kind of
 * item builds its content in GetMCContentDataBase, and CopyToCB and Paste hand the result to the
 * shared helpers WriteContent and PasteContent. A null result travels the same way and comes out
 * as false, so a refused expansion needs no check of its own in the callers. Text and RTF evaluate
 * their macros anew at each call, while a stored clip is handed over as it is.
 */
#include "core/snippets/SnippetItems.h"

#include "core/clips/ClipData.h"
#include "core/clips/ClipboardAccess.h"
#include "core/options/LiveOptions.h"
#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfWriter.h"
#include "core/snippets/DocumentMacroText.h"
#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetMacros.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

// The clipboard is open only while the content is written; a paste
// keystroke comes after it is closed, so that the target can read it.
bool WriteContent(const std::shared_ptr<MCContentDataBase>& content, bool markers)
{
    // Tested before the clipboard is opened, so what the user has on it stays when there is
    // nothing to write.
    if (!content)
        return false;
    MyClipboardBase clipboard(nullptr, true);
    if (!clipboard.IsOpened())
        return false;
    // Writing closes the clipboard; after a failure the destructor does.
    return content->WriteToClipboard(clipboard, markers);
}

// The text names both pasting and copying because the content builders that call this do not know
// which was asked for.
void WarnTooLarge(const wxString& name)
{
    wxLogWarning(_("The macros of snippet \"%s\" make a text too large; nothing was pasted or copied."), name);
}

bool PasteContent(const std::shared_ptr<MCContentDataBase>& content, const std::function<void()>& sendPaste)
{
    // Without this return the keystroke would paste whatever the clipboard held before.
    if (!WriteContent(content, GetLiveOptions().AddClipboardViewerIgnoreFormatWhenPasting))
        return false;
    // An empty function is allowed: the content is then only placed on the clipboard, which still
    // counts as success.
    if (sendPaste)
        sendPaste();
    return true;
}

} // namespace

// Reached for folders and for types without a class of their own; fails without touching the
// clipboard.
bool SNDataBase::Paste(const MacroEnvironment&, const std::function<void()>&)
{
    wxLogError("SNDataBase !!!");
    return false;
}

bool SNDataBase::CopyToCB(const MacroEnvironment&)
{
    wxLogError("SNDataBase !!!");
    return false;
}

std::shared_ptr<MCContentDataBase> SNDataBase::GetMCContentDataBase(const MacroEnvironment&)
{
    wxLogError("SNDataBase !!!");
    return nullptr;
}

std::shared_ptr<MCContentDataBase> SNDataText::GetMCContentDataBase(const MacroEnvironment& env)
{
    StringMacroText text(data);
    // A cut-off expansion is not what the user asked for: nothing goes out.
    if (ExpandMacros(text, env) == MacroResult::TooLarge) {
        WarnTooLarge(name);
        return nullptr;
    }
    return MakeTextClip(text.Text());
}

bool SNDataText::CopyToCB(const MacroEnvironment& env)
{
    return WriteContent(GetMCContentDataBase(env), GetLiveOptions().AddClipboardViewerIgnoreFormatWhenCopying);
}

bool SNDataText::Paste(const MacroEnvironment& env, const std::function<void()>& sendPaste)
{
    return PasteContent(GetMCContentDataBase(env), sendPaste);
}

std::shared_ptr<MCContentDataBase> SNDataRTF::GetMCContentDataBase(const MacroEnvironment& env)
{
    rtf::ReadResult read = rtf::Read(rtf::BytesFromText(data));
    if (read.error == rtf::ReadError::NotRtf)
        read.doc = DocumentFromPlainText(data);
    else if (!read.Complete())
        wxLogDebug("RTF snippet \"%s\": %s", name, rtf::ErrorName(read.error));
    DocumentMacroText text(std::move(read.doc));
    if (ExpandMacros(text, env) == MacroResult::TooLarge) {
        WarnTooLarge(name);
        return nullptr;
    }

    // Both formats are made from the same expanded document, so a target that takes plain text
    // gets the same macro values as one that takes RTF.
    MCContentDataBasePtr clip = MakeTextClip(text.Document().PlainText());
    const std::string bytes = rtf::Write(text.Document());
    clip->AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatRtf), bytes.data(), bytes.size()));
    return clip;
}

bool SNDataRTF::CopyToCB(const MacroEnvironment& env)
{
    return WriteContent(GetMCContentDataBase(env), GetLiveOptions().AddClipboardViewerIgnoreFormatWhenCopying);
}

bool SNDataRTF::Paste(const MacroEnvironment& env, const std::function<void()>& sendPaste)
{
    return PasteContent(GetMCContentDataBase(env), sendPaste);
}

// The environment is ignored and no copy is made: a change to the returned clip changes the item.
std::shared_ptr<MCContentDataBase> SNDataClip::GetMCContentDataBase(const MacroEnvironment&)
{
    return clip;
}

bool SNDataClip::CopyToCB(const MacroEnvironment& env)
{
    return WriteContent(GetMCContentDataBase(env), GetLiveOptions().AddClipboardViewerIgnoreFormatWhenCopying);
}

bool SNDataClip::Paste(const MacroEnvironment& env, const std::function<void()>& sendPaste)
{
    return PasteContent(GetMCContentDataBase(env), sendPaste);
}

SNDataFolder::SNDataFolder() : SNDataBase(SNT_FOLDER) {}
SNDataText::SNDataText() : SNDataBase(SNT_TEXT) {}
SNDataRTF::SNDataRTF() : SNDataBase(SNT_RTF) {}
SNDataClip::SNDataClip() : SNDataBase(SNT_CLIP), clip(std::make_shared<MCContentDataBase>()) {}

SNDataPtr CreateSnippetData(int32_t type)
{
    switch (type) {
    case SNT_FOLDER:
        return std::make_shared<SNDataFolder>();
    case SNT_RTF:
        return std::make_shared<SNDataRTF>();
    case SNT_TEXT:
        return std::make_shared<SNDataText>();
    case SNT_CLIP:
        return std::make_shared<SNDataClip>();
    default:
        // The unknown type number is kept in the item; its content calls end in the failing base
        // versions.
        return std::make_shared<SNDataBase>(type);
    }
}
