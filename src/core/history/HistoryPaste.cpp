#include "core/history/HistoryPaste.h"

#include "core/history/ClipTextJoin.h"

#include <algorithm>
#include <deque>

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

void PasteHost::After(int ms, std::function<void()> next)
{
    Wait(ms);
    if (ms <= 0)
        SafeYield();
    next();
}

void PasteHost::AfterKeyboard(bool pasteTarget, int maxMs, std::function<void()> next)
{
    WaitForKeyboard(pasteTarget, maxMs);
    next();
}

void PasteHost::AfterClipboardRead(uint64_t readsBefore, int maxMs, std::function<void()> next)
{
    for (int waited = 0; ClipboardReadsServed() == readsBefore && waited < maxMs; waited += 5)
        Wait(5);
    next();
}

void PasteHost::AfterClipboardReady(int, std::function<void()> next)
{
    next();
}

// ---- The paste sequence ---------------------------------------------------

HistoryPaster* HistoryPaster::s_running = nullptr;

struct HistoryPaster::Run
{
    bool typeIn = false;
    MCContentDataBasePtr clip;
    bool keepWindow = false;
    bool hasControl = false;
    MultiPasteControl control;
    std::vector<PasteRow> rows;
    size_t nextRow = 0;
    Done done;

    Owed owed;
    bool restored = false;
    bool pasted = true;
    bool pastedOne = false;
    bool over = false;
    bool result = false;

    std::deque<std::function<void()>> queue;
    bool draining = false;
};

HistoryPaster::~HistoryPaster()
{
    Abandon();
}

void HistoryPaster::Abandon()
{
    // The window around may be going too: the clipboard is put back and
    // capture resumes (it is program-wide), but nothing is shown.
    if (!m_run)
        return;
    Owed owed = EndRun(false);
    owed.show = false;
    Settle(owed);
}

std::function<void()> HistoryPaster::Then(const RunPtr& run, std::function<void()> step)
{
    std::weak_ptr<Run> weak = run;
    return [weak, step = std::move(step)] {
        const RunPtr r = weak.lock();
        if (!r || r->over)
            return;
        r->queue.push_back(step);
        if (r->draining)
            return;
        r->draining = true;
        while (!r->queue.empty() && !r->over) {
            const std::function<void()> next = std::move(r->queue.front());
            r->queue.pop_front();
            next();
        }
        r->draining = false;
    };
}

void HistoryPaster::Start(const RunPtr& run, std::function<void()> first)
{
    m_run = run;
    s_running = this;
    Then(run, std::move(first))();
}

HistoryPaster::Owed HistoryPaster::EndRunning(bool tell)
{
    return s_running ? s_running->EndRun(tell) : Owed();
}

HistoryPaster::Owed HistoryPaster::EndRun(bool tell)
{
    const RunPtr run = std::move(m_run);
    if (s_running == this)
        s_running = nullptr;
    if (!run)
        return Owed();
    run->over = true;
    run->queue.clear();
    m_host.CancelWaits();
    Owed owed = run->owed;
    owed.written = owed.written || run->pastedOne;
    // Put back already: the clipboard holds what was there before.
    if (run->restored) {
        owed.savedKnown = false;
        owed.saved.reset();
    }
    if (tell && run->done)
        run->done(run->pastedOne);
    return owed;
}

void HistoryPaster::Over(const RunPtr& run)
{
    run->over = true;
    if (m_run != run)
        return;
    m_run.reset();
    if (s_running == this)
        s_running = nullptr;
}

void HistoryPaster::Settle(const Owed& owed)
{
    bool written = owed.written;
    if (owed.saved) {
        m_host.MarkOwnWrite();
        written = m_host.WriteClip(*owed.saved, m_options.markerWhenRestoring) || written;
    }
    if (owed.quiet)
        m_host.EndUncapturedWrite(written);
    if (owed.show)
        m_host.ShowMainWindow();
}

