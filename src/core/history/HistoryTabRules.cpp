/*
 * Turns stored settings into values ready to use and builds the translated sentences that tell the
 * user what was not saved or could still be lost. The settings half reads a wxConfigBase, falls
 * back to defaults and maps values out of range to 0. The notice half works only from the counts,
 * sizes and names it is passed, and several notices return an empty string when there is nothing
 * to tell. Apart from the one-shot state of SmartCaptureGate and the fields that Load fills, the
 * functions keep nothing between calls, so they need no order.
 */
#include "core/history/HistoryTabRules.h"

#include "core/util/SizeText.h"

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/numformatter.h>

#include <algorithm>

void HistoryTabOptions::Load(const wxConfigBase& config, const wxString& group)
{
    // The global value serves as the default for the group's own key, so a group that stores
    // nothing follows the global setting and one that stores false overrides a global true.
    const bool globalInMemory = config.ReadBool("/Options/InMemoryDB", false);
    inMemory = config.ReadBool(group + "/InMemoryDB", globalInMemory);

    // Any stored mode other than 1 counts as the "more" mode. Each mode has a count key and
    // default of its own, so with mode 2 and no count stored, rowLimit is 1000 and not 100.
    rowLimitIsLess = config.ReadLong("/Options/countClipsToShowMode", 1) == 1;
    rowLimit = rowLimitIsLess ? config.ReadLongLong("/Options/countLastClipsToShowLess", 100)
                              : config.ReadLongLong("/Options/countLastClipsToShowMore", 1000);

    newestAtTop = config.ReadBool("/Options/NewestClipsAtTheTop", false);

    // Same fallback as for inMemory: with 50000 stored globally and 200 in the group, the result
    // is 200.
    const wxLongLong_t globalLimit = config.ReadLongLong("/Options/CountStoredItems", 50000);
    storedItemsLimit = config.ReadLongLong(group + "/CountStoredItems", globalLimit);

    // The negative check comes after the narrowing to int, so it tests the value that is really
    // kept: -3 becomes 0.
    duplicateChecks = int(config.ReadLong("/Options/NumberOfDuplicateCheck", 5));
    if (duplicateChecks < 0)
        duplicateChecks = 0;

    playSound = config.ReadBool("/Options/PlaySound", false);
    soundFile = config.Read("/Options/PlaySoundFile", "sound1.wav");
}

// Values outside 1 to 360 give 0 and are not moved to the nearest bound: 360 stays 360, but 361
// and -5 both give 0. The range is tested on the long, so the cast cannot change the number.
int ImageRetentionDaysFromValue(long days)
{
    return days >= 1 && days <= 360 ? int(days) : 0;
}

// Unlike the settings with a global fallback, this one is read from the group alone; a missing key
// reads as 0 and stays 0.
int GetImageRetentionDays(const wxConfigBase& config, const wxString& group)
{
    return ImageRetentionDaysFromValue(config.ReadLong(group + "/ImageRetentionDays", 0));
}

// A limit of 0 or below means no limit. The result is never negative: 120 stored with a limit of
// 100 gives 20, and exactly 100 gives 0.
int64_t ClipsOverStorageLimit(int64_t stored, int64_t limit)
{
    if (limit <= 0 || stored <= limit)
        return 0;
    return stored - limit;
}

// Answers at most once per arming: the state is cleared whatever the outcome, so a second call
// returns false until the gate is armed again.
bool SmartCaptureGate::Take(uint32_t now)
{
    // The unsigned difference stays right when the tick counter wraps: armed at 0xFFFFFF00 and
    // asked at 0x100, it gives 512, which counts. A difference of 1000 still counts, 1001 does
    // not. This must be worked out before the two fields are cleared.
    const bool counts = m_armed && uint32_t(now - m_tick) < 1001;
    m_armed = false;
    m_tick = 0;
    return counts;
}

