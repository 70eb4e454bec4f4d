#pragma once

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <vector>

namespace historytest {

inline MCContentData TextClip(const wxString& text)
{
    MCContentData clip;
    clip.AddTextFormat(text);
    clip.type = ClipTypeText;
    clip.title = text.Left(50);
    clip.description = text;
    clip.appname = "editor";
    return clip;
}

// Opens (creating it and its folder) the history database at `path` and
// stores `clips` (their formats), oldest first, as a capture stores them.
inline ::testing::AssertionResult SeedClips(MyDataProvider& provider, const wxString& path,
                                            std::vector<MCContentData> clips)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    if (!provider.Open(path, wxString()))
        return ::testing::AssertionFailure() << "cannot open " << path.utf8_string();
    DuplicateList none(0, &provider);
    for (MCContentData& clip : clips) {
        clip.DetermineType();
        clip.MakeDescription();
        if (provider.AddNewLogEntry(clip, &none, false) <= 0)
            return ::testing::AssertionFailure() << "cannot store " << clip.description.utf8_string();
    }
    return ::testing::AssertionSuccess();
}

// The same with `texts` as text clips.
inline ::testing::AssertionResult SeedTextClips(MyDataProvider& provider, const wxString& path,
                                                const std::vector<wxString>& texts)
{
    std::vector<MCContentData> clips(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        clips[i].AddTextFormat(texts[i]);
    return SeedClips(provider, path, std::move(clips));
}

// A row written straight into the history's table, `ageDays` old, as the
// clean-up's criteria see it; its id.
inline int AddAgedRow(MyDataProvider& provider, const wxString& title, int type, const wxString& app,
                      int starred = 0, int ageDays = 0, const wxString& data = "x")
{
    wxSQLite3::Statement st = provider.GetDatabase()->PrepareStatement(
        "INSERT INTO log (created, title, type, description, data, datasize, appname, starred) "
        "VALUES (datetime('now', 'localtime', ?), ?, ?, 'a longer description', ?, 1, ?, ?);");
    st.Bind(1, wxString::Format("-%d days", ageDays));
    st.Bind(2, title);
    st.Bind(3, type);
    const wxScopedCharBuffer bytes = data.utf8_str();
    st.BindBlob(4, bytes.data(), int(bytes.length()));
    st.Bind(5, app);
    st.Bind(6, starred);
    st.ExecuteUpdate();
    return int(provider.GetDatabase()->GetLastRowId());
}

} // namespace historytest
