/*
 * Wraps the paste engine's desktop side and produces the text to type for a snippet. The guard
 * remembers the result of the last clipboard write, and a keystroke after a failed one is dropped
 * and flagged instead of sent. It also times how long modifiers stay down. This state lasts until
 * BeginPaste, so the flags can be read once the paste is over.
 */
#include "core/snippets/SnippetPaste.h"

#include "core/util/ByteParsers.h"
#include "core/clips/ClipData.h"
#include "core/snippets/SnippetItems.h"
#include "core/snippets/SnippetMacros.h"
#include "core/snippets/SNDataProvider.h"

#include <wx/log.h>

GuardedPasteHost::GuardedPasteHost(PasteHost& inner, const Clock& clock) : m_inner(inner), m_clock(clock) {}

void GuardedPasteHost::BeginPaste()
{
    m_lastWriteOk = true;
    m_withheld = false;
    m_gaveUp = false;
    m_modifiersSince = -1;
}

bool GuardedPasteHost::WriteClip(const MCContentDataBase& clip, bool marker)
{
    m_lastWriteOk = m_inner.WriteClip(clip, marker);
    return m_lastWriteOk;
}

void GuardedPasteHost::SendPasteKeystroke()
{
    // The clipboard still holds what was there before: a keystroke now
    // would paste that.
    if (!m_lastWriteOk) {
        m_withheld = true;
        return;
    }
    m_inner.SendPasteKeystroke();
}

// After kModifierWaitMs this answers false although keys are still held, which lets a waiting
// caller go on. If keys are first seen at 1000 ms, it answers true up to 5999 and false from 6000.
// A release in between restarts the count.
bool GuardedPasteHost::ModifiersDown(bool withWin)
{
    if (!m_inner.ModifiersDown(withWin)) {
        m_modifiersSince = -1;
        return false;
    }
    const int64_t now = m_clock.SteadyMs();
    if (m_modifiersSince < 0)
        m_modifiersSince = now;
    if (now - m_modifiersSince >= kModifierWaitMs) {
        m_gaveUp = true;
        return false;
    }
    return true;
}

std::optional<wxString> SnippetTypeInText(const SNDataBase& item, const MacroEnvironment& env)
{
    wxString text;
    switch (item.type) {
    case SNT_TEXT:
    case SNT_RTF: {
        StringMacroText expanded(item.type == SNT_RTF ? item.description : item.data);
        if (ExpandMacros(expanded, env) == MacroResult::TooLarge) {
            wxLogWarning(_("The macros of snippet \"%s\" make a text too large; nothing was typed."), item.name);
            return std::nullopt;
        }
        text = expanded.Text();
        break;
    }
    case SNT_CLIP: {
        const auto* clipItem = dynamic_cast<const SNDataClip*>(&item);
        if (!clipItem || !clipItem->clip)
            return std::nullopt;
        const MCContentDataBase& clip = *clipItem->clip;
        // Unicode text wins over a file list, even when that text is empty; the result is then
        // nothing, not the paths.
        if (clip.HasFormat(CF_UNICODETEXT)) {
            text = GetClipText(clip);
        } else if (const MCFormatDataPtr files = clip.GetFormat(CF_HDROP)) {
            const auto names = ParseDropFiles(files->GetBytes(), files->GetSize());
            if (!names)
                return std::nullopt;
            for (size_t i = 0; i < names->size(); ++i)
                text += (i ? "\n" : "") + (*names)[i];
        }
        break;
    }
    default:
        return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    return text;
}
