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
// stores `texts` as text clips, oldest first, as a capture stores them.
inline ::testing::AssertionResult SeedTextClips(MyDataProvider& provider, const wxString& path,
                                                const std::vector<wxString>& texts)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    if (!provider.Open(path, wxString()))
        return ::testing::AssertionFailure() << "cannot open " << path.utf8_string();
    DuplicateList none(0, &provider);
    for (const wxString& text : texts) {
        MCContentData clip;
        clip.AddTextFormat(text);
        clip.DetermineType();
        clip.MakeDescription();
        if (provider.AddNewLogEntry(clip, &none, false) <= 0)
            return ::testing::AssertionFailure() << "cannot store " << text.utf8_string();
    }
    return ::testing::AssertionSuccess();
}

} // namespace historytest
