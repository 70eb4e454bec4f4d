#include "core/snippets/SnippetItems.h"

#include "core/ClipData.h"
#include "core/ClipboardAccess.h"
#include "core/LiveOptions.h"
#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetMacros.h"

#include <wx/intl.h>
#include <wx/log.h>

namespace {

// The clipboard is open only while the content is written; a paste
// keystroke comes after it is closed, so that the target can read it.
bool WriteContent(const std::shared_ptr<MCContentDataBase>& content, bool markers)
{
    if (!content)
        return false;
    MyClipboardBase clipboard(nullptr, true);
    if (!clipboard.IsOpened())
        return false;
    const bool written = content->WriteToClipboard(clipboard, markers);
    clipboard.Close();
    return written;
}

bool PasteContent(const std::shared_ptr<MCContentDataBase>& content, const std::function<void()>& sendPaste)
{
    if (!WriteContent(content, GetLiveOptions().AddClipboardViewerIgnoreFormatWhenPasting))
        return false;
    if (sendPaste)
        sendPaste();
    return true;
}

} // namespace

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
    if (ExpandMacros(text, env) == MacroResult::TooLarge)
        wxLogWarning(_("The macros of snippet \"%s\" make a text too large; the rest stays unexpanded."), name);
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
        return std::make_shared<SNDataBase>(type);
    }
}
