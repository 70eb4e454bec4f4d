#pragma once

// Long lines of a settings file, set aside while the toolkit reads and
// writes the file. The toolkit holds each line several times as wide text
// and copies it at every save, so one line of megabytes (a value pasted by
// hand, a comment an editor joined) would cost seconds at every start and
// every change. A long line's value, or its comment text, is replaced by a
// short token the toolkit keeps as it is, and the token is replaced by the
// line's own bytes again when the file is written.

#include <wx/string.h>

#include <string>
#include <vector>

struct SetAsideLines
{
    std::string token;               // every token starts with it; found nowhere in the text
    std::vector<std::string> values; // the bytes each token stands for
};

// Lines longer than this are set aside when a settings file is read.
constexpr size_t kLongConfigLine = 64 * 1024;

// `text` with the value of every entry line, and the text of every comment
// line, longer than `longerThan` bytes replaced by a token; `aside` gets
// the bytes taken. Group headers and other lines stay as they are.
std::string SetLongLinesAside(const std::string& text, size_t longerThan, SetAsideLines& aside);

// `text` with every token of `aside` replaced by the bytes it stands for.
std::string PutLongLinesBack(const std::string& text, const SetAsideLines& aside);

// Which of the values of `aside` the stored value `value` stands for; -1
// when it is no token.
long SetAsideIndex(const wxString& value, const SetAsideLines& aside);
