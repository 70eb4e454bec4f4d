#pragma once

// What the share prompt decides without a window: its default message and usage line, and the addresses its
// buttons open. Every address is a page of the program's own site; the
// site passes the message on, so no third-party page is opened from here.

#include <wx/string.h>

#include <cstdint>
#include <optional>

namespace help {

// The leading base-10 number of a stored text ("123abc" gives 123); 0 when
// there is none or it does not fit in 64 bits.
int64_t LeadingInt64(const wxString& text);

// The link the message recommends: the home page with the share prompt as
// its source. It carries no usage statistics, as users post it publicly.
wxString ShareLink();

// 12345 gives "12 345".
wxString FormatUsageCount(uint64_t count);

// "You have used Kestrivon %s times since %s" (date "%Y-%m-%d", local) when
// `firstRun` (seconds since 1970) is above 0, else without the date.
wxString UsageLine(uint64_t count, int64_t firstRun);

// "I have used Kestrivon %s times. It has been a real time saver! %s".
wxString DefaultShareMessage(uint64_t count, const wxString& link);

// The four share buttons and the community page, in dialog order.
enum class ShareTarget
{
    Post,         // copies the message, opens the post page with the link
    Compose,      // opens the compose page with the whole message
    Messenger,    // opens the messenger page with the link and the rest
    Professional, // copies the message, opens the colleagues page with the link
    Community,    // the program's community page
};

// Whether the target copies the message first (and opens nothing when the
// copy fails).
bool CopiesFirst(ShareTarget target);

// The message without the link at its end, when it ends with the link and
// the link stands alone or after white space (trailing white space then
// trimmed); otherwise the whole message.
wxString MessageWithoutLink(const wxString& message, const wxString& link);

// The address a target opens for the current message.
wxString ShareAddress(ShareTarget target, const wxString& message, const wxString& link);

} // namespace help
