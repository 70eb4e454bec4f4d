/*
 * Turns a clip's text or title, or a selection of rows, into what a command acts on: a web
 * address, a file path, a text to show or a list of swaps. These functions work from their
 * arguments alone, and refuse input by returning an empty string, an empty list or the path
 * unchanged. BrowserTarget passes both of its possible results through IsWebAddress, and
 * ProposedSaveName builds on ProposedFileName. SwapClipsInOrder alone reaches the store: it runs
 * pairs of clip ids in the order given, and that order matters because neighbouring swaps share a
 * row.
 */
#include "core/history/ClipCommands.h"

#include "core/history/MyDataProvider.h"
#include "core/util/PercentEncoding.h"

#include <wx/arrstr.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/uri.h>

#include <sqlite3.h>

#include <algorithm>

namespace clipcmd {

namespace {

bool HasBlankOrControl(const wxString& text)
{
    // The space and everything below it, DEL, the C1 range 0x80 to 0x9f and the Unicode line and
    // paragraph separators count here.
    for (wxUniChar c : text)
        if (c <= ' ' || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return true;
    return false;
}

// The words of a text split at blanks; a backslash before a blank keeps the
// blank in the word (and is dropped).
std::vector<wxString> Words(const wxString& text)
{
    std::vector<wxString> words;
    wxString word;
    for (size_t i = 0; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c == '\\' && i + 1 < text.length() && text[i + 1] == ' ') {
            word += ' ';
            ++i;
            continue;
        }
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            continue;
        }
        word += c;
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

} // namespace

bool IsWebAddress(const wxString& url)
{
    if (url.empty() || HasBlankOrControl(url))
        return false;
    const size_t colon = url.find(':');
    if (colon == wxString::npos)
        return false;
    const wxString scheme = url.Left(colon).Lower();
    if (scheme != "http" && scheme != "https" && scheme != "ftp")
        return false;
    // An authority with a host must follow: "http:foo" opens nothing useful
    // and lets a handler guess.
    if (!url.Mid(colon + 1).StartsWith("//"))
        return false;
    const wxURI uri(url);
    return uri.HasServer() && !uri.GetServer().empty();
}

wxString BrowserTarget(const wxString& description, const wxString& searchString)
{
    wxString text = description;
    text.Trim(true).Trim(false);
    // Words splits at spaces only, so Windows line ends and tabs have to become spaces first.
    text.Replace("\r\n", " ");
    text.Replace("\t", " ");
    if (text.empty())
        return {};
    for (const wxString& word : Words(text)) {
        const size_t colon = word.find(':');
        if (colon == wxString::npos)
            continue;
        const wxString scheme = word.Left(colon);
        // The scheme exactly as the text has it, as before.
        if (scheme != "http" && scheme != "https" && scheme != "ftp")
            continue;
        // Rebuilding escapes characters an address may not hold, so a blank that a backslash kept
        // in the path comes back as "%20" and can pass the check. A word that still fails does not
        // end the search; later words are tried.
        const wxString rebuilt = wxURI(word).BuildURI();
        if (IsWebAddress(rebuilt))
            return rebuilt;
    }
    wxString target = searchString;
    // Replaces the first placeholder only. A count of zero means the search address has no place
    // for the text, and nothing is opened.
    if (!target.Replace("{SelectedText}", PercentEncode(text), false))
        return {};
    return IsWebAddress(target) ? target : wxString();
}

wxString WithFilterExtension(const wxString& path, const wxString& wildcard, int filterIndex)
{
    // The '\0' switches off wxSplit's escape character, so a backslash in the list stays an
    // ordinary character. Texts stand at even indexes and patterns at odd ones.
    const wxArrayString parts = wxSplit(wildcard, '|', '\0');
    // The extension a pattern names, lower case; empty for "*.*", "*" and
    // patterns with more than one choice.
    const auto extensionOf = [](const wxString& pattern) {
        // The search starts after the leading "*.", so "*.txt" gives "txt" while "*.*" and
        // "*.jpg;*.png" give nothing.
        if (!pattern.StartsWith("*.") || pattern.find_first_of(";*?", 2) != wxString::npos)
            return wxString();
        return pattern.Mid(2).Lower();
    };
    // Extensions of every filter count, including each one in a filter of several patterns, so a
    // name typed with another filter's extension is left alone.
    std::vector<wxString> offered;
    for (size_t i = 1; i < parts.size(); i += 2)
        for (const wxString& pattern : wxSplit(parts[i], ';', '\0'))
            if (const wxString ext = extensionOf(pattern.Strip(wxString::both)); !ext.empty())
                offered.push_back(ext);
    // Filter 1 has its pattern at index 3. A negative index makes a meaningless value here, which
    // the sign test below keeps from being used.
    const size_t at = size_t(filterIndex) * 2 + 1;
    const wxString chosen = filterIndex >= 0 && at < parts.size() ? extensionOf(parts[at]) : wxString();
    const wxString name = path.AfterLast('/').Lower();
    if (chosen.empty() || name.empty())
        return path;
    // At least one character must stand before the dot. With "*.txt" chosen, "/d/12.note" becomes
    // "/d/12.note.txt", "/d/12.TXT" is kept, and a bare "/d/.txt" gets a second extension.
    for (const wxString& ext : offered)
        if (name.length() > ext.length() + 1 && name.EndsWith("." + ext))
            return path;
    return path + "." + chosen;
}

wxString ProposedFileName(int id, const wxString& title)
{
    static const wxString forbidden = "*?\\/:\"<>|";
    wxString name;
    for (wxUniChar c : title) {
        // Counts the title's part only; the id and its dot come on top. Dropping blanks and dots
        // happens after the cut, so the result can be shorter than 20.
        if (name.length() >= 20)
            break;
        if (c < ' ' || c == 0x7f || forbidden.Find(c) != wxNOT_FOUND)
            name += '_';
        else
            name += c;
    }
    // A name ending in blanks or dots is one that other systems cannot keep.
    while (!name.empty() && (name.Last() == '.' || name.Last() == ' '))
        name.RemoveLast();
    // For id 7, the title "a/b. " gives "7.a_b", and a title of dots alone gives just "7".
    wxString out = wxString::Format("%i", id);
    if (!name.empty())
        out << '.' << name;
    return out;
}

wxString ProposedSaveName(int id, const wxString& title, const wxString& extension)
{
    const wxString name = ProposedFileName(id, title);
    if (extension.empty() || name.Lower().EndsWith(extension.Lower()))
        return name;
    return name + extension;
}

wxString StatisticsText(const Statistics& s)
{
    wxString text;
    text << wxString::Format(_("Number of clips in the database -  %i"), s.inDatabase) << "\n"
         << wxString::Format(_("For current filter -  %i"), s.forFilter) << "\n"
         << wxString::Format(_("In the list -  %i"), s.inList) << "\n"
         << wxString::Format(_("Selected -  %zu"), s.selected) << "\n\n";
    if (s.formats.empty())
        return text;
    size_t total = 0;
    for (const Statistics::Format& f : s.formats)
        total += f.size;
    text << wxString::Format(wxPLURAL("There is %zu format in current clip, summary data size is %zu",
                                      "There are %zu formats in current clip, summary data size is %zu",
                                      s.formats.size()),
                             s.formats.size(), total);
    for (const Statistics::Format& f : s.formats)
        text << "\n " << wxString::Format(_("size: %zu, format: %u, name: %s"), f.size, f.id, f.name);
    return text;
}

std::vector<std::pair<size_t, size_t>> MoveSwaps(std::vector<size_t> selected, size_t rowCount, bool down)
{
    std::vector<std::pair<size_t, size_t>> swaps;
    if (selected.empty() || rowCount == 0)
        return swaps;
    std::sort(selected.begin(), selected.end());
    // A row listed twice would be swapped twice, and the second swap would undo the first.
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    if (selected.back() >= rowCount)
        return swaps;
    if (down) {
        if (selected.back() + 1 >= rowCount)
            return swaps;
        // With rows A B C D and 1 and 2 selected, the swaps (2,3) and (1,2) give A D B C: the
        // block moves one row and keeps its order. Starting at row 1 would carry B along two rows
        // instead.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            swaps.emplace_back(*it, *it + 1);
    } else {
        // One selected row at the edge stops the whole move, so the selection is never squeezed
        // together.
        if (selected.front() == 0)
            return swaps;
        for (size_t row : selected)
            swaps.emplace_back(row, row - 1);
    }
    return swaps;
}

bool SwapClipsInOrder(MyDataProvider& provider, const std::vector<std::pair<int32_t, int32_t>>& swaps, int failAt)
{
    wxSQLite3::Database* db = provider.GetDatabase();
    if (!db || !db->IsOpen())
        return false;
    // The swaps are copied into the lambda, but the provider is held by reference and must outlive
    // it.
    return provider.ChangeStoredClips("Could not move the clips.\nError (%d): %s", [&provider, swaps, failAt] {
        wxSQLite3::Transaction transaction(provider.GetDatabase());
        // The default failAt of -1 matches no index, so the loop then runs to its end.
        for (size_t i = 0; i < swaps.size(); ++i) {
            // The transaction's end rolls every earlier swap back.
            if (int(i) == failAt)
                throw wxSQLite3::Exception(SQLITE_ABORT, "Stopped part-way by a test");
            provider.SwapClipsData(swaps[i].first, swaps[i].second);
        }
        transaction.Commit();
    });
}

} // namespace clipcmd