uint64_t TextLimitCharacters(int64_t limitKiB)
{
    // As the clipboard's text gate counts: the limit's bytes hold the text's
    // units and one zero unit.
    const uint64_t bytes = std::min<uint64_t>(uint64_t(std::max<int64_t>(limitKiB, 0)) * 1024, 0xFFFFFFFFull);
    // 1 KiB gives 1024 / 2 - 1 = 511 characters. Without the check for fewer than 2 bytes, a limit
    // of 0 would wrap round to a huge unsigned number.
    return bytes < 2 ? 0 : bytes / 2 - 1;
}

// A copiedBytes of 0 stands for an unknown size and selects the wording that says so.
wxString TextTooLargeNotice(int64_t limitKiB, uint64_t copiedBytes)
{
    const wxString limit = SizeText(uint64_t(std::max<int64_t>(limitKiB, 0)) * 1024);
    // At most 2147483646 because of the cap on the bytes, so the cast to long below is lossless
    // even where long has 32 bits.
    const uint64_t characters = TextLimitCharacters(limitKiB);
    const wxString count =
        wxNumberFormatter::ToString(static_cast<long>(characters), wxNumberFormatter::Style_WithThousandsSep);
    // The limit is at least 511 characters (0 turns the gate off).
    if (copiedBytes == 0)
        return wxString::Format(_("The copied text was not saved: the history keeps a text of at most %s characters "
                                  "(%s as stored, set under Options > Advanced > Ignore large text clips), and the "
                                  "program that copied it did not say how large it is."),
                                count, limit);
    // The copied size comes first here, so the arguments are in another order than in the message
    // above.
    return wxString::Format(_("The copied text was not saved: it is %s as copied, up to twice that as stored, and "
                              "the history keeps a text of at most %s characters (%s as stored, set under Options > "
                              "Advanced > Ignore large text clips)."),
                            SizeText(copiedBytes), count, limit);
}

wxString NoAnswerNotice(bool nothingLeft)
{
    return nothingLeft ? _("The copied clip was not saved: the program that holds it stopped answering before it "
                           "was read. Copy it again to save it.")
                       : _("Part of the copied clip was not saved: the program that holds it stopped answering "
                           "while it was read.");
}

// The two losses are told independently, each with its own plural form, and joined by a space when
// both occurred. With both counts 0 the text is empty.
wxString LostClipsNotice(std::size_t dropped, std::size_t notRead, std::uint64_t limitBytes)
{
    wxString text;
    if (dropped > 0)
        text = wxString::Format(wxPLURAL("%zu copied clip was not saved: the history could not be written, and the "
                                         "clips kept in memory until it can may take at most %s.",
                                         "%zu copied clips were not saved: the history could not be written, and the "
                                         "clips kept in memory until it can may take at most %s.",
                                         dropped),
                                dropped, SizeText(limitBytes));
    if (notRead > 0)
        text << (text.empty() ? "" : " ")
             << wxString::Format(wxPLURAL("%zu copied clip was not saved: another copy took its place on the "
                                          "clipboard while the history was still saving the clips before it.",
                                          "%zu copied clips were not saved: other copies took their place on the "
                                          "clipboard while the history was still saving the clips before them.",
                                          notRead),
                                 notRead);
    return text;
}

wxString TooLargeNotice(const std::vector<wxString>& leftOut, bool nothingLeft, int64_t limitMiB)
{
    // The shift turns MiB into bytes, 16 becoming 16777216; a negative limit is shown as 0.
    const wxString limit = SizeText(uint64_t(std::max<int64_t>(limitMiB, 0)) << 20);
    wxString names;
    for (const wxString& name : leftOut)
        names << (names.empty() ? "" : "; ") << name;
    // The number of names, not their sizes, picks the plural form: two names read "A; B are more
    // than" and end in "each". leftOut needs at least one name for the sentence to make sense.
    if (nothingLeft)
        return wxString::Format(wxPLURAL("The copied clip was not saved: %s is more than the history keeps of one "
                                         "format (%s).",
                                         "The copied clip was not saved: %s are more than the history keeps of one "
                                         "format (%s each).",
                                         leftOut.size()),
                                names, limit);
    return wxString::Format(wxPLURAL("Part of the copied clip was left out: %s is more than the history keeps of "
                                     "one format (%s).",
                                     "Part of the copied clip was left out: %s are more than the history keeps of "
                                     "one format (%s each).",
                                     leftOut.size()),
                            names, limit);
}

