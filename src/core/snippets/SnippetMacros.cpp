/*
 * Finds macros of the form "{{name parameters}}" in a text and replaces them with their values.
 * ExpandMacros makes a few passes, each going through the macro kinds in a fixed order: FindMacro
 * locates the macros of one kind, a function for that kind computes the values, and ReplaceAll
 * puts them in together. Inserted values are searched again by later kinds and passes, which is
 * why counts, passes and output length are bounded. FormatExTime switches the locale of the whole
 * process for a moment, so it must not overlap with other threads' locale-dependent work.
 */
#include "core/snippets/SnippetMacros.h"

#include <wx/utils.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <string>

namespace {

struct MacroName
{
    // Must be lower case: OpeningAt folds only the text, and CountOpenings passes these names to
    // it unchanged.
    const char* name;
    int limit; // replacements per pass, 0 = no limit
};

// The order within a pass: remarks go before anything is evaluated.
constexpr MacroName kNames[] = {
    {"remark", 0}, {"cliptext", 101}, {"envvar", 101}, {"random", 0}, {"extime", 201}, {"date", 201}, {"time", 201},
};
// Later passes serve macros that arrive inside values. A "{{date}}" in an environment variable is
// expanded in the same pass, since date comes after envvar; a "{{random}}" likewise, but an
// "{{envvar ...}}" in it waits for the next pass.
constexpr int kPasses = 3;
// Counted in wide characters of the result, without the terminator.
constexpr size_t kExTimeLimit = 4096;

bool IsMacroSpace(wxUniChar c)
{
    return wxIsspace(c);
}

// Whether "{{" + name starts at i; `lowerName` is ASCII lower case. The
// character after the name must be white space or "}}" before `limit`, or
// (with atLimitCounts) the limit itself. Returns the index after the name.
bool OpeningAt(const wxString& text, size_t i, size_t limit, const char* lowerName, bool atLimitCounts, size_t& after)
{
    if (i + 2 > limit || text[i] != '{' || text[i + 1] != '{')
        return false;
    // In "{{DATE}}" the name ends at index 6, where "}}" follows, so it matches; "{{dated}}" fails
    // because a "d" stands there.
    size_t j = i + 2;
    for (const char* p = lowerName; *p; ++p, ++j) {
        if (j >= limit || wxTolower(text[j]) != static_cast<wxUniChar>(*p))
            return false;
    }
    after = j;
    if (j == limit)
        return atLimitCounts;
    if (IsMacroSpace(text[j]))
        return true;
    // A single "}" does not end a name; both must lie before the limit.
    return j + 1 < limit && text[j] == '}' && text[j + 1] == '}';
}

// Counts openings of any name that start in [from, limit), with `limit` as
// the end of the text. Returns where the scan ended.
size_t CountOpenings(const wxString& text, size_t from, size_t limit, size_t& count)
{
    size_t i = from;
    while (i + 1 < limit) {
        size_t after = 0;
        bool matched = false;
        if (text[i] == '{' && text[i + 1] == '{') {
            // The limit counts as an end of the name here because FindMacro passes the position of
            // a "}}" as the limit: in "{{date}}" the name runs right up to it.
            for (const MacroName& n : kNames) {
                if (OpeningAt(text, i, limit, n.name, true, after)) {
                    matched = true;
                    break;
                }
            }
        }
        if (matched) {
            ++count;
            i = after;
        } else {
            ++i;
        }
    }
    return limit;
}

wxString LowerAscii(const wxString& name)
{
    return name.Lower();
}

// atoi-like: leading white space and a sign, digits up to the first other
// character, 0 without digits, clamped to 32 bits.
int ParseLeadingInt(const wxString& text)
{
    // " -12ab" gives -12, and "abc" gives 0.
    size_t i = 0;
    while (i < text.length() && IsMacroSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    while (i < text.length() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        // Capping at each digit also keeps the multiplication within 64 bits for a digit string of
        // any length; the cap lies outside the int range with either sign.
        if (value > (std::int64_t{1} << 32))
            value = std::int64_t{1} << 32; // keeps the clamp below exact
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// strftime conversions the C library knows; anything else would be copied
// through unchanged, which is not a format.
bool IsValidTimeFormat(const wxString& format)
{
    static const wxString kConversions = "aAbBcCdDeFgGhHIjklmMnpPrRsStTuUVwWxXyYzZ%";
    for (size_t i = 0; i < format.length(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        // The parts are skipped in their fixed order: flags, width, E or O, then the conversion.
        // "%_3d" passes, "%q" fails, and in "%%d" the second "%" is the conversion, so the "d" is
        // plain text.
        while (i < format.length() && wxString("_-0^#").Find(format[i]) != wxNOT_FOUND)
            ++i;
        while (i < format.length() && format[i] >= '0' && format[i] <= '9')
            ++i;
        if (i < format.length() && (format[i] == 'E' || format[i] == 'O'))
            ++i;
        if (i >= format.length() || kConversions.Find(format[i]) == wxNOT_FOUND)
            return false;
    }
    return true;
}

// A CLIPTEXT macro in an inserted text would expand again (and again): each
// whole macro, parameters and "}}" included, is taken out. An opening with
// no end of its own is not a macro and stays.
wxString StripClipTextMacros(const wxString& text)
{
    // Kept text is copied in stretches between macros. In "a{{cliptext 1}}b" the macro spans 1 to
    // 15, so "a" is appended, copying resumes at 15, and the result is "ab".
    wxString out;
    size_t copied = 0;
    const size_t n = text.length();
    size_t after = 0;
    for (size_t i = text.find("{{"); i != wxString::npos; i = text.find("{{", i + 1)) {
        if (!OpeningAt(text, i, n, "cliptext", false, after))
            continue;
        const FoundMacro macro = FindMacro(text, "cliptext", i);
        if (!macro.found) {
            // With no "}}" left at all, no later opening can end either.
            if (text.find("}}", after) == wxString::npos)
                break;
            continue;
        }
        if (copied == 0)
            out.reserve(n);
        out.append(text, copied, macro.start - copied);
        copied = macro.end;
        // The loop searches from i + 1, which is then the first character after the macro.
        i = macro.end - 1;
    }
    // A macro's end is never 0, so 0 means that none was taken out.
    if (copied == 0)
        return text;
    out.append(text, copied, wxString::npos);
    return out;
}

} // namespace

MacroEnvironment MacroEnvironment::Process()
{
    MacroEnvironment env;
    // Gives 0 to 32767, the range that ExpandRandomMacro divides into steps.
    env.random = [] { return std::rand() % 32768; };
    env.environment = [](const wxString& name) {
        wxString value;
        return wxGetEnv(name, &value) ? value : wxString();
    };
    return env;
}

// Empty text is blank too, so a macro without parameters and one with only spaces both take the
// defaults.
bool IsBlankText(const wxString& text)
{
    for (wxUniChar c : text)
        if (!IsMacroSpace(c))
            return false;
    return true;
}

// Openings count whether or not they are closed: "{{date" counts as one, though FindMacro would
// not find it.
size_t CountMacroOpenings(const wxString& text)
{
    size_t count = 0;
    CountOpenings(text, 0, text.length(), count);
    return count;
}

// Pairs openings with "}}" to find the right end. In "{{cliptext {{date}} }}" the "}}" at 17 makes
// one closing against one nested opening; the one at 20 makes two against one, so the macro ends
// at 22 with "{{date}} " as parameters. Only known names count as nested: in "{{date {{foo}} }}"
// the macro ends at the first "}}".
FoundMacro FindMacro(const wxString& text, const wxString& name, size_t from)
{
    FoundMacro result;
    const std::string lower = LowerAscii(name).utf8_string();
    const size_t n = text.length();
    size_t start = wxString::npos, p = 0;
    for (size_t i = text.find("{{", from); i != wxString::npos; i = text.find("{{", i + 1)) {
        if (OpeningAt(text, i, n, lower.c_str(), false, p)) {
            start = i;
            break;
        }
    }
    if (start == wxString::npos)
        return result;

    // The nested openings seen so far in the parameters must each have had
    // their own "}}" before one is left for this macro.
    size_t openings = 0, closings = 0;
    // Skips the white space after the name. With no parameters this lies beyond the first "}}",
    // and nothing is counted.
    size_t scanned = p + 1;
    for (size_t c = text.find("}}", p); c != wxString::npos; c = text.find("}}", c + 2)) {
        ++closings;
        // Each stretch is scanned once, from the last "}}" to this one, so the work does not grow
        // with the number of closings.
        if (c > scanned)
            scanned = CountOpenings(text, scanned, c, openings);
        if (openings < closings) {
            result.found = true;
            result.start = start;
            result.end = c + 2;
            result.parameters = c == p ? wxString() : text.Mid(p + 1, c - p - 1);
            return result;
        }
    }
    return result;
}

wxString FormatExTime(const wxString& format, const wxString& locale, std::time_t time)
{
    wxString f = IsBlankText(format) ? wxString("%c") : format;
    // Trailing percent signs all go, so "%Y%%" becomes "%Y"; a format of nothing else becomes
    // empty and ends as invalid.
    while (f.EndsWith("%"))
        f.RemoveLast();
    if (!IsValidTimeFormat(f))
        return kInvalidExTime;

    std::string saved;
    bool switched = false;
    if (!locale.empty()) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        // Copied because the next setlocale call may overwrite the string it returned.
        saved = current ? current : "C";
        // An unknown name leaves the locale as it was.
        switched = std::setlocale(LC_ALL, locale.utf8_string().c_str()) != nullptr;
    }
    std::tm parts{};
    localtime_r(&time, &parts);
    std::wstring buffer(kExTimeLimit + 1, L'\0');
    // A result of 0 means either that the text did not fit or that it is empty, as "%p" is in some
    // locales; both are reported as invalid.
    const size_t written = f.empty() ? 0 : std::wcsftime(buffer.data(), buffer.size(), f.wc_str(), &parts);
    if (switched)
        std::setlocale(LC_ALL, saved.c_str());
    if (written == 0 || written > kExTimeLimit)
        return kInvalidExTime;
    return wxString(buffer.data(), written);
}

wxString ExpandRandomMacro(const wxString& parameters, const std::function<int()>& random)
{
    int min = 1, max = 99;
    if (!IsBlankText(parameters)) {
        const int comma = parameters.Find(',');
        if (comma == wxNOT_FOUND) {
            // A lone number is the maximum, with 1 as the minimum, so "0" ends in the error text.
            max = ParseLeadingInt(parameters);
        } else {
            min = ParseLeadingInt(parameters.Left(comma));
            max = ParseLeadingInt(parameters.Mid(comma + 1));
        }
    }
    if (max < min)
        return kRandomError;
    const std::int64_t r = random ? (random() & 0x7FFF) : 0;
    const std::int64_t size = std::int64_t{max} - min + 1;
    // For "1,6" the size is 6 and the step 32767 / 6 + 1 = 5462, so r / 5462 runs from 0 to 5 and
    // the value from 1 to 6. For ranges wider than 32768 the step is 1 and only the first 32768
    // values come up.
    const std::int64_t value = min + r / (32767 / size + 1);
    return wxString::Format("%i", static_cast<int>(value));
}

wxString ExpandClipTextMacro(const wxString& parameters, const MacroEnvironment& env)
{
    const wxString p = wxString(parameters).Trim(true).Trim(false);
    wxString value;
    // Nothing means the current clipboard, "=12" the clip with id 12, "3" a clip by age. Zero or
    // text without a number asks no one and gives an empty value.
    if (p.empty()) {
        if (env.clipboardText)
            value = env.clipboardText();
    } else if (p.StartsWith("=")) {
        const int id = ParseLeadingInt(p.Mid(1));
        if (id != 0 && env.clipTextById)
            value = env.clipTextById(id);
    } else {
        const int n = ParseLeadingInt(p);
        if (n != 0 && env.clipTextByAge)
            value = env.clipTextByAge(n);
    }
    return StripClipTextMacros(value);
}

void MacroText::ReplaceAll(const std::vector<MacroReplacement>& replacements)
{
    // Back to front, so that a replacement does not shift the positions still to come; the list
    // must be ascending and without overlaps.
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
        Replace(it->from, it->to, it->value);
}

void StringMacroText::ReplaceAll(const std::vector<MacroReplacement>& replacements)
{
    if (replacements.empty())
        return;
    // The final length is worked out first so the new text is built in one allocation; positions
    // refer to the old text throughout.
    size_t length = m_text.length();
    for (const MacroReplacement& r : replacements)
        length = length - (r.to - r.from) + r.value.length();
    wxString out;
    out.reserve(length);
    size_t at = 0;
    for (const MacroReplacement& r : replacements) {
        out.append(m_text, at, r.from - at);
        out.append(r.value);
        at = r.to;
    }
    out.append(m_text, at, wxString::npos);
    m_text = std::move(out);
}

MacroResult ExpandMacros(MacroText& target, const MacroEnvironment& env)
{
    // Taken once, so all dates and times of one expansion agree. The clock is used without a test
    // and must be set, unlike the callbacks.
    const std::time_t now = std::time_t(env.clock->WallSeconds());
    // The clipboard is read once: every CLIPTEXT of one expansion shows the
    // same text.
    bool clipboardRead = false;
    wxString clipboard;
    MacroEnvironment local = env;
    if (env.clipboardText) {
        local.clipboardText = [&]() {
            if (!clipboardRead) {
                clipboard = env.clipboardText();
                clipboardRead = true;
            }
            return clipboard;
        };
    }
    for (int pass = 0; pass < kPasses; ++pass) {
        bool changed = false;
        for (const MacroName& macro : kNames) {
            const std::string name = macro.name;
            std::vector<MacroReplacement> replacements;
            bool tooLarge = false;
            {
                // The text and the found positions stay valid only while the target is unchanged,
                // so all replacements of a kind are gathered before any is applied.
                const wxString& text = target.GetText();
                // Cheap test first: most texts hold no macro at all.
                if (text.find("{{") == wxString::npos)
                    return MacroResult::Expanded;
                size_t length = text.length();
                size_t from = 0;
                for (int done = 0; macro.limit == 0 || done < macro.limit; ++done) {
                    FoundMacro found = FindMacro(text, macro.name, from);
                    if (!found.found)
                        break;
                    // A remark has no branch below: its value stays empty and it vanishes, along
                    // with any macros inside it, which are never evaluated.
                    wxString value;
                    if (name == "cliptext")
                        value = ExpandClipTextMacro(found.parameters, local);
                    else if (name == "envvar")
                        value = env.environment ? env.environment(found.parameters.Trim(true).Trim(false))
                                                : wxString();
                    else if (name == "random")
                        value = ExpandRandomMacro(found.parameters, env.random);
                    else if (name == "extime")
                        value = FormatExTime(found.parameters, env.locale, now);
                    else if (name == "date")
                        value = FormatExTime("%x", env.locale, now);
                    else if (name == "time")
                        value = FormatExTime("%X", env.locale, now);
                    // The length the text would have with this value in place; checking before the
                    // value is kept stops growth at the limit.
                    const size_t next = length - (found.end - found.start) + value.length();
                    if (next > kMacroOutputLimit) {
                        tooLarge = true;
                        break;
                    }
                    length = next;
                    replacements.push_back({found.start, found.end, std::move(value)});
                    // An inserted value is not searched again for the same kind until the next
                    // pass.
                    from = found.end;
                }
            }
            if (!replacements.empty()) {
                // Also done when the limit was hit, so after TooLarge the target holds a partly
                // expanded text that callers must not use.
                target.ReplaceAll(replacements);
                changed = true;
            }
            if (tooLarge)
                return MacroResult::TooLarge;
        }
        // A pass that replaced nothing leaves nothing for the next one.
        if (!changed)
            break;
    }
    return MacroResult::Expanded;
}
