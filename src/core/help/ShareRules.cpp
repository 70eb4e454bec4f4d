#include "core/help/ShareRules.h"

#include "core/shell/ShellHelpers.h"
#include "core/shell/StartStatistics.h"

#include <wx/datetime.h>
#include <wx/intl.h>

#include <climits>

namespace help {

wxString UrlEncode(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (!text.empty() && utf8.length() == 0)
        return {};
    static const char hex[] = "0123456789ABCDEF";
    wxString out;
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += wxUniChar(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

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
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = unsigned(text[i].GetValue() - '0');
        if (value > (limit - digit) / 10)
            return 0; // out of range
        value = value * 10 + digit;
    }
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
        return site + "post?u=" + UrlEncode(link);
    case ShareTarget::Compose:
        return site + "compose?text=" + UrlEncode(message);
    case ShareTarget::Messenger:
        return site + "url?url=" + UrlEncode(link) + "&text=" + UrlEncode(MessageWithoutLink(message, link));
    case ShareTarget::Professional:
        return site + "offsite?url=" + UrlEncode(link);
    case ShareTarget::Community:
        return wxString(kProductSite) + "/community";
    }
    return {};
}

} // namespace help
