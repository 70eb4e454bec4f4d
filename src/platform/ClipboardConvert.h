#pragma once

// The translation between X11 selection targets and the clipboard formats of
// Clipboard.h, kept free of X11 and GTK so it can be checked byte by byte.
// Internal to the platform layer (and its tests).

#include "platform/Clipboard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::clipboard::convert {

using Bytes = std::vector<std::uint8_t>;

// --- Text ---------------------------------------------------------------
// UTF-8 (invalid sequences become U+FFFD, trailing NULs dropped) to
// UTF-16LE with one terminating zero unit.
Bytes Utf8ToUtf16Z(std::string_view utf8);
// The same in two steps, for memory the caller provides: its size in bytes,
// then the bytes written into memory of that size.
std::size_t Utf16ZBytesOfUtf8(std::string_view utf8);
void Utf8ToUtf16ZInto(std::string_view utf8, std::uint8_t* out);
// ISO 8859-1 (STRING) to UTF-16LE with one terminating zero unit.
Bytes Latin1ToUtf16Z(std::string_view latin1);
// UTF-16LE up to the first zero unit (or the end) to UTF-8; unpaired
// surrogates become U+FFFD, an odd last byte is ignored.
std::string Utf16ToUtf8(const std::uint8_t* data, std::size_t size);
// Text of a target that may come as UTF-8 or as UTF-16 with a byte-order
// mark (browsers differ); trailing NULs dropped.
std::string DecodeBrowserText(const Bytes& data);
// Bytes up to the first NUL.
std::string_view UpToNul(const Bytes& data);

// --- HTML ----------------------------------------------------------------
// The "HTML Format" block for an HTML document: the offsets header, an
// optional SourceURL line, then the document unchanged. The fragment is
// what lies between <!--StartFragment--> and <!--EndFragment--> when both
// are present, else the body's content, else the whole document.
Bytes BuildHtmlFormat(std::string_view html, std::string_view sourceUrl);
// The document of an "HTML Format" block (StartHTML to EndHTML, checked
// against the block's size); a block without a usable header is taken as
// HTML as it stands, up to its first NUL.
std::string HtmlFromHtmlFormat(const Bytes& block);
// The SourceURL value of the header, empty when there is none.
std::string SourceUrlFromHtmlFormat(const Bytes& block);

// --- Images --------------------------------------------------------------
// A BMP file without its 14-byte file header (CF_DIB), or empty when the
// data is no BMP file.
Bytes DibFromBmpFile(const Bytes& bmp);
// A BMP file made from a CF_DIB/CF_DIBV5 block, or empty when its header is
// not a bitmap header this can place the pixel bits behind.
Bytes BmpFileFromDib(const Bytes& dib);

// --- File lists ----------------------------------------------------------
// Local paths of the file:// URIs of a text/uri-list (comments, other
// schemes and remote hosts are skipped). With `gnomeCopiedFiles` the first
// line ("copy" or "cut") is skipped first.
std::vector<std::string> PathsFromUriList(std::string_view text, bool gnomeCopiedFiles);
// A DROPFILES block (20-byte header, wide names, double zero end); empty
// when there are no paths.
Bytes DropFilesFromPaths(const std::vector<std::string>& paths);
// The names of a DROPFILES block, wide or 8-bit, every access bounds-checked;
// empty for a malformed block.
std::vector<std::string> PathsFromDropFiles(const Bytes& block);
std::string FileUriFromPath(std::string_view path);
// "file:///a b" lines ended by CR LF.
std::string UriListFromPaths(const std::vector<std::string>& paths);
// "copy" then one URI per line.
std::string GnomeCopiedFilesFromPaths(const std::vector<std::string>& paths);

// --- Targets to formats (reading) ---------------------------------------
enum class SourceKind
{
    Raw,              // the target's bytes as they are
    Utf8Text,         // UTF-8 text -> CF_UNICODETEXT
    Latin1Text,       // STRING -> CF_UNICODETEXT
    AnsiText,         // STRING -> CF_TEXT (bytes + NUL)
    Html,             // text/html -> "HTML Format" (+ urlTarget for SourceURL)
    BmpToDib,         // image/bmp -> CF_DIB
    UriListToHDrop,   // text/uri-list -> CF_HDROP
    GnomeFilesToHDrop,// x-special/gnome-copied-files -> CF_HDROP
    Marker,           // a marker that reads as 4 zero bytes
};