void HistoryPaster::WaitForModifiersUp(const RunPtr& run, std::function<bool()> down, int waited,
                                       std::function<void()> next)
{
    constexpr int kPollMs = 15;
    if (waited == 0)
        m_modifierWaitGaveUp = false;
    if (!down()) {
        next();
        return;
    }
    if (waited >= kModifierWaitMs) {
        m_modifierWaitGaveUp = true;
        next();
        return;
    }
    m_host.After(kPollMs, Then(run, [this, run, down = std::move(down), waited, next = std::move(next)] {
                     WaitForModifiersUp(run, down, waited + kPollMs, next);
                 }));
}

void HistoryPaster::AfterTargetKeyboard(const RunPtr& run, bool pasteTarget, std::function<void()> next)
{
    // Once the window holds the keyboard the keys reach it, however late it
    // took it. A delay raised above the default is for a program that holds
    // the keyboard before it is ready: it is waited in full first.
    const int delay = m_options.pasteDelayMs;
    auto keyboard = [this, run, pasteTarget, delay, next = std::move(next)] {
        m_host.AfterKeyboard(pasteTarget, KeyboardWaitBound(delay), Then(run, next));
    };
    if (delay > kDefaultPasteDelayMs)
        m_host.After(delay, Then(run, std::move(keyboard)));
    else
        keyboard();
}

void HistoryPaster::PasteOne(const RunPtr& run, const MCContentDataBasePtr& clip, std::function<void()> next)
{
    m_host.HidePreview();
    m_host.After(0, Then(run, [this, run, clip, next = std::move(next)] {
        clip->PrepareForPaste();
        // The clipboard still holds what was there before: a keystroke now
        // would paste that.
        if (!m_host.WriteClip(*clip, m_options.markerWhenPasting)) {
            m_host.ReportClipboardWriteFailed();
            run->pasted = false;
            Finish(run);
            return;
        }
        const uint64_t reads = m_host.ClipboardReadsServed();
        auto keystroke = [this, run, reads, next] {
            AfterTargetKeyboard(run, !run->keepWindow, [this, run, reads, next] {
                m_host.SendPasteKeystroke();
                run->pastedOne = true;
                // On X the target fetches the clipboard from this program
                // some time after the keystroke; restoring (or the next
                // clip) before that would paste the wrong contents.
                m_host.After(m_options.pasteDelayMs, Then(run, [this, run, reads, next] {
                    m_host.AfterClipboardRead(reads, kTargetReadWaitMs, Then(run, next));
                }));
            });
        };
        m_host.After(0, Then(run, [this, run, keystroke] {
            // The target's read is served on this thread: it must not find
            // the text still being converted.
            m_host.AfterClipboardReady(kClipboardReadyWaitMs, Then(run, keystroke));
        }));
    }));
}

void HistoryPaster::SendSeparator(const RunPtr& run, std::function<void()> next)
{
    const MultiPasteControl& control = run->control;
    const auto key = [this, run](PasteHost::Key k, std::function<void()> then) {
        m_host.SendKeyPress(k);
        m_host.After(50, Then(run, std::move(then)));
    };
    switch (control.separatorType) {
    case 0:
        key(PasteHost::Key::Enter, std::move(next));
        break;
    case 1:
        key(PasteHost::Key::Enter, [key, next = std::move(next)] { key(PasteHost::Key::Enter, next); });
        break;
    case 2:
        key(PasteHost::Key::Tab, std::move(next));
        break;
    default:
        if (!control.separator.empty())
            PasteOne(run, MakeTextClip(control.separator), std::move(next));
        else
            next();
        break;
    }
}

