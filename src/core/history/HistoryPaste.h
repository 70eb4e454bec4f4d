#pragma once

// Putting stored clips back to use: the paste engine of the history tab
// (one clip, the selection joined, or the selected clips one by one with a
// separator), copying, typing a clip in, the quick paste of the previous or
// next clip and the plain-text paste of the clipboard. Everything that
// touches a window, the clipboard or the keyboard goes through PasteHost,
// so the decisions and their order are the same with or without a desktop.

#include "core/clips/ClipData.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// One selected row of the list.
struct PasteRow
{
    int id = 0;
    int type = 0; // ClipType
};

// How the multiple-pasting command pastes the stored clips themselves.
struct MultiPasteControl
{
    bool isTexts = true;
    bool isImages = true;
    bool isFiles = true;
    bool isReverse = false;
    int separatorType = 0; // 0 Enter, 1 2*Enter, 2 Tab, 3 the text below
    wxString separator;
};

// The paste delay as shipped ("/Options/Sleep").
constexpr int kDefaultPasteDelayMs = 200;

struct PasteOptions
{
    bool restoreClipboard = true;
    bool markerWhenPasting = true;
    bool markerWhenCopying = false;
    bool markerWhenRestoring = true;
    int pasteDelayMs = kDefaultPasteDelayMs;
    bool hideWindowAfter = true;
    int catchDataCopied = 1;       // 0 always, 1 check duplicates, 2 never
    bool autoPasteQuickCopy = true;
    int highlightStyle = 3;        // 0: no row is highlighted
};

// The texts of a batch of rows by clip id: a text row's CF_UNICODETEXT, a
// file list's description. Rows that are gone or have no text get no entry.
using JoinTexts = std::unordered_map<int, wxString>;

class PasteHost
{
public:
    virtual ~PasteHost() = default;

    // Clipboard: opened, written (or read) and closed in one call.
    virtual bool WriteClip(const MCContentDataBase& clip, bool marker) = 0;
    // The clipboard through the main window's capture filter (plainText
    // false) or the tab's plain-text filter; an empty clip when nothing is
    // accepted or the clipboard cannot be read.
    virtual MCContentDataBasePtr ReadClipboard(bool plainText) = 0;
    // Reads of this program's clipboard data by any client so far.
    virtual uint64_t ClipboardReadsServed() = 0;
    // Clipboard changes are not captured between these two.
    virtual void BeginUncapturedWrite() = 0;
    virtual void EndUncapturedWrite(bool written) = 0;
    // Sets the own-write tick to now.
    virtual void MarkOwnWrite() = 0;
    // "Always" capture a copy: the next capture skips the duplicate test.
    virtual void SkipDuplicateTestOnce() = 0;

    // Keyboard.
    virtual void SendPasteKeystroke() = 0;
    enum class Key { Enter, Tab };
    virtual void SendKeyPress(Key key) = 0;
    // Ctrl, Shift or Alt down (Win too when `withWin`).
    virtual bool ModifiersDown(bool withWin) = 0;
    virtual bool ShiftDown() = 0;
    virtual void ReleaseShift() = 0;
    // Types the text in the focused window; `done` runs once it is out
    // (typing goes on from the event loop).
    virtual void TypeText(const wxString& text, std::function<void()> done) = 0;

    // Waits, letting events run (the clipboard is served from the event
    // loop); SafeYield runs pending events with user input held back.
    virtual void Wait(int ms) = 0;
    // Waits, letting events run, until the window the keys go to holds the
    // keyboard focus, at most `maxMs`: the paste target when `pasteTarget`,
    // else whichever window is active.
    virtual void WaitForKeyboard(bool pasteTarget, int maxMs) = 0;
    virtual void SafeYield() = 0;

    // The same waits as the event loop runs them, for a paste that must not
    // hold the loop: each calls `next` once, later, from the loop, unless
    // CancelWaits comes first (a host runs one wait at a time; a new one
    // replaces the one pending). `next` may also be called at once. The
    // defaults wait in place through the calls above, then call `next`.
    // After(0): the loop's pending events first.
    virtual void After(int ms, std::function<void()> next);
    virtual void AfterKeyboard(bool pasteTarget, int maxMs, std::function<void()> next);
    // `next` once a client read the clipboard (ClipboardReadsServed moved
    // past `readsBefore`) or after `maxMs`.
    virtual void AfterClipboardRead(uint64_t readsBefore, int maxMs, std::function<void()> next);
    // `next` once the clipboard just written can be served without a wait
    // (a huge text's conversions are done) or after `maxMs`; at once by
    // default.
    virtual void AfterClipboardReady(int maxMs, std::function<void()> next);
    virtual void CancelWaits() {}

