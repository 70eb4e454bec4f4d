#pragma once

// Snippet macros: "{{NAME}}" or "{{NAME parameters}}" with the names REMARK,
// ENVVAR, RANDOM, EXTIME, DATE, TIME and CLIPTEXT (any case), expanded in
// place in an editor's text so that rich text keeps its formatting. The
// clock, the random numbers, the clipboard, the history and the environment
// come in through MacroEnvironment, so the rules run without a window.

#include "core/util/Clock.h"

#include <wx/string.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <vector>

struct MacroReplacement
{
    size_t from;
    size_t to;
    wxString value;
};

// The text being expanded: an edit control or a plain string.
class MacroText
{
public:
    virtual ~MacroText() = default;
    // Valid until the next change.
    virtual const wxString& GetText() = 0;
    // Replaces [from, to) by `value`.
    virtual void Replace(size_t from, size_t to, const wxString& value) = 0;
    // Replaces ranges given in ascending order, not overlapping, by
    // positions in the text as it is now. This one goes back to front
    // through Replace; texts that can rebuild themselves in one sweep do.
    virtual void ReplaceAll(const std::vector<MacroReplacement>& replacements);
};

class StringMacroText : public MacroText
{
public:
    explicit StringMacroText(wxString text) : m_text(std::move(text)) {}
    const wxString& GetText() override { return m_text; }
    void Replace(size_t from, size_t to, const wxString& value) override { m_text.replace(from, to - from, value); }
    void ReplaceAll(const std::vector<MacroReplacement>& replacements) override;
    const wxString& Text() const { return m_text; }

private:
    wxString m_text;
};

struct MacroEnvironment
{
    // Read once per expansion; every DATE, TIME and EXTIME shows that instant.
    const Clock* clock = &SystemClock();
    // 0 to 32767.
    std::function<int()> random;
    // The clipboard's Unicode text.
    std::function<wxString()> clipboardText;
    // The text of a history clip by id, and of the n-th newest (1 = newest);
    // empty when there is none.
    std::function<wxString(int)> clipTextById;
    std::function<wxString(int)> clipTextByAge;
    std::function<wxString(const wxString&)> environment;
    // C runtime locale name for DATE, TIME and EXTIME; empty keeps the current.
    wxString locale;

    // The process's clock, C runtime generator and environment; no
    // clipboard and no history.
    static MacroEnvironment Process();
};

enum class MacroResult
{
    Expanded,
    // The text would have grown beyond kMacroOutputLimit: expansion stopped
    // there and the rest stays unexpanded.
    TooLarge,
};

inline constexpr size_t kMacroOutputLimit = 16 * 1024 * 1024;
inline constexpr const char* kInvalidExTime = " <Invalid EXTTIME format> ";
inline constexpr const char* kRandomError = "ERROR_RANDOM_PARAMETERS";

// Each name is expanded in one sweep over the text, so the work grows with
// the text and the values, whatever the number of macros.
MacroResult ExpandMacros(MacroText& text, const MacroEnvironment& env);

struct FoundMacro
{
    bool found = false;
    size_t start = 0; // the first '{'
    size_t end = 0;   // just after the closing "}}"
    wxString parameters;
};

// The first macro of `name` at or after `from`; nested openings inside the
// parameters need their own "}}".
FoundMacro FindMacro(const wxString& text, const wxString& name, size_t from = 0);
size_t CountMacroOpenings(const wxString& text);
// strftime codes; an unknown code, an empty result or one over 4096
// characters gives kInvalidExTime.
wxString FormatExTime(const wxString& format, const wxString& locale, std::time_t time);
wxString ExpandRandomMacro(const wxString& parameters, const std::function<int()>& random);
wxString ExpandClipTextMacro(const wxString& parameters, const MacroEnvironment& env);
bool IsBlankText(const wxString& text);
