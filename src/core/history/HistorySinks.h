#pragma once

// What the history queries hand their rows to. The history list and the
// popup clip menu implement these; the store never sees a GUI type.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

class MCContentDataBase;

// One row of the history list, as the list query and the background search
// deliver it.
struct ClipListRow
{
    int id = 0;
    wxString title;
    int type = 0;    // ClipType
    int starred = 0; // as stored
    wxString url;
};

struct ClipCounts
{
    int32_t clips = 0;
    int32_t starred = 0;
};

// A finished background search.
struct HistorySearchResult
{
    std::vector<ClipListRow> rows; // newest first
    wxString error;                // empty on success or for an overtaken search
    bool stale = false;            // the database was written after the request
    bool busy = false;             // another program held the file (error says so too)
    int64_t writeGeneration = 0;
};

// What the preview popup shows of one clip. The store has no GUI toolkit, so
// the picture travels as the clip's formats; the GUI turns them into a
// bitmap (GetBitmapFromClip). hasImage is set only when a PNG format decodes
// or a DIB format passes its header checks.
struct ClipPreviewData
{
    wxString appName;
    wxString appTitle;
    wxString url;
    wxString labels; // "a, b"; empty for an unstarred clip
    wxString created; // the stored text, unchanged
    wxString description;
    std::shared_ptr<MCContentDataBase> image;
    bool hasImage = false;
    // The description stays as text under the picture (clip snippets).
    bool textWithImage = false;
};

// The history list (CHTreeCtrl). Rows arrive newest first; the list decides
// where each goes (appended when the newest are shown at the top, put first
// otherwise).
class ClipListSink
{
public:
    virtual ~ClipListSink() = default;
    // The hidden root; existing rows stay (the caller empties the list).
    virtual void AddRootItem(const wxString& text, int id) = 0;
    virtual void AddItem(const wxString& title, int id, int type, int starred,
                         const wxString& url) = 0;
};

// The popup clip menu (CClipMenu).
class ClipMenuSink
{
public:
    virtual ~ClipMenuSink() = default;
    // Appended at the end: command id 10000 plus the items added before it.
    virtual void AddHistoryItem(int id, int type, const wxString& title) = 0;
};