    // Main window.
    virtual void HideMainWindow() = 0;
    virtual void ShowMainWindow() = 0;
    virtual void HidePreview() = 0;
    // Asks for the window that was in front before the main window showed
    // to get the keyboard again when something else (the tray, a panel) has
    // it now, and returns: the keys wait for it in AfterKeyboard.
    virtual void ActivatePasteTarget() = 0;
    virtual void CountCopyOrPaste(bool copy) = 0;
    virtual bool IsForegroundAppExcluded() = 0;

    // Store.
    virtual MCContentDataBasePtr LoadClip(int id) = 0;
    virtual wxString LoadDescription(int id) = 0;
    // The join texts of a batch of rows (a few hundred); row by row through
    // LoadClip and LoadDescription unless the store reads them at once.
    virtual void LoadJoinTexts(const std::vector<PasteRow>& batch, JoinTexts& out);
    virtual MCContentDataPtr LoadQuickPasteClip(int64_t anchor, bool newer) = 0;

    // Quick-paste preview: the step as text, the clip's description or its
    // picture (image clips).
    virtual void ShowQuickPastePreview(const MCContentData& clip, int64_t step, bool samePoint) = 0;
    virtual void StartDelayedPasteTimer() = 0;
    virtual void StopDelayedPasteTimer() = 0;
    virtual bool IsDelayedPasteTimerRunning() = 0;

    // A paste stopped because the clipboard could not be written: no
    // keystroke went out for it.
    virtual void ReportClipboardWriteFailed() {}
    // A copy of a stored clip that could not be read (too large under the
    // size limits, or damaged): the clipboard was left as it was.
    virtual void ReportClipNotCopied() {}
};

// The texts of the selected rows joined for one plain-text clip: text rows
// (types 1-3) give their CF_UNICODETEXT, file lists their description with
// CR LF line breaks; the trailing separator is dropped.
struct JoinOptions
{
    bool texts = true;
    bool images = false;
    bool files = false;
    bool reverse = false;
    wxString separator = wxS("\r\n\r\n");
};
wxString JoinSelectedClipTexts(const std::vector<PasteRow>& rows, const JoinOptions& options, PasteHost& host);

// What Type in types of a clip's description, or nothing for an empty text
// or one over 5000 characters. A file list types only its paths.
std::optional<wxString> TypeInTextFor(const wxString& description, int type);

// Whether a row's type passes the multiple-pasting choices.
bool MultiPasteRowPasses(const MultiPasteControl& control, int type);

class HistoryPaster
{
public:
    // After the paste keystroke, at most this long for the target to read
    // the clipboard before it is changed again.
    static constexpr int kTargetReadWaitMs = 1000;
    // Added to the paste delay: the longest wait for the window the keys go
    // to to hold the keyboard before they go out anyway. Keys go out as soon
    // as it does, so only a window that never says so waits all of it.
    static constexpr int kKeyboardWaitMs = 1000;
    // The one bound of that wait, for every paste keystroke and every typed
    // text: it grows with the delay the user raises for slow programs.
    static int KeyboardWaitBound(int pasteDelayMs) { return std::max(pasteDelayMs, 0) + kKeyboardWaitMs; }
    // The longest wait for the user to let go of held modifiers (a key
    // whose release got lost would hold every paste back for good).
    static constexpr int kModifierWaitMs = 5000;
    // The longest wait, after a write, for the clipboard to be ready to
    // serve (the target's read would otherwise wait in the event loop).
    static constexpr int kClipboardReadyWaitMs = 10000;

    // Whether the paste went out; for a selection, the ids to highlight.
    using Done = std::function<void(bool pasted)>;
    using Pasted = std::function<void(const std::vector<int>& highlight)>;

    HistoryPaster(PasteHost& host, const PasteOptions& options) : m_host(host), m_options(options) {}
    // A paste still waiting is ended here: the kept clipboard is put back,
    // nothing else of its end is done and its caller is not told.
    ~HistoryPaster();
    // The same, while the paster stays: for a host whose window is going
    // before the paster does.
    void Abandon();
    HistoryPaster(const HistoryPaster&) = delete;
    HistoryPaster& operator=(const HistoryPaster&) = delete;

    void SetOptions(const PasteOptions& options) { m_options = options; }
    const PasteOptions& Options() const { return m_options; }

    // A paste (or type in) runs on the event loop: the calls below return
    // once it is under way and tell its end to `done`. Only one runs in the
    // program: a new one ends the one still waiting (its keystrokes sent
    // stay sent, nothing more of it goes out) and takes over what it would
    // have put back at its end.
    bool IsPasting() const { return m_run != nullptr; }

    // One clip, or with `control` the stored clips of `rows` one by one.
    // False, with nothing hidden, written or sent, when there is no clip.
    // A clip that could not be put on the clipboard stops the paste there,
    // without its keystroke; the host is told and `done` gets false. With a
    // host whose waits return at once, the paste is over on return and the
    // result is `done`'s.
    bool PasteClips(const MCContentDataBasePtr& clip, bool keepWindow, const MultiPasteControl* control = nullptr,
                    const std::vector<PasteRow>& rows = {}, Done done = {});
    // Multiple pasting: the rows' texts joined into one plain-text clip, or
    // the rows' stored clips one by one with the control's separator.
    bool PasteMultiple(const std::vector<PasteRow>& rows, bool asPlainText, const JoinOptions& join,
                       const MultiPasteControl& control, Done done = {});