void HistoryPaster::NextClip(const RunPtr& run)
{
    if (!run->hasControl) {
        PasteOne(run, run->clip, [this, run] { Finish(run); });
        return;
    }
    const size_t n = run->rows.size();
    while (run->nextRow < n) {
        const size_t i = run->nextRow++;
        const PasteRow& row = run->rows[run->control.isReverse ? n - 1 - i : i];
        if (!MultiPasteRowPasses(run->control, row.type))
            continue;
        const MCContentDataBasePtr stored = m_host.LoadClip(row.id);
        if (!stored || stored->IsEmpty())
            continue;
        // The separator goes between two pasted clips only: rows left out
        // at the end (a type not chosen, a clip deleted meanwhile) leave no
        // separator behind. After a write that failed nothing more goes
        // out: the rest would land without what should have come before.
        auto paste = [this, run, stored] { PasteOne(run, stored, [this, run] { NextClip(run); }); };
        if (run->pastedOne)
            SendSeparator(run, paste);
        else
            paste();
        return;
    }
    Finish(run);
}

void HistoryPaster::Finish(const RunPtr& run)
{
    // Put back also after a failed write, which may have left the clipboard
    // in between.
    bool written = run->owed.written || run->pastedOne;
    if (run->owed.saved) {
        m_host.MarkOwnWrite();
        written = m_host.WriteClip(*run->owed.saved, m_options.markerWhenRestoring) || written;
    }
    run->restored = true;
    m_host.After(0, Then(run, [this, run, written] {
        Over(run);
        m_host.EndUncapturedWrite(written);
        if (run->owed.show)
            m_host.ShowMainWindow();
        run->result = run->pasted;
        if (run->done)
            run->done(run->pasted);
    }));
}

bool HistoryPaster::PasteClips(const MCContentDataBasePtr& clip, bool keepWindow, const MultiPasteControl* control,
                               const std::vector<PasteRow>& rows, Done done)
{
    // A clip that could not be loaded (deleted meanwhile, a database error)
    // leaves everything as it was.
    if (!control && (!clip || clip->IsEmpty()))
        return false;

    // A paste still waiting for its target ends here; what it kept to put
    // back is put back at the end of this one.
    const Owed owed = EndRunning(true);
    auto run = std::make_shared<Run>();
    run->clip = clip;
    run->keepWindow = keepWindow;
    run->hasControl = control != nullptr;
    if (control)
        run->control = *control;
    run->rows = rows;
    run->done = std::move(done);

    run->owed = owed;
    if (!owed.quiet)
        m_host.BeginUncapturedWrite();
    run->owed.quiet = true;
    m_host.CountCopyOrPaste(false);
    if (!keepWindow)
        m_host.HideMainWindow();
    run->owed.show = owed.show || (!keepWindow && !m_options.hideWindowAfter);

    if (!owed.savedKnown) {
        run->owed.saved.reset();
        if (m_options.restoreClipboard) {
            run->owed.saved = m_host.ReadClipboard(false);
            if (run->owed.saved && run->owed.saved->IsEmpty())
                run->owed.saved.reset();
        }
        run->owed.savedKnown = true;
    }
    // Only a paste that hid the main window knows where it goes: the other
    // ways in (the clip menu, the plain-text hotkey) paste into the window in
    // front, which may not be the one the main window was last called from.
    auto afterTarget = [this, run] {
        WaitForModifiersUp(run, [this] { return m_host.ModifiersDown(false); }, 0, [this, run] { NextClip(run); });
    };
    Start(run, [this, keepWindow, afterTarget] {
        if (!keepWindow)
            m_host.ActivatePasteTarget();
        afterTarget();
    });
    // The result is known here only when the host's waits returned at once.
    return run->over ? run->result : true;
}

bool HistoryPaster::PasteMultiple(const std::vector<PasteRow>& rows, bool asPlainText, const JoinOptions& join,
                                  const MultiPasteControl& control, Done done)
{
    if (rows.empty())
        return false;
    if (asPlainText) {
        const wxString text = JoinSelectedClipTexts(rows, join, m_host);
        if (text.empty())
            return false;
        return PasteClips(MakeTextClip(text), false, nullptr, {}, std::move(done));
    }
    return PasteClips(nullptr, false, &control, rows, std::move(done));
}

