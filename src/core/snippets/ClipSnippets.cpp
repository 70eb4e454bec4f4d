/*
 * Makes snippet items from history clips and saves them into a snippet store. CreateSnippets
 * drives it: KindFor settles the kind for a row, MakeSnippetFromClip reads the clip from the
 * provider and fills the item, and CreateSnippets adds name, parent and position before saving. A
 * single row goes straight to the top level; several go under a folder that is saved first, since
 * its id becomes their parent.
 */
#include "core/snippets/ClipSnippets.h"

#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "core/history/MyDataProvider.h"
#include "core/rtf/RtfWriter.h"

#include <wx/log.h>

namespace clipsnippets {

int KindFor(int requested, int clipType)
{
    return clipType == ClipTypeImage ? int(Clip) : requested;
}

wxString RtfBytesAsText(const void* bytes, size_t size)
{
    wxString out;
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (!p)
        return out;
    out.reserve(size);
    for (size_t i = 0; i < size && p[i] != 0; ++i)
        out += wxUniChar(p[i]);
    return out;
}

wxString PlainTextAsRtf(const wxString& text)
{
    wxString t = text;
    // Pairs alone are folded; a lone carriage return stays in its run's text.
    t.Replace("\r\n", "\n");
    rtf::Document doc;
    size_t start = 0;
    for (;;) {
        const size_t nl = t.find('\n', start);
        rtf::Paragraph para;
        rtf::Run run;
        // The last line runs to the end of the text, so "a\n" gives two paragraphs, "a" and an
        // empty one, and an empty text gives one.
        run.text = t.Mid(start, nl == wxString::npos ? wxString::npos : nl - start);
        para.runs.push_back(run);
        doc.paragraphs.push_back(para);
        if (nl == wxString::npos)
            break;
        start = nl + 1;
    }
    const std::string bytes = rtf::Write(doc);
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

SNDataPtr MakeSnippetFromClip(int kind, MyDataProvider& provider, int id)
{
    switch (kind) {
    case Clip: {
        auto clip = provider.GetClipboardContentDataBase(id, true);
        if (!clip || clip->IsEmpty())
            return nullptr;
        // The cast is unchecked and relies on CreateSnippetData making an SNDataClip for SNT_CLIP.
        auto item = std::static_pointer_cast<SNDataClip>(CreateSnippetData(SNT_CLIP));
        item->description = provider.GetDescriptionById(id);
        item->clip = clip;
        return item;
    }
    case Text: {
        auto clip = provider.GetClipboardContentDataBase(id, true);
        // The clip is loaded just to see that it still exists; the snippet's text comes from the
        // description.
        if (!clip)
            return nullptr;
        SNDataPtr item = CreateSnippetData(SNT_TEXT);
        item->data = provider.GetDescriptionById(id);
        return item;
    }
    case Rtf: {
        auto clip = provider.GetClipboardContentDataBase(id, true);
        if (!clip)
            return nullptr;
        SNDataPtr item = CreateSnippetData(SNT_RTF);
        const uint32_t rtfId = GetFormatIdFromName("Rich Text Format");
        // A format id of 0 counts as no RTF. A clip with neither RTF nor Unicode text still gives
        // an item, with nothing filled in here.
        if (const auto rtf = rtfId ? clip->GetFormat(rtfId) : nullptr) {
            item->data = RtfBytesAsText(rtf->GetBytes(), rtf->GetSize());
            item->description = provider.GetDescriptionById(id);
        } else if (clip->HasFormat(CF_UNICODETEXT)) {
            item->description = GetClipText(*clip);
            item->data = PlainTextAsRtf(item->description);
        }
        return item;
    }
    default:
        return nullptr;
    }
}

Created CreateSnippets(SNDataProvider& store, MyDataProvider& provider, const std::vector<Row>& rows, int kind,
                       const wxString& folderName)
{
    Created created;
    if (rows.empty() || !store.IsOpen() || store.IsReadOnly())
        return created;
    // Counted before anything is saved, so topCount + 1 is the place after the existing items.
    const int64_t topCount = store.GetCountChildForId(0);
    if (rows.size() == 1) {
        const Row& row = rows.front();
        SNDataPtr item = MakeSnippetFromClip(KindFor(kind, row.type), provider, row.id);
        if (!item)
            return created;
        item->name = row.title;
        item->pid = 0;
        item->pos = topCount + 1;
        if (!store.SaveSnippetData(item))
            return created;
        created.itemIds.push_back(item->id);
    } else {
        SNDataPtr folder = CreateSnippetData(SNT_FOLDER);
        folder->name = folderName;
        folder->pid = 0;
        folder->pos = topCount + 1;
        if (!store.SaveSnippetData(folder))
            return created;
        created.folderId = folder->id;
        int64_t pos = 0;
        for (const Row& row : rows) {
            SNDataPtr item = MakeSnippetFromClip(KindFor(kind, row.type), provider, row.id);
            if (!item) {
                wxLogDebug("Clip %d is gone; no snippet made of it", row.id);
                continue;
            }
            item->name = row.title;
            item->pid = folder->id;
            // Raised for items that were made, so with the second of three clips gone the others
            // get 1 and 2.
            item->pos = ++pos;
            if (store.SaveSnippetData(item))
                created.itemIds.push_back(item->id);
        }
    }
    return created;
}

} // namespace clipsnippets
