/*
 * Turns the feed's JSON text into a FeedInfo or refuses it whole, and holds the address rule, the
 * version order and the text of the release notes. ParseFeed bounds size and nesting before the
 * JSON library sees the text, then fills a local FeedInfo that reaches the caller only when every
 * check has passed. The helpers that read a value take a null pointer for a missing member, and
 * each decides whether missing is allowed. No state is kept between calls.
 */
#include "core/updates/UpdateFeed.h"

#include "core/util/Version.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace AppUpdate {

namespace {

using Json = nlohmann::json;

// Brackets inside strings do not count; a backslash there hides the next byte.
bool NestingWithinLimit(std::string_view text)
{
    // Only depth is counted: a 16th open bracket passes, a 17th fails. Brackets that do not match
    // are left for the parser to refuse.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxFeedDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

const Json* Member(const Json& object, const char* key)
{
    // The result points into `object` and is valid only as long as that lives. Null means the key
    // is missing, which differs from a JSON null.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A JSON string as text: no NUL, valid UTF-8 (the parser checks escapes).
bool ToText(const Json* value, wxString& out)
{
    if (!value || !value->is_string())
        return false;
    const std::string& bytes = value->get_ref<const std::string&>();
    if (bytes.find('\0') != std::string::npos)
        return false;
    // Handled apart because an empty wxString after the conversion below means that it failed.
    if (bytes.empty()) {
        out.clear();
        return true;
    }
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // Converting back must give the same bytes, so nothing was lost or replaced on the way.
    if (text.empty() || text.utf8_string() != bytes)
        return false;
    out = text;
    return true;
}

bool ParsePackage(const Json* value, wxString& url, std::uint32_t& size, std::string& signature)
{
    if (!value || !value->is_object())
        return false;
    wxString address;
    if (!ToText(Member(*value, "url"), address) || !CheckUrl(address))
        return false;
    const Json* sizeValue = Member(*value, "size");
    if (!sizeValue || !sizeValue->is_number())
        return false;
    const double n = sizeValue->get<double>();
    // Both bounds are allowed and the upper one fits 32 bits, so the cast below is exact. 2048.0
    // passes, 2048.5 does not.
    if (!(n >= kMinPackageSize && n <= kMaxPackageSize) || std::floor(n) != n)
        return false;
    const Json* signatureValue = Member(*value, "signature");
    if (signatureValue && !signatureValue->is_null() && !signatureValue->is_string())
        return false;
    // The outputs are written only after all checks, so a refused package leaves them as they
    // were.
    url = address;
    size = std::uint32_t(n);
    signature = signatureValue && signatureValue->is_string() ? signatureValue->get<std::string>() : std::string();
    return true;
}

// Missing or null means no package; anything else must be a valid one.
bool ParseOptionalPackage(const Json* value, wxString& url, std::uint32_t& size, std::string& signature)
{
    // Cleared first, so a missing package always reads as an empty address and size 0.
    url.clear();
    size = 0;
    signature.clear();
    if (!value || value->is_null())
        return true;
    return ParsePackage(value, url, size, signature);
}

bool GetLocalizedWhatsNew(const Json* value, const std::string& language, wxString& out)
{
    if (!value || !value->is_object())
        return false;
    // English is required even when another language will be chosen, because it is the fallback
    // for the cases below.
    wxString english;
    if (!ToText(Member(*value, "en"), english) || english.empty())
        return false;
    // "pt_BR" is looked up as "pt-BR", then as "pt", and then English is taken.
    std::string tag = language;
    std::replace(tag.begin(), tag.end(), '_', '-');
    const Json* found = Member(*value, tag.c_str());
    if ((!found || found->is_null()) && tag.find('-') != std::string::npos)
        found = Member(*value, tag.substr(0, tag.find('-')).c_str());
    if (!found || found->is_null()) {
        out = english;
        return true;
    }
    // A translation that is present but not valid text refuses the entry; an empty one falls back
    // to English.
    wxString text;
    if (!ToText(found, text))
        return false;
    out = text.empty() ? english : text;
    return true;
}

bool ValidVersionText(const Json* value, wxString& out)
{
    // The parts serve only as a test; the caller gets the text as the feed wrote it.
    std::array<std::uint32_t, 4> parts;
    wxString text;
    if (!ToText(value, text) || !ParseVersion(text, parts))
        return false;
    out = text;
    return true;
}

bool IsUnreserved(wxUniChar c)
{
    // Control characters, space, DEL, backslash and double quote fail. Everything else passes
    // here, '#' and '@' included, which CheckUrl tests itself.
    const wxUniChar::value_type v = c.GetValue();
    return v > 0x20 && v != 0x7f && v != '\\' && v != '"';
}

} // namespace

bool ParseFeed(std::string_view body, const std::string& language, FeedInfo& out, bool x64)
{
    // The nesting scan must come before the parse, so that deeply nested text never reaches the
    // parser.
    if (body.empty() || body.size() > kMaxFeedBytes || !NestingWithinLimit(body))
        return false;
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    // The parser takes trailing JSON whitespace (space, tab, CR, LF) and
    // refuses anything else after the value.
    const Json doc = Json::parse(body.begin(), body.end(), nullptr, false);
    // Parsing without exceptions reports bad JSON as a discarded value. A body that held only the
    // byte order mark is empty by now and ends here too.
    if (doc.is_discarded() || !doc.is_object())
        return false;

    FeedInfo feed;
    if (!ValidVersionText(Member(doc, "version"), feed.version))
        return false;
    if (!ParsePackage(Member(doc, "installer"), feed.installerUrl, feed.installerSize, feed.installerSignature))
        return false;
    if (!ParseOptionalPackage(Member(doc, "portable"), feed.portableUrl, feed.portableSize,
                              feed.portableSignature))
        return false;

    // Evaluation stops at the first failure, so a good installer followed by a bad portable
    // package leaves some x64 fields filled. That is why the branch below clears all of them.
    const Json* x64Section = Member(doc, "x64");
    bool x64Valid = x64Section && x64Section->is_object() &&
                    ParsePackage(Member(*x64Section, "installer"), feed.x64InstallerUrl, feed.x64InstallerSize,
                                 feed.x64InstallerSignature) &&
                    ParseOptionalPackage(Member(*x64Section, "portable"), feed.x64PortableUrl, feed.x64PortableSize,
                                         feed.x64PortableSignature);
    if (!x64Valid) {
        feed.x64InstallerUrl.clear();
        feed.x64PortableUrl.clear();
        feed.x64InstallerSize = feed.x64PortableSize = 0;
        feed.x64InstallerSignature.clear();
        feed.x64PortableSignature.clear();
        // A broken or missing section matters only to an x64 caller; others go on with the plain
        // packages.
        if (x64)
            return false;
    } else if (x64) {
        // An x64 caller finds its packages in the plain fields. Without an x64 portable package,
        // portableUrl becomes empty rather than keeping the plain one.
        feed.installerUrl = feed.x64InstallerUrl;
        feed.installerSize = feed.x64InstallerSize;
        feed.portableUrl = feed.x64PortableUrl;
        feed.portableSize = feed.x64PortableSize;
        feed.installerSignature = feed.x64InstallerSignature;
        feed.portableSignature = feed.x64PortableSignature;
    }

    const Json* releases = Member(doc, "releases");
    if (!releases || !releases->is_array() || releases->empty() || releases->size() > 100)
        return false;
    bool currentListed = false;
    for (const Json& entry : *releases) {
        if (!entry.is_object())
            return false;
        ReleaseNote note;
        // No note may be newer than the version the feed announces.
        if (!ValidVersionText(Member(entry, "version"), note.version) || IsNewerVersion(note.version, feed.version))
            return false;
        if (!GetLocalizedWhatsNew(Member(entry, "whats_new"), language, note.whatsNew))
            return false;
        // Duplicates are found by value, not by text: "5.7" and "5.70" count as the same release.
        for (const ReleaseNote& earlier : feed.releases)
            if (IsSameVersion(earlier.version, note.version))
                return false;
        currentListed = currentListed || IsSameVersion(note.version, feed.version);
        feed.releases.push_back(std::move(note));
    }
    // The announced version must have a note of its own.
    if (!currentListed)
        return false;
    // The feed may list its releases in any order; FormatReleaseNotes relies on newest first.
    std::stable_sort(feed.releases.begin(), feed.releases.end(),
                     [](const ReleaseNote& a, const ReleaseNote& b) { return IsNewerVersion(a.version, b.version); });
    out = std::move(feed);
    return true;
}

bool CheckUrl(const wxString& address)
{
    if (address.empty() || address.length() > 2048)
        return false;
    for (wxUniChar c : address)
        if (!IsUnreserved(c))
            return false;
    if (address.Find('#') != wxNOT_FOUND)
        return false;
    const wxString scheme = "https://";
    if (!address.Lower().StartsWith(scheme))
        return false;
    const wxString rest = address.Mid(scheme.length());
    // Without '/' or '?' the search gives npos, which min turns into the whole length. For
    // "host:443/a?b" the authority is "host:443".
    const size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.length());
    const wxString authority = rest.Left(authorityEnd);
    // In "host@other" the real host is the part after '@', so such an authority is refused. An '@'
    // later in the path is allowed.
    if (authority.Find('@') != wxNOT_FOUND)
        return false;
    wxString host = authority;
    const int colon = authority.Find(':');
    if (colon != wxNOT_FOUND) {
        // A colon with nothing after it fails as well, since the port must be written as 443.
        if (authority.Mid(size_t(colon) + 1) != "443")
            return false;
        host = authority.Left(size_t(colon));
    }
    const wxString own(kWebHost);
    // The whole host is compared, ignoring case, so a longer name that merely begins or ends with
    // it fails.
    return host.IsSameAs(own, false) || host.IsSameAs("www." + own, false);
}

bool ParseVersion(const wxString& text, std::array<std::uint32_t, 4>& out)
{
    if (text.empty() || text.length() > 48)
        return false;
    std::array<std::uint32_t, 4> parts{};
    std::size_t count = 0;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    // Runs one step past the end, where a made-up '.' closes the last part. "5.75" gives 5, 75, 0,
    // 0.
    for (std::size_t i = 0; i <= text.length(); ++i) {
        const wxUniChar c = i < text.length() ? text[i] : wxUniChar('.');
        if (c == '.') {
            // No digits before a dot catches "5..7", ".5" and "5."; a full array catches a fifth
            // part.
            if (digits == 0 || count == parts.size())
                return false;
            parts[count++] = std::uint32_t(value);
            value = 0;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + std::uint64_t(c.GetValue() - '0');
            ++digits;
            // Tested after each digit, so `value` never passes 9999999 and cannot overflow, even
            // with many digits.
            if (value > 999999)
                return false;
        } else {
            return false;
        }
    }
    out = parts;
    return true;
}

wxString GetMinorDigits(const wxString& version)
{
    const int first = version.Find('.');
    if (first == wxNOT_FOUND)
        return {};
    // Kept as text because leading zeros count in a fraction: "5.05" gives "05" and "5.70.2" gives
    // "7". "5.0" gives an empty text, just like "5".
    wxString minor = version.Mid(size_t(first) + 1).BeforeFirst('.');
    while (minor.EndsWith("0"))
        minor.RemoveLast();
    return minor;
}

bool IsNewerVersion(const wxString& a, const wxString& b)
{
    std::array<std::uint32_t, 4> va, vb;
    if (!ParseVersion(a, va) || !ParseVersion(b, vb))
        return false;
    if (va[0] != vb[0])
        return va[0] > vb[0];
    const wxString ma = GetMinorDigits(a);
    const wxString mb = GetMinorDigits(b);
    // 5.8 against 5.75 is settled at the first digit, 8 over 7. In 5.75 against 5.7 the digits
    // agree as far as they go and the longer one wins, its extra digits not being all zeros.
    if (ma != mb) {
        const std::size_t common = std::min(ma.length(), mb.length());
        for (std::size_t i = 0; i < common; ++i)
            if (ma[i] != mb[i])
                return ma[i] > mb[i];
        return ma.length() > mb.length();
    }
    // From the third part on, parts compare as whole numbers: 5.7.10 is newer than 5.7.9.
    if (va[2] != vb[2])
        return va[2] > vb[2];
    return va[3] > vb[3];
}

bool IsSameVersion(const wxString& a, const wxString& b)
{
    // Meant for texts that passed ParseVersion: an invalid one is never newer, so it would compare
    // as the same as anything.
    return !IsNewerVersion(a, b) && !IsNewerVersion(b, a);
}

wxString GetCurrentVersion()
{
    // FromCDouble writes '.' whatever the locale; with a decimal comma ParseVersion would refuse
    // the text.
    return wxString::FromCDouble(kVersionNumber);
}

wxString FormatReleaseNotes(const FeedInfo& feed, const wxString& current)
{
    wxString notes;
    for (const ReleaseNote& release : feed.releases) {
        // Stays empty when no release is newer than `current`.
        if (!IsNewerVersion(release.version, current))
            continue;
        if (!notes.empty())
            notes += "\n\n";
        notes += "Kestrivon " + release.version + "\n\n" + release.whatsNew;
    }
    return notes;
}

wxString FeedUrl(const wxString& updateLink)
{
    // The '?' is part of the fixed text: a link ending in "?a=1" adds "a=1", and one without a
    // query leaves the address ending in '?'.
    wxString url = wxString("https://") + kWebHost + "/download/kestrivon-update.json?";
    const int query = updateLink.Find('?');
    if (query != wxNOT_FOUND)
        url += updateLink.Mid(size_t(query) + 1);
    return url;
}

} // namespace AppUpdate