namespace {

HistoryPaster::Done Highlighting(bool highlight, std::vector<int> ids, HistoryPaster::Pasted pasted)
{
    if (!pasted)
        return {};
    return [highlight, ids = std::move(ids), pasted = std::move(pasted)](bool ok) {
        if (ok)
            pasted(highlight ? ids : std::vector<int>());
    };
}

} // namespace

bool HistoryPaster::PasteSelection(const std::vector<PasteRow>& selected, int focusedId, bool newestAtTop,
                                   bool asPlainText, Pasted pasted)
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
        return PasteClips(clip, false, nullptr, {},
                          Highlighting(m_options.highlightStyle != 0, {focusedId}, std::move(pasted)));
    }
    JoinOptions join;
    join.reverse = newestAtTop;
    const wxString text = JoinSelectedClipTexts(selected, join, m_host);
    return PasteJoinedClip(text.empty() ? nullptr : MakeTextClip(text), selected, std::move(pasted));
}

bool HistoryPaster::PasteJoinedClip(const MCContentDataBasePtr& clip, const std::vector<PasteRow>& selected,
                                    Pasted pasted)
{
    if (!clip || clip->IsEmpty())
        return false;
    if (m_host.ShiftDown())
        m_host.ReleaseShift();
    std::vector<int> ids;
    if (pasted && m_options.highlightStyle != 0) {
        ids.reserve(selected.size());
        for (const PasteRow& r : selected)
            ids.push_back(r.id);
    }
    return PasteClips(clip, false, nullptr, {}, Highlighting(m_options.highlightStyle != 0, std::move(ids), std::move(pasted)));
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
        // Written, an unreadable clip would leave an empty clipboard.
        if (clip->IsEmpty()) {
            m_host.ReportClipNotCopied();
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
    return text && TypeInText(*text);
}

bool HistoryPaster::TypeInText(const wxString& text)
{
    if (text.empty())
        return false;
    // A paste still waiting ends first: its clipboard is put back now.
    Owed owed = EndRunning(true);
    owed.show = false;
    Settle(owed);
    m_host.CountCopyOrPaste(false);
    m_host.HidePreview();
    m_host.HideMainWindow();
    auto run = std::make_shared<Run>();
    run->typeIn = true;
    const bool showAfter = !m_options.hideWindowAfter;
    Start(run, [this, run, text, showAfter] {
        m_host.ActivatePasteTarget();
        // Keys typed while the user still holds one would come out as
        // shortcuts; keys typed before the target has the keyboard are lost.
        WaitForModifiersUp(run, [this] { return m_host.ModifiersDown(false); }, 0, [this, run, text, showAfter] {
            AfterTargetKeyboard(run, true, [this, run, text, showAfter] {
                Over(run);
                std::weak_ptr<bool> alive = m_alive;
                m_host.TypeText(text, [this, alive, showAfter] {
                    if (showAfter && !alive.expired())
                        m_host.ShowMainWindow();
                });
            });
        });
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
    if (!m_options.autoPasteQuickCopy) {
        m_host.CountCopyOrPaste(true);
        return;
    }
    // The clipboard holds the clip the user stepped to: a paste still
    // waiting does not put back what it found there.
    Owed owed = EndRunning(true);
    owed.show = false;
    owed.saved.reset();
    Settle(owed);
    auto run = std::make_shared<Run>();
    Start(run, [this, run] {
        AfterTargetKeyboard(run, false, [this, run] {
            Over(run);
            m_host.SendPasteKeystroke();
            m_host.CountCopyOrPaste(false);
        });
    });
}

void HistoryPaster::PasteClipboardAsPlainText()
{
    if (m_plainPasteRunning)
        return;
    // Set before the read: reading the clipboard can run the event loop,
    // where the hot key may come again.
    m_plainPasteRunning = true;
    const MCContentDataBasePtr clip = m_host.ReadClipboard(true);
    if (!clip || clip->IsEmpty()) {
        m_plainPasteRunning = false;
        return;
    }
    if (!PasteClips(clip, true, nullptr, {}, [this](bool) { m_plainPasteRunning = false; }))
        m_plainPasteRunning = false;
}
