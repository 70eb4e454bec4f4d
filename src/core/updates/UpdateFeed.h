#pragma once

// The update feed: a small, strictly checked JSON document naming the newest
// release, its packages and recent release notes; the address rule every feed
// and package address passes; version texts and their order. Pure text work.

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace AppUpdate {

// The product's web host; the address rule also accepts "www." before it.
inline constexpr const char* kWebHost = "example.org";
inline constexpr std::size_t kMaxFeedBytes = 65536;
inline constexpr int kMaxFeedDepth = 16;
inline constexpr std::uint32_t kMinPackageSize = 1024;
inline constexpr std::uint32_t kMaxPackageSize = 104857600;

struct ReleaseNote
{
    wxString version;  // as the feed wrote it
    wxString whatsNew; // already chosen for the interface language
};

struct FeedInfo
{
    wxString version;
    wxString installerUrl;
    wxString portableUrl; // empty when the feed has no portable package
    std::uint32_t installerSize = 0;
    std::uint32_t portableSize = 0;
    wxString x64InstallerUrl;
    wxString x64PortableUrl;
    std::uint32_t x64InstallerSize = 0;
    std::uint32_t x64PortableSize = 0;
    // Base64 Ed25519 signatures of the packages ("signature" beside "url"
    // and "size"); empty when the feed gives none, and such a package is
    // never accepted.
    std::string installerSignature;
    std::string portableSignature;
    std::string x64InstallerSignature;
    std::string x64PortableSignature;
    std::vector<ReleaseNote> releases; // newest first
};

// On success every field of `out` is assigned; on failure `out` is untouched.
// `language` is the interface language's canonical name ("pt_BR", or "en").
bool ParseFeed(std::string_view body, const std::string& language, FeedInfo& out, bool x64);

// The address rule: https on port 443 at the product's host, no user or
// password, no fragment, no blanks, quotes, backslashes or control characters.
bool CheckUrl(const wxString& address);

// 1 to 48 characters of digits and single dots, at most 4 parts of at most
// 999999 each; missing parts are 0.
bool ParseVersion(const wxString& text, std::array<std::uint32_t, 4>& out);
// a is newer than b; false when either is invalid. The second part compares
// as a decimal fraction: 5.8 is newer than 5.75, 5.70 equals 5.7.
bool IsNewerVersion(const wxString& a, const wxString& b);
bool IsSameVersion(const wxString& a, const wxString& b);
wxString GetMinorDigits(const wxString& version);
// The program's own version for every comparison.
wxString GetCurrentVersion();

// One entry per release newer than `current`, newest first.
wxString FormatReleaseNotes(const FeedInfo& feed, const wxString& current);

// The feed's address: the fixed path on the product's host plus the query of
// the program's update link (everything after its first "?").
wxString FeedUrl(const wxString& updateLink);

} // namespace AppUpdate