    // The focused clip (fewer than two rows selected) or the selection
    // joined, oldest first. `pasted` gets the ids to highlight once the
    // paste went out.
    bool PasteSelection(const std::vector<PasteRow>& selected, int focusedId, bool newestAtTop,
                        bool asPlainText, Pasted pasted = {});
    // The same with the selection's texts joined already (by a worker) into
    // a text clip; false for no clip or an empty one.
    bool PasteJoinedClip(const MCContentDataBasePtr& clip, const std::vector<PasteRow>& selected,
                         Pasted pasted = {});
    bool CopyJoinedClip(const MCContentDataBasePtr& clip, const std::vector<PasteRow>& selected,
                        std::vector<int>* highlight);
    // id -1: the selection joined. False when nothing was written.
    bool CopyItemToClipboard(int id, const std::vector<PasteRow>& selected, bool newestAtTop,
                             bool asPlainText, std::vector<int>* highlight);
    // Type in of the focused clip: false when nothing is typed.
    bool TypeIn(int id, int type);
    // Types `text` into the paste target as every type in does: the main
    // window hides, and the keys go out once the user has let go of Ctrl,
    // Shift and Alt and the target holds the keyboard, the wait a paste's
    // keystroke makes. It ends a paste still waiting first (without showing
    // the main window again, which would take the keys); a paste started
    // meanwhile drops it. False for an empty text.
    bool TypeInText(const wxString& text);

    void QuickPaste(bool newer, bool asPlainText, bool databaseOpen);
    // Every modifier up: the quick-pasted clip is pasted into the window in
    // front once it holds the keyboard (it ends a paste still waiting,
    // leaving the clipboard with the quick-pasted clip).
    void OnDelayedPasteTimer();
    void PasteClipboardAsPlainText();

    // A capture or a database load: the next quick paste starts from here.
    void ResetQuickPaste(int64_t newestId)
    {
        m_anchor = newestId;
        m_step = 1;
    }
    // The anchor and step as the tab keeps them between presses.
    void SetQuickPasteState(int64_t anchor, int64_t step)
    {
        m_anchor = anchor;
        m_step = step;
    }
    int64_t QuickPasteAnchor() const { return m_anchor; }
    int64_t QuickPasteStep() const { return m_step; }
    bool IsPlainPasteRunning() const { return m_plainPasteRunning; }
    // The last paste or type in went on although modifiers were still held
    // after kModifierWaitMs.
    bool ModifierWaitGaveUp() const { return m_modifierWaitGaveUp; }

private:
    struct Run;
    // What a paste ended early owes at its end.
    struct Owed
    {
        bool quiet = false;     // clipboard changes are not captured
        bool written = false;   // something of it reached the clipboard
        bool savedKnown = false;
        MCContentDataBasePtr saved;
        bool show = false;
    };
    using RunPtr = std::shared_ptr<Run>;

    // A continuation of `run`: nothing once the run was ended; a host that
    // calls it back at once gets it queued behind the step running.
    std::function<void()> Then(const RunPtr& run, std::function<void()> step);
    void Start(const RunPtr& run, std::function<void()> first);
    // Ends the run in progress (of whichever paster): its waits dropped.
    static Owed EndRunning(bool tell);
    Owed EndRun(bool tell);
    // `run` has come to its end: the next paste starts afresh.
    void Over(const RunPtr& run);
    // Puts back and listens again as the end of a paste would.
    void Settle(const Owed& owed);

    void WaitForModifiersUp(const RunPtr& run, std::function<bool()> down, int waited, std::function<void()> next);
    // `next` once the window the keys go to (the paste target, or the window
    // in front) holds the keyboard: every paste keystroke and every typed
    // text waits here, and nowhere else.
    void AfterTargetKeyboard(const RunPtr& run, bool pasteTarget, std::function<void()> next);
    void NextClip(const RunPtr& run);
    void PasteOne(const RunPtr& run, const MCContentDataBasePtr& clip, std::function<void()> next);
    void SendSeparator(const RunPtr& run, std::function<void()> next);
    void Finish(const RunPtr& run);
    bool WriteCopy(const MCContentDataBasePtr& clip);

    PasteHost& m_host;
    PasteOptions m_options;
    RunPtr m_run;
    int64_t m_anchor = 0;
    int64_t m_step = 1;
    bool m_quickClipWritten = false;
    bool m_plainPasteRunning = false;
    bool m_modifierWaitGaveUp = false;
    // Lives as long as the paster: typing ends on the loop, maybe after it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    static HistoryPaster* s_running;
};