struct Source
{
    FormatId id = 0;
    SourceKind kind = SourceKind::Raw;
    std::string target;
    std::string urlTarget;  // Html only: where the SourceURL comes from
};

// The formats an owner offering `targets` (in its order) presents, each id
// once, in the order of the first target that yields it. Targets consumed by
// a translated format (text aliases, raster conversions of the same picture,
// the source URL, the password-manager hint) are not listed again.
// `passwordHintIsSecret`: the owner's x-kde-passwordManagerHint holds
// "secret".
std::vector<Source> MapTargets(const std::vector<std::string>& targets,
                               bool passwordHintIsSecret);

// The format bytes of a source from its target's bytes; false when they do
// not convert (then the format reads as absent).
bool ConvertTargetData(const Source& source, const Bytes& targetData,
                       const Bytes& urlData, Bytes& out);

// The largest target of this kind whose format could still be at most
// `maxFormatBytes` long: a longer target is refused without fetching it.
// Exact for raw targets and text; padding that a conversion drops (NULs
// after a text, comments in a file list) counts with the target.
std::size_t MaxTargetBytes(SourceKind kind, std::size_t maxFormatBytes);

// --- Formats to targets (writing) ---------------------------------------
struct PendingFormat
{
    PendingFormat() = default;
    PendingFormat(FormatId formatId, Bytes bytes) : id(formatId), data(std::move(bytes)) {}

    FormatId id = 0;
    Bytes data;
    // A text's bytes left where they are instead of `data` (a text of many
    // megabytes is not copied): `owner` keeps them, unchanged, alive.
    std::shared_ptr<const void> owner;
    const std::uint8_t* shared = nullptr;
    std::size_t sharedSize = 0;
};

struct Offer
{
    std::string target;
    Bytes data;
    std::string type;  // the encoding the data is in, when not the target itself
    // Set while data and type are still to be made (a lazy offer).
    std::function<void(Offer&)> make;
    // In place of `data`: a text form held once for every target that
    // serves it (a text of many megabytes is not copied per target).
    std::shared_ptr<const std::string> text;

    std::span<const std::uint8_t> Content() const
    {
        if (text)
            return {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()};
        return data;
    }
};

// Makes a lazy offer's data and type; nothing for one made already.
void ResolveOffer(Offer& offer);

// --- Text for older clients ---------------------------------------------
// The text as ISO 8859-1 (STRING) when every character has a Latin-1 code,
// else nothing.
bool Latin1FromUtf8(std::string_view utf8, std::string& latin1);
// The text as COMPOUND_TEXT: Latin-1 runs as they are, everything else in
// UTF-8 extended segments (ESC % G ... ESC % @).
Bytes CompoundTextFromUtf8(std::string_view utf8);

// The targets a write of `formats` offers, each once, in the order of the
// formats, each with its bytes in `data`. Predefined formats without an
// X11 meaning are left out. A text is offered under every text target X11
// clients ask for: UTF8_STRING and text/plain (UTF-8), STRING (Latin-1, '?'
// for characters Latin-1 lacks), TEXT (STRING when the text fits Latin-1,
// else COMPOUND_TEXT) and COMPOUND_TEXT.
std::vector<Offer> OffersForFormats(const std::vector<PendingFormat>& formats);
// The same targets, but the text conversions (several passes over a text
// that may be hundreds of megabytes) are made only when ResolveOffer asks
// for them, i.e. when a client requests such a target. The UTF-8 form of a
// text of kEarlyUtf8Bytes or more is begun at once on a thread of its own,
// so that the first request finds it (or waits only for the rest of it).
inline constexpr std::size_t kEarlyUtf8Bytes = 1 << 20;
std::vector<Offer> LazyOffersForFormats(std::shared_ptr<const std::vector<PendingFormat>> formats);
// Tests only: offers made from now on run `hook` on their conversion thread
// before it begins.
void SetEarlyUtf8HookForTesting(std::function<void()> hook);
// How many of those conversions are still running (any thread may ask).
int EarlyUtf8Running();

inline constexpr std::string_view kPasswordHintTarget = "x-kde-passwordManagerHint";

} // namespace platform::clipboard::convert
