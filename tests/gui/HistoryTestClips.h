#pragma once

#include "core/ClipData.h"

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

} // namespace historytest