// As in TextTooLargeNotice, 0 bytes means the size is unknown, and this is tested before text
// matters. The name is passed as an argument, so a percent sign in it is not read as a format.
wxString CopiedFormatName(const wxString& name, uint64_t copiedBytes, bool text)
{
    if (copiedBytes == 0)
        return wxString::Format(_("%s (the program that copied it did not say how large)"), name);
    return text ? wxString::Format(_("%s (%s as copied, up to twice that as stored)"), name, SizeText(copiedBytes))
                : wxString::Format(_("%s (%s as copied)"), name, SizeText(copiedBytes));
}

// Gives one line for the clips and one for the changes of each history that holds some, then a
// closing warning. An entry with 1 clip and 2 changes gives two lines and a total of 3.
wxString HeldClipsQuestion(const std::vector<HeldClips>& held)
{
    wxString text;
    std::size_t total = 0;
    for (const HeldClips& h : held) {
        if (h.count == 0 && h.changes == 0)
            continue;
        total += h.count;
        wxString why;
        // Only the template is chosen here. Each one takes the count first and the history second,
        // as the shared Format call below passes them; a new case must keep to that.
        switch (h.why) {
        case HeldFor::NewPassword:
            why = wxPLURAL("%zu copied clip is kept only in memory until you unlock \"%s\" with its new password.",
                           "%zu copied clips are kept only in memory until you unlock \"%s\" with its new password.",
                           h.count);
            break;
        case HeldFor::Lock:
            why = wxPLURAL("%zu copied clip is kept only in memory until you unlock \"%s\".",
                           "%zu copied clips are kept only in memory until you unlock \"%s\".", h.count);
            break;
        case HeldFor::ReadOnlyFolder:
            why = wxPLURAL("%zu copied clip of \"%s\" is kept only in memory: the folder of its database is "
                           "read-only.",
                           "%zu copied clips of \"%s\" are kept only in memory: the folder of its database is "
                           "read-only.",
                           h.count);
            break;
        case HeldFor::OtherProgram:
            why = wxPLURAL("%zu copied clip of \"%s\" is kept only in memory: another program is using its "
                           "database.",
                           "%zu copied clips of \"%s\" are kept only in memory: another program is using its "
                           "database.",
                           h.count);
            break;
        }
        // An entry may hold changes but no clips; its template is then dropped, so that no line
        // speaks of 0 clips.
        if (h.count > 0)
            text << (text.empty() ? "" : "\n") << wxString::Format(why, h.count, h.history);
        if (h.changes > 0) {
            total += h.changes;
            text << (text.empty() ? "" : "\n")
                 << wxString::Format(wxPLURAL("%zu change you made to \"%s\" is not in its database yet: another "
                                              "program is using it.",
                                              "%zu changes you made to \"%s\" are not in its database yet: another "
                                              "program is using it.",
                                              h.changes),
                                     h.changes, h.history);
        }
    }
    // An empty string means that nothing is held and there is nothing to ask.
    if (total == 0)
        return wxString();
    // The plural follows the sum over all histories: one clip in each of two gives "they are
    // lost", though each line above is singular.
    return text + "\n\n" + wxPLURAL("If you quit now, it is lost.", "If you quit now, they are lost.", total);
}

wxString HeldChangesNotice(std::size_t count)
{
    if (count == 0)
        return wxString();
    return wxString::Format(wxPLURAL("%zu change you made is kept and made as soon as the database is free.",
                                     "%zu changes you made are kept and made as soon as the database is free.", count),
                            count);
}

// Has no empty case, unlike HeldChangesNotice: a count of 0 still gives a sentence, so the caller
// has to check for it.
wxString HeldChangesLostNotice(std::size_t count)
{
    return wxString::Format(wxPLURAL("%zu change you made to the history was not made: another program was using the "
                                     "history database.",
                                     "%zu changes you made to the history were not made: another program was using "
                                     "the history database.",
                                     count),
                            count);
}
