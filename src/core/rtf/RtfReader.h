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
    // Reading stopped; the result holds what came before the fault.
    NotRtf,            // does not start with "{\rtf"
    Truncated,         // ends inside a group or an escape
    TooDeep,           // groups nested deeper than kMaxDepth
    WordTooLong,       // control word or parameter longer than RTF allows
    BadBinary,         // \binN negative or past the end of the data
};

inline constexpr int kMaxDepth = 512;

struct ReadResult
{
    Document doc;
    ReadError error = ReadError::None;

    // The whole document was read (perhaps with replaced characters).
    bool Complete() const { return error == ReadError::None || error == ReadError::UnknownCodePage
                                   || error == ReadError::BadUnicode; }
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
