/*
 * Builds the share prompt's texts and the addresses behind its buttons from values the caller
 * passes in. UsageLine and DefaultShareMessage share FormatUsageCount, so a count looks the same
 * in both. ShareAddress percent-encodes what it puts in a query and uses MessageWithoutLink where
 * the link travels separately.
 */
#include "core/help/ShareRules.h"

#include "core/util/PercentEncoding.h"
#include "core/program/ShellHelpers.h"
#include "core/program/StartStatistics.h"

#include <wx/datetime.h>
#include <wx/intl.h>

#include <climits>

namespace help {

int64_t LeadingInt64(const wxString& text)
{
    size_t i = 0;
    while (i < text.length() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.length() || text[i] < '0' || text[i] > '9')
        return 0;
    uint64_t value = 0;
    // A negative number may go one further than a positive one, down to INT64_MIN.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = unsigned(text[i].GetValue() - '0');
        // Tests before multiplying, so `value` can't overflow. With the positive limit
        // 9223372036854775807 and 922337203685477580 read so far, a next digit of 7 passes and 8
        // returns 0.
        if (value > (limit - digit) / 10)
            return 0; // out of range
        value = value * 10 + digit;
    }
    // The magnitude of INT64_MIN doesn't fit in int64_t, so it can't be converted and then negated
    // like the others.
    if (negative)
        return value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(value);
    return int64_t(value);
}

wxString ShareLink()
{
    return wxString(kProductSite) + "/?s=share";
}

wxString FormatUsageCount(uint64_t count)
{
    return FormatWithThousandsSeparator(count, " ");
}

wxString UsageLine(uint64_t count, int64_t firstRun)
{
    if (firstRun > 0) {
        const wxDateTime since(static_cast<time_t>(firstRun));
        return wxString::Format(_("You have used Kestrivon %s times since %s"), FormatUsageCount(count),
                                since.Format("%Y-%m-%d"));
    }
    return wxString::Format(_("You have used Kestrivon %s times"), FormatUsageCount(count));
}

wxString DefaultShareMessage(uint64_t count, const wxString& link)
{
    return wxString::Format(_("I have used Kestrivon %s times. It has been a real time saver! %s"),
                            FormatUsageCount(count), link);
}

bool CopiesFirst(ShareTarget target)
{
    return target == ShareTarget::Post || target == ShareTarget::Professional;
}

wxString MessageWithoutLink(const wxString& message, const wxString& link)
{
    if (link.empty() || !message.EndsWith(link))
        return message;
    const size_t rest = message.length() - link.length();
    // For "Hi LINK" `rest` is 3 and the character before the link is a space, giving "Hi". In
    // "seeLINK" the link is part of a word, so the message stays whole.
    if (rest > 0 && !wxIsspace(message[rest - 1]))
        return message;
    wxString text = message.Left(rest);
    text.Trim(true);
    return text;
}

wxString ShareAddress(ShareTarget target, const wxString& message, const wxString& link)
{
    const wxString site = wxString(kProductSite) + "/share/";
    switch (target) {
    case ShareTarget::Post:
        return site + "post?u=" + PercentEncode(link);
    case ShareTarget::Compose:
        return site + "compose?text=" + PercentEncode(message);
    case ShareTarget::Messenger:
        // The link has its own parameter here; leaving it in the text as well would show it twice.
        return site + "url?url=" + PercentEncode(link) + "&text=" + PercentEncode(MessageWithoutLink(message, link));
    case ShareTarget::Professional:
        return site + "offsite?url=" + PercentEncode(link);
    case ShareTarget::Community:
        return wxString(kProductSite) + "/community";
    }
    return {};
}

} // namespace help
