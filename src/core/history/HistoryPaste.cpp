#include "core/history/HistoryPaste.h"

#include "core/history/ClipTextJoin.h"

namespace {

bool IsTextType(int type)
{
    return type == ClipTypeText || type == ClipTypeRtf || type == ClipTypeHtml;
}

} // namespace

bool MultiPasteRowPasses(const MultiPasteControl& control, int type)
{
    return (control.isTexts && IsTextType(type)) || (control.isFiles && type == ClipTypeFiles) ||
           (control.isImages && type == ClipTypeImage);
}

void PasteHost::LoadJoinTexts(const std::vector<PasteRow>& batch, JoinTexts& out)
{
    for (const PasteRow& row : batch) {
        if (row.type == ClipTypeFiles) {
            out[row.id] = LoadDescription(row.id);
            continue;
        }
        const MCContentDataBasePtr clip = LoadClip(row.id);
        if (clip && clip->HasFormat(CF_UNICODETEXT))
            out[row.id] = GetClipText(*clip);
    }
}

wxString JoinSelectedClipTexts(const std::vector<PasteRow>& rows, const JoinOptions& options, PasteHost& host)
{
    return JoinClipTexts(rows, options,
                         [&host](const std::vector<PasteRow>& batch, JoinTexts& out) { host.LoadJoinTexts(batch, out); });
}

std::optional<wxString> TypeInTextFor(const wxString& description, int type)
{
    if (description.empty() || description.length() > 5000)
        return std::nullopt;
    if (type == ClipTypeFiles) {
        const size_t at = description.find(wxS("\n\n\n"));
        if (at != wxString::npos)
            return description.Mid(at + 3);
    }
    return description;
}

void HistoryPaster::WaitForModifiersUp(const std::function<bool()>& down)
{
    m_modifierWaitGaveUp = false;
    constexpr int kPollMs = 15;
    for (int waited = 0; down(); waited += kPollMs) {
        if (waited >= kModifierWaitMs) {
            m_modifierWaitGaveUp = true;
            return;
        }
        m_host.Wait(kPollMs);
    }
}

bool HistoryPaster::PasteOne(const MCContentDataBasePtr& clip)
{
    m_host.HidePreview();
    m_host.SafeYield();
    clip->PrepareForPaste();
    // The clipboard still holds what was there before: a keystroke now
    // would paste that.
    if (!m_host.WriteClip(*clip, m_options.markerWhenPasting)) {
        m_host.ReportClipboardWriteFailed();
        return false;
    }
    const uint64_t reads = m_host.ClipboardReadsServed();
    m_host.Wait(0);
    m_host.SafeYield();
    // The paste delay stands for the time the target needs to get the
    // keyboard back: once it holds it, the keystroke reaches it. Targets
    // that never report it get the keystroke after the whole delay.
    m_host.WaitForKeyboard(m_toPasteTarget, m_options.pasteDelayMs + kKeyboardWaitMs);
    m_host.SendPasteKeystroke();
    m_host.Wait(0);
    m_host.SafeYield();
    m_host.Wait(m_options.pasteDelayMs);
    // On X the target fetches the clipboard from this program some time
    // after the keystroke; restoring (or the next clip) before that would
    // paste the wrong contents.
    for (int waited = 0; m_host.ClipboardReadsServed() == reads && waited < kTargetReadWaitMs; waited += 5)
        m_host.Wait(5);
    return true;
}

bool HistoryPaster::SendSeparator(const MultiPasteControl& control)
{
    switch (control.separatorType) {
    case 0:
        m_host.SendKeyPress(PasteHost::Key::Enter);
        m_host.Wait(50);
        break;
    case 1:
        m_host.SendKeyPress(PasteHost::Key::Enter);
        m_host.Wait(50);
        m_host.SendKeyPress(PasteHost::Key::Enter);
        m_host.Wait(50);
        break;
    case 2:
        m_host.SendKeyPress(PasteHost::Key::Tab);
        m_host.Wait(50);
        break;
    default:
        if (!control.separator.empty())
            return PasteOne(MakeTextClip(control.separator));
        break;
    }
    return true;
}

