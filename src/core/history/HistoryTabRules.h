#pragma once

// The history tab's decisions that need no window: its settings, the Smart
// Capture window, whether a clipboard change is captured, where the
// selection goes after a capture, and the image retention setting.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class wxConfigBase;

// The tab's settings, read when it starts its work.
struct HistoryTabOptions
{
    bool inMemory = false;          // "/Options/InMemoryDB", overridden per group
    bool rowLimitIsLess = true;     // "/Options/countClipsToShowMode" == 1
    int64_t rowLimit = 100;         // the Less or the More limit
    bool newestAtTop = false;       // "/Options/NewestClipsAtTheTop"
    int64_t storedItemsLimit = 50000; // "CountStoredItems", overridden per group; 0: no limit
    int duplicateChecks = 5;        // "/Options/NumberOfDuplicateCheck"
    bool playSound = false;         // "/Options/PlaySound"
    wxString soundFile = "sound1.wav"; // "/Options/PlaySoundFile", in the program's "sounds" folder

    void Load(const wxConfigBase& config, const wxString& group);
};

// "<group>/ImageRetentionDays" when it lies in 1..360, else 0 (no expiry).
int ImageRetentionDaysFromValue(long days);
int GetImageRetentionDays(const wxConfigBase& config, const wxString& group);

// How many of the oldest unstarred clips go so that `stored` clips keep
// within `limit`; 0 when the limit is 0 (none) or not exceeded.
int64_t ClipsOverStorageLimit(int64_t stored, int64_t limit);

// Smart Capture: the next capture within 1000 ms of arming is stored even
// while monitoring is off, and without the duplicate test.
class SmartCaptureGate
{
public:
    void Arm(uint32_t tick)
    {
        m_armed = true;
        m_tick = tick;
    }
    // Whether the capture at `now` counts as Smart Capture (32-bit wrapping
    // milliseconds); disarms in every case.
    bool Take(uint32_t now);
    bool IsArmed() const { return m_armed; }

private:
    bool m_armed = false;
    uint32_t m_tick = 0;
};

// A capture goes ahead as Smart Capture, or while monitoring is on.
inline bool CaptureAllowed(bool smartCapture, bool monitorClipboard)
{
    return smartCapture || monitorClipboard;
}

// The duplicate test is skipped for Smart Capture and for a copy from the
// list that is always to be captured.
inline bool TestForDuplicates(bool smartCapture, bool skipOnce)
{
    return !smartCapture && !skipOnce;
}

// The selection follows a new clip when the option says so, when the
// focused row was the newest one, or when no row had the focus (an empty
// list has none): else the first clips of a fresh history leave the list
// without a selection, and Enter pastes nothing.
inline bool SelectionFollowsNewClip(bool alwaysMoveFocus, bool hasFocusedRow, bool focusOnNewest)
{
    return alwaysMoveFocus || !hasFocusedRow || focusOnNewest;
}

// What the tab says of a copied clip with formats over the per-format size
// limit (`limitMiB`): that nothing was saved when no format was left, else
// which formats (`leftOut`, as CopiedFormatName names them) were left out.
wxString TooLargeNotice(const std::vector<wxString>& leftOut, bool nothingLeft, int64_t limitMiB);
// A format left out, as the notice names it: with the size the user copied
// when its owner told it (`copiedBytes` 0: it did not, and the name says
// so). A text is kept as UTF-16, up to twice the size of the UTF-8 the user
// copied: that is said too, or a text of 21 MB "over 40 MB" would make no
// sense.
wxString CopiedFormatName(const wxString& name, uint64_t copiedBytes, bool text);
// The same for a clip left out whole because its text is over the text
// limit (`limitKiB`, the option for large text clips, counted in the
// UTF-16 bytes it is kept in): the size copied when its owner told it
// (`copiedBytes`, UTF-8; 0: it did not), and the limit in characters.
wxString TextTooLargeNotice(int64_t limitKiB, uint64_t copiedBytes);
// The most characters a text may have under the text limit: its UTF-16
// units, after the zero unit that ends it.
uint64_t TextLimitCharacters(int64_t limitKiB);
// A clip whose read was given up because its owner stopped answering: not
// saved (`nothingLeft`), or saved without what was still being read.
wxString NoAnswerNotice(bool nothingLeft);

// Why a history keeps the clips copied lately in memory only.
enum class HeldFor
{
    NewPassword,    // it waits for the password it was just given
    Lock,           // the user locked it
    ReadOnlyFolder, // the folder of its database is read-only
    OtherProgram,   // another program is using its database
};
struct HeldClips
{
    std::size_t count = 0;
    HeldFor why = HeldFor::OtherProgram;
    wxString history; // the tab's title
    // Changes the user made that wait for another program's lock on the
    // database (whatever `why` says of the clips).
    std::size_t changes = 0;
};
// What the Exit question says of clips held in memory and of changes not
// made yet: for each history how many and why, then that quitting loses
// them. Empty when none are held.
wxString HeldClipsQuestion(const std::vector<HeldClips>& held);
// What the notice above the list adds while `count` changes the user made
// wait for another program's lock; empty for none.
wxString HeldChangesNotice(std::size_t count);
// The changes that still waited when the history closed.
wxString HeldChangesLostNotice(std::size_t count);

// Copied clips lost on their way into the history: `dropped` of those kept
// in memory while it could not be written, past the memory they may take
// (`limitBytes`), and `notRead` that another copy replaced on the clipboard
// before the history had room to read them. Empty when none.
wxString LostClipsNotice(std::size_t dropped, std::size_t notRead, std::uint64_t limitBytes);
