#pragma once

// What the snippet tab adds to the history's paste engine: a guard around
// the desktop side that sends no paste keystroke after a clipboard write
// that failed (the target would paste the old contents) and stops waiting
// for held modifiers after a bound; and the text Type in types for a
// snippet.

#include "core/util/Clock.h"
#include "core/history/HistoryPaste.h"

#include <cstdint>
#include <functional>
#include <optional>

class SNDataBase;
struct MacroEnvironment;

class GuardedPasteHost : public PasteHost
{
public:
    static constexpr int64_t kModifierWaitMs = 5000;

    // The modifier bound counts on the clock's steady time: a wall-clock
    // change must neither end the wait early nor stretch it.
    GuardedPasteHost(PasteHost& inner, const Clock& clock = SystemClock());

    // Before each paste: forgets the last write and the modifier wait.
    void BeginPaste();
    bool KeystrokeWithheld() const { return m_withheld; }
    bool ModifierWaitGaveUp() const { return m_gaveUp; }

    bool WriteClip(const MCContentDataBase& clip, bool marker) override;
    void SendPasteKeystroke() override;
    bool ModifiersDown(bool withWin) override;

    MCContentDataBasePtr ReadClipboard(bool plainText) override { return m_inner.ReadClipboard(plainText); }
    uint64_t ClipboardReadsServed() override { return m_inner.ClipboardReadsServed(); }
    void BeginUncapturedWrite() override { m_inner.BeginUncapturedWrite(); }
    void EndUncapturedWrite(bool written) override { m_inner.EndUncapturedWrite(written); }
    void MarkOwnWrite() override { m_inner.MarkOwnWrite(); }
    void SkipDuplicateTestOnce() override { m_inner.SkipDuplicateTestOnce(); }
    void SendKeyPress(Key key) override { m_inner.SendKeyPress(key); }
    bool ShiftDown() override { return m_inner.ShiftDown(); }
    void ReleaseShift() override { m_inner.ReleaseShift(); }
    void TypeText(const wxString& text, std::function<void()> done) override { m_inner.TypeText(text, std::move(done)); }
    void Wait(int ms) override { m_inner.Wait(ms); }
    void WaitForKeyboard(bool pasteTarget, int maxMs) override { m_inner.WaitForKeyboard(pasteTarget, maxMs); }
    void SafeYield() override { m_inner.SafeYield(); }
    void After(int ms, std::function<void()> next) override { m_inner.After(ms, std::move(next)); }
    void AfterKeyboard(bool pasteTarget, int maxMs, std::function<void()> next) override
    {
        m_inner.AfterKeyboard(pasteTarget, maxMs, std::move(next));
    }
    void AfterClipboardRead(uint64_t readsBefore, int maxMs, std::function<void()> next) override
    {
        m_inner.AfterClipboardRead(readsBefore, maxMs, std::move(next));
    }
    void AfterClipboardReady(int maxMs, std::function<void()> next) override
    {
        m_inner.AfterClipboardReady(maxMs, std::move(next));
    }
    void CancelWaits() override { m_inner.CancelWaits(); }
    void HideMainWindow() override { m_inner.HideMainWindow(); }
    void ShowMainWindow() override { m_inner.ShowMainWindow(); }
    void HidePreview() override { m_inner.HidePreview(); }
    void ActivatePasteTarget() override { m_inner.ActivatePasteTarget(); }
    void CountCopyOrPaste(bool copy) override { m_inner.CountCopyOrPaste(copy); }
    bool IsForegroundAppExcluded() override { return m_inner.IsForegroundAppExcluded(); }
    MCContentDataBasePtr LoadClip(int id) override { return m_inner.LoadClip(id); }
    wxString LoadDescription(int id) override { return m_inner.LoadDescription(id); }
    MCContentDataPtr LoadQuickPasteClip(int64_t anchor, bool newer) override
    {
        return m_inner.LoadQuickPasteClip(anchor, newer);
    }
    void ShowQuickPastePreview(const MCContentData& clip, int64_t step, bool samePoint) override
    {
        m_inner.ShowQuickPastePreview(clip, step, samePoint);
    }
    void StartDelayedPasteTimer() override { m_inner.StartDelayedPasteTimer(); }
    void StopDelayedPasteTimer() override { m_inner.StopDelayedPasteTimer(); }
    bool IsDelayedPasteTimerRunning() override { return m_inner.IsDelayedPasteTimerRunning(); }
    // The engine itself stopped at the failed write; the snippet tab says so
    // in its own words.
    void ReportClipboardWriteFailed() override { m_withheld = true; }

private:
    PasteHost& m_inner;
    const Clock& m_clock;
    bool m_lastWriteOk = true;
    bool m_withheld = false;
    bool m_gaveUp = false;
    int64_t m_modifiersSince = -1;
};

// The text Type in types for an item: a text its data, a rich text its
// plain text (the description), both with macros expanded; a clip its
// Unicode text, else its file list one path a line (every name, however
// long). Nothing for folders, empty texts, and texts whose macros grow past
// the output limit.
std::optional<wxString> SnippetTypeInText(const SNDataBase& item, const MacroEnvironment& env);