bool HistoryPaster::PasteClips(const MCContentDataBasePtr& clip, bool keepWindow, const MultiPasteControl* control,
                               const std::vector<PasteRow>& rows)
{
    // A clip that could not be loaded (deleted meanwhile, a database error)
    // leaves everything as it was.
    if (!control && (!clip || clip->IsEmpty()))
        return false;

    m_host.BeginUncapturedWrite();
    m_host.CountCopyOrPaste(false);
    m_toPasteTarget = !keepWindow;
    if (!keepWindow)
        m_host.HideMainWindow();

    MCContentDataBasePtr saved;
    if (m_options.restoreClipboard) {
        saved = m_host.ReadClipboard(false);
        if (saved && saved->IsEmpty())
            saved.reset();
    }
    // Only a paste that hid the main window knows where it goes: the other
    // ways in (the clip menu, the plain-text hotkey) paste into the window in
    // front, which may not be the one the main window was last called from.
    if (!keepWindow)
        m_host.ActivatePasteTarget();
    WaitForModifiersUp([this] { return m_host.ModifiersDown(false); });

    bool pasted = true;
    bool pastedOne = false;
    if (!control) {
        pasted = pastedOne = PasteOne(clip);
    } else {
        const size_t n = rows.size();
        for (size_t i = 0; i < n; ++i) {
            const PasteRow& row = rows[control->isReverse ? n - 1 - i : i];
            if (!MultiPasteRowPasses(*control, row.type))
                continue;
            const MCContentDataBasePtr stored = m_host.LoadClip(row.id);
            if (!stored || stored->IsEmpty())
                continue;
            // The separator goes between two pasted clips only: rows left
            // out at the end (a type not chosen, a clip deleted meanwhile)
            // leave no separator behind.
            // After a write that failed nothing more goes out: the rest
            // would land without what should have come before it.
            if (pastedOne && !SendSeparator(*control)) {
                pasted = false;
                break;
            }
            if (!PasteOne(stored)) {
                pasted = false;
                break;
            }
            pastedOne = true;
        }
    }

    // Put back also after a failed write, which may have left the
    // clipboard in between.
    bool written = pastedOne;
    if (saved) {
        m_host.MarkOwnWrite();
        written = m_host.WriteClip(*saved, m_options.markerWhenRestoring) || written;
    }
    m_host.Wait(0);
    m_host.SafeYield();
    m_host.EndUncapturedWrite(written);
    if (!keepWindow && !m_options.hideWindowAfter)
        m_host.ShowMainWindow();
    return pasted;
}

bool HistoryPaster::PasteMultiple(const std::vector<PasteRow>& rows, bool asPlainText, const JoinOptions& join,
                                  const MultiPasteControl& control)
{
    if (rows.empty())
        return false;
    if (asPlainText) {
        const wxString text = JoinSelectedClipTexts(rows, join, m_host);
        if (text.empty())
            return false;
        return PasteClips(MakeTextClip(text), false);
    }
    return PasteClips(nullptr, false, &control, rows);
}

bool HistoryPaster::PasteSelection(const std::vector<PasteRow>& selected, int focusedId, bool newestAtTop,
                                   bool asPlainText, std::vector<int>* highlight)
{
    if (m_host.ShiftDown()) {
        m_host.ReleaseShift();
        asPlainText = true;
    }
    if (selected.size() < 2) {
        if (focusedId == 0)
            return false;
        MCContentDataBasePtr clip = m_host.LoadClip(focusedId);
        if (!clip)
            return false;
        if (asPlainText) {
            MakePlainTextClip(clip);
            // Nothing of the clip is text (a picture): nothing to paste.
            if (clip->IsEmpty())
                return false;
        }
        const bool ok = PasteClips(clip, false);
        if (ok && highlight && m_options.highlightStyle != 0)
            highlight->push_back(focusedId);
        return ok;
    }
    JoinOptions join;
    join.reverse = newestAtTop;
    const wxString text = JoinSelectedClipTexts(selected, join, m_host);
    return PasteJoinedClip(text.empty() ? nullptr : MakeTextClip(text), selected, highlight);
}

bool HistoryPaster::PasteJoinedClip(const MCContentDataBasePtr& clip, const std::vector<PasteRow>& selected,
                                    std::vector<int>* highlight)
{
    if (!clip || clip->IsEmpty())
        return false;
    if (m_host.ShiftDown())
        m_host.ReleaseShift();
    const bool ok = PasteClips(clip, false);
    if (ok && highlight && m_options.highlightStyle != 0)
        for (const PasteRow& r : selected)
            highlight->push_back(r.id);
    return ok;
}

bool HistoryPaster::CopyJoinedClip(const MCContentDataBasePtr& clip, const std::vector<PasteRow>& selected,
                                   std::vector<int>* highlight)
{
    if (!clip)
        return false;
    if (m_host.ShiftDown())
        m_host.ReleaseShift();
    m_host.CountCopyOrPaste(true);
    if (highlight && m_options.highlightStyle != 0)
        for (const PasteRow& r : selected)
            highlight->push_back(r.id);
    return WriteCopy(clip);
}

