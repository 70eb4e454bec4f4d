/*
 * Fills a MacroEnvironment with callbacks that read the clipboard and the history when they are
 * called, giving an empty text when the source cannot be opened.
 */
#include "core/snippets/ClipMacroEnvironment.h"

#include "core/clips/ClipData.h"
#include "core/clips/ClipboardAccess.h"
#include "core/clips/FormatFilter.h"
#include "core/history/MyDataProvider.h"

namespace {

wxString ClipboardText()
{
    // Declared before the clipboard, which is handed its address, so it is destroyed after it.
    MyPlaintTextFormatFilter plainText;
    MyClipboardBase clipboard;
    clipboard.UseFormatFilter(&plainText);
    if (!clipboard.Open(nullptr))
        return {};
    MCContentDataBase clip;
    clipboard.GetClipboardContent(clip);
    return GetClipText(clip);
}

wxString TextOf(const std::shared_ptr<MCContentDataBase>& clip)
{
    return clip ? GetClipText(*clip) : wxString();
}

} // namespace

MacroEnvironment ClipMacroEnvironment(std::function<MyDataProvider*()> history)
{
    MacroEnvironment env = MacroEnvironment::Process();
    env.clipboardText = ClipboardText;
    // Holds its own copy of `history`, so it works after this call returns; a closed provider
    // comes out as null.
    auto open = [history] {
        MyDataProvider* provider = history ? history() : nullptr;
        return provider && provider->IsOpen() ? provider : nullptr;
    };
    env.clipTextById = [open](int id) {
        MyDataProvider* provider = open();
        return provider ? TextOf(provider->GetClipboardContentDataBase(id, true)) : wxString();
    };
    env.clipTextByAge = [open](int n) {
        MyDataProvider* provider = open();
        // n counts from 1: n 1 asks for index 0, and zero or less gives an empty text.
        return provider && n > 0 ? TextOf(provider->GetClipboardContentDataForLastMinusNClip(n - 1)) : wxString();
    };
    return env;
}
