#include "core/shell/ProgramLinks.h"

#include "core/program/StartStatistics.h"
#include "platform/Desktop.h"

namespace programlinks {

wxString WithSource(const wxString& link, const wxString& source)
{
    return link + "&s=" + source;
}

wxString CommunityPageLink()
{
    return wxString(kProductSite) + "/community";
}

bool IsProgramLink(const wxString& url)
{
    const wxString prefix = wxString(kProductSite) + "/";
    if (!url.StartsWith(prefix))
        return false;
    for (wxUniChar c : url) {
        // Blanks, control characters and a backslash could make an opener
        // read the link differently than we checked it.
        if (c <= ' ' || c == 0x7f || c == '\\')
            return false;
    }
    return true;
}

bool OpenProgramLink(const wxString& url)
{
    if (!IsProgramLink(url))
        return false;
    return platform::desktop::OpenWithDesktop(url.utf8_string());
}

} // namespace programlinks