bool HistoryPaster::CopyItemToClipboard(int id, const std::vector<PasteRow>& selected, bool newestAtTop,
                                        bool asPlainText, std::vector<int>* highlight)
{
    wxASSERT_MSG(id != 0, "id");
    if (id == 0)
        return false;
    if (m_host.ShiftDown()) {
        m_host.ReleaseShift();
        asPlainText = true;
    }
    m_host.CountCopyOrPaste(true);
    MCContentDataBasePtr clip;
    if (id == -1) {
        JoinOptions join;
        join.reverse = newestAtTop;
        clip = MakeTextClip(JoinSelectedClipTexts(selected, join, m_host));
        if (highlight && m_options.highlightStyle != 0)
            for (const PasteRow& r : selected)
                highlight->push_back(r.id);
    } else {
        clip = m_host.LoadClip(id);
        if (!clip) {
            wxFAIL_MSG("cbData is empty");
            return false;
        }
        if (asPlainText) {
            MakePlainTextClip(clip);
            if (clip->IsEmpty())
                return false;
        }
        if (highlight && m_options.highlightStyle != 0)
            highlight->push_back(id);
    }
    return WriteCopy(clip);
}

bool HistoryPaster::WriteCopy(const MCContentDataBasePtr& clip)
{
    const bool never = m_options.catchDataCopied == 2;
    if (never)
        m_host.BeginUncapturedWrite();
    else if (m_options.catchDataCopied == 0)
        m_host.SkipDuplicateTestOnce();
    clip->PrepareForPaste();
    const bool written = m_host.WriteClip(*clip, m_options.markerWhenCopying);
    m_host.SafeYield();
    if (never)
        m_host.EndUncapturedWrite(written);
    return written;
}

bool HistoryPaster::TypeIn(int id, int type)
{
    if (id == 0)
        return false;
    const std::optional<wxString> text = TypeInTextFor(m_host.LoadDescription(id), type);
    if (!text)
        return false;
    m_host.CountCopyOrPaste(false);
    m_host.HidePreview();
    m_host.HideMainWindow();
    WaitForModifiersUp([this] { return m_host.CtrlDown(); });
    // Keys typed before the target has the keyboard back would be lost.
    m_host.WaitForKeyboard(true, kKeyboardWaitMs);
    const bool showAfter = !m_options.hideWindowAfter;
    PasteHost& host = m_host;
    m_host.TypeText(*text, [showAfter, &host] {
        if (showAfter)
            host.ShowMainWindow();
    });
    return true;
}

void HistoryPaster::QuickPaste(bool newer, bool asPlainText, bool databaseOpen)
{
    if (!databaseOpen || m_host.IsForegroundAppExcluded())
        return;
    int64_t step = m_step + (newer ? -1 : 1);
    MCContentDataPtr clip = m_host.LoadQuickPasteClip(m_anchor, newer);
    if (!clip) {
        if (newer) {
            clip = m_host.LoadQuickPasteClip(m_anchor - 1, true);
            step = 1;
        } else {
            clip = m_host.LoadQuickPasteClip(m_anchor + 1, false);
            step -= 1;
        }
    }
    if (!clip)
        return;
    m_step = step;

    MCContentDataBasePtr toWrite = clip;
    if (asPlainText) {
        toWrite = std::make_shared<MCContentDataBase>(*clip);
        MakePlainTextClip(toWrite);
    }
    // A picture has no plain text: the sequence steps over it, but nothing
    // is written and nothing will be pasted for it.
    m_quickClipWritten = false;
    if (!toWrite->IsEmpty()) {
        m_host.BeginUncapturedWrite();
        m_host.MarkOwnWrite();
        toWrite->PrepareForPaste();
        m_quickClipWritten = m_host.WriteClip(*toWrite, m_options.markerWhenCopying);
        m_host.SafeYield();
        m_host.EndUncapturedWrite(m_quickClipWritten);
    }
    m_anchor = clip->id;

    const bool samePoint = m_host.IsDelayedPasteTimerRunning();
    m_host.ShowQuickPastePreview(*clip, m_step, samePoint);
    m_host.StartDelayedPasteTimer();
}

void HistoryPaster::OnDelayedPasteTimer()
{
    if (m_host.ModifiersDown(true))
        return;
    m_host.StopDelayedPasteTimer();
    m_host.HidePreview();
    m_host.SafeYield();
    if (!m_quickClipWritten)
        return;
    if (m_options.autoPasteQuickCopy) {
        m_host.SendPasteKeystroke();
        m_host.CountCopyOrPaste(false);
    } else {
        m_host.CountCopyOrPaste(true);
    }
}

void HistoryPaster::PasteClipboardAsPlainText()
{
    if (m_plainPasteRunning)
        return;
    m_plainPasteRunning = true;
    const MCContentDataBasePtr clip = m_host.ReadClipboard(true);
    if (clip && !clip->IsEmpty())
        PasteClips(clip, true);
    m_plainPasteRunning = false;
}
