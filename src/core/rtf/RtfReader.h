#pragma once
// Reads RTF into the run model. RTF comes from the clipboard and other
// programs, so the reader is bounded: it never recurses, caps group depth and
// word length, and stops at the first fault it cannot read past, keeping the
// text read so far.

#include "core/rtf/RtfModel.h"

#include <string>
#include <string_view>

namespace rtf {

enum class ReadError
{
    None,
    // The document was read to its end; some characters became U+FFFD.
    UnknownCodePage,   // \ansicpg or a font charset names a code page we cannot convert
    BadUnicode,        // \uN out of range, or a lone surrogate
    // All text was read, but past kMaxRuns format changes or kMaxParagraphs
    // paragraph ends the rest went on in one format and as line breaks.
    TooManyRuns,
    // Reading stopped; the result holds what came before the fault.
    NotRtf,            // does not start with "{\rtf"
    Truncated,         // ends inside a group or an escape
    TooDeep,           // groups nested deeper than kMaxDepth
    WordTooLong,       // control word or parameter longer than RTF allows
    BadBinary,         // \binN negative or past the end of the data
};

inline constexpr int kMaxDepth = 512;
// Bounds on what one document keeps of its structure, so that its memory
// follows its text rather than the number of control words.
inline constexpr size_t kMaxRuns = size_t(1) << 17;
inline constexpr size_t kMaxParagraphs = size_t(1) << 18;
// Indents are kept within +-22 inches (twips).
inline constexpr int kMaxIndent = 31680;

struct ReadResult
{
    Document doc;
    ReadError error = ReadError::None;

    // The whole document was read (perhaps with replaced characters).
    bool Complete() const { return error == ReadError::None || error == ReadError::UnknownCodePage
                                   || error == ReadError::BadUnicode || error == ReadError::TooManyRuns; }
};

ReadResult Read(std::string_view rtf);

// RTF text held in a string, as bytes for Read: ASCII as it stands, any other
// character as \uN, so that the reader sees characters, not bytes of some
// code page.
std::string BytesFromText(const wxString& rtf);

// Plain text of an RTF document: paragraphs joined by '\n', hidden text left out.
wxString ToPlainText(std::string_view rtf, ReadError* error = nullptr);

const char* ErrorName(ReadError error);

} // namespace rtf
