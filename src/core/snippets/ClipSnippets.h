#pragma once

// History clips turned into items of a snippet store ("Create snippet"):
// a text, rich-text or clip snippet per clip, several clips into a new
// folder at the top level. Only the store is written; a snippet tab shows
// the items when it next fills its tree.

#include "core/snippets/SNDataProvider.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

class MyDataProvider;

namespace clipsnippets {

// The command ids of the three kinds.
enum Kind
{
    Clip = 11338,
    Text = 11339,
    Rtf = 11340,
};

struct Row
{
    int id = 0;
    int type = 0;  // ClipType
    wxString title; // the row's text in the list
};

// An image always becomes a clip snippet.
int KindFor(int requested, int clipType);

// The item for one clip, without name, parent and position; null for an
// unknown kind or a clip that is gone.
SNDataPtr MakeSnippetFromClip(int kind, MyDataProvider& provider, int id);

// RTF bytes of a stored "Rich Text Format" read as text: up to the first NUL
// or the stored length, whichever comes first, each byte one character
// (RTF is 7-bit; its escapes carry everything else).
wxString RtfBytesAsText(const void* bytes, size_t size);
// A plain text as a small RTF document, one paragraph per line.
wxString PlainTextAsRtf(const wxString& text);

struct Created
{
    int64_t folderId = 0;        // several clips: the new folder
    std::vector<int64_t> itemIds; // in row order; clips that are gone are skipped
};
// One row: the item at the end of the top level. Several: a folder named
// `folderName` at the end of the top level holding them at positions 1..n.
// The store saves itself later, as after any change. Empty when nothing
// could be stored.
Created CreateSnippets(SNDataProvider& store, MyDataProvider& provider, const std::vector<Row>& rows, int kind,
                       const wxString& folderName);

} // namespace clipsnippets
