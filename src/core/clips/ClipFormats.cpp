/*
 * Translates clipboard format names to ids and back. Name lookups try the fixed table first and
 * then a process-wide map of registered names, which a mutex guards because all callers share it.
 * Only the GetFormatIdFrom... pair goes on to register a name that neither knows; FindFormatId
 * stops at the map. Id 0 ends the table and also means "no format", so no usable format may carry
 * it.
 */
#include "core/clips/ClipFormats.h"

#include "platform/Clipboard.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

const StandardClipboardFormat StandardClipboardFormats[] = {
    {CF_TEXT, "CF_TEXT"},
    {CF_BITMAP, "CF_BITMAP"},
    {CF_METAFILEPICT, "CF_METAFILEPICT"},
    {CF_SYLK, "CF_SYLK"},
    {CF_DIF, "CF_DIF"},
    {CF_TIFF, "CF_TIFF"},
    {CF_OEMTEXT, "CF_OEMTEXT"},
    {CF_DIB, "CF_DIB"},
    {CF_PALETTE, "CF_PALETTE"},
    {CF_PENDATA, "CF_PENDATA"},
    {CF_RIFF, "CF_RIFF"},
    {CF_WAVE, "CF_WAVE"},
    {CF_UNICODETEXT, "CF_UNICODETEXT"},
    {CF_ENHMETAFILE, "CF_ENHMETAFILE"},
    {CF_HDROP, "CF_HDROP"},
    {CF_LOCALE, "CF_LOCALE"},
    {CF_DIBV5, "CF_DIBV5"},
    {CF_OWNERDISPLAY, "CF_OWNERDISPLAY"},
    {CF_DSPTEXT, "CF_DSPTEXT"},
    {CF_DSPBITMAP, "CF_DSPBITMAP"},
    {CF_DSPMETAFILEPICT, "CF_DSPMETAFILEPICT"},
    {CF_DSPENHMETAFILE, "CF_DSPENHMETAFILE"},
    {0, ""},
};

namespace {

// Matches case-sensitively, unlike the map below: "cf_text" misses the table and is then treated
// as an ordinary name to register.
uint32_t StandardFormatId(std::string_view utf8Name)
{
    for (const StandardClipboardFormat* row = StandardClipboardFormats; row->id != 0; ++row)
        if (utf8Name == row->name)
            return row->id;
    return 0;
}

// The names this process has registered, keyed as the platform registry
// compares them (ASCII case ignored), so that a name is looked up in
// constant time and reaches the registry's own search only once.
class KnownFormats
{
public:
    uint32_t Find(std::string_view name)
    {
        const std::string key = Key(name);
        std::lock_guard lock(m_mutex);
        const auto it = m_ids.find(key);
        return it == m_ids.end() ? 0 : it->second;
    }

    uint32_t Register(std::string_view name)
    {
        std::string key = Key(name);
        {
            std::lock_guard lock(m_mutex);
            if (const auto it = m_ids.find(key); it != m_ids.end())
                return it->second;
        }
        // The lock is not held during the platform call, so two threads may both register the same
        // new name; emplace then keeps the entry that came first.
        const uint32_t id = platform::clipboard::RegisterFormat(name);
        // A failed registration is not remembered, so the next call for the name tries again.
        if (id != 0) {
            std::lock_guard lock(m_mutex);
            m_ids.emplace(std::move(key), id);
        }
        return id;
    }

private:
    static std::string Key(std::string_view name)
    {
        std::string key(name);
        // Bytes of multi-byte UTF-8 characters are 0x80 or above and pass unchanged; "HTML Format"
        // and "html format" share one key.
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return key;
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, uint32_t> m_ids;
};

KnownFormats& Known()
{
    // Built on first use, which C++ makes thread-safe, so static initialisers elsewhere may call
    // in too.
    static KnownFormats known;
    return known;
}

} // namespace

uint32_t GetFormatIdFromName(const wxString& name)
{
    const wxScopedCharBuffer utf8 = name.utf8_str();
    if (!utf8.data())
        return 0;
    // The view points into `utf8`, which must stay alive until the call returns.
    return GetFormatIdFromUtf8Name(std::string_view(utf8.data(), utf8.length()));
}

uint32_t GetFormatIdFromUtf8Name(std::string_view name)
{
    if (const uint32_t id = StandardFormatId(name))
        return id;
    if (name.empty())
        return 0;
    return Known().Register(name);
}

uint32_t FindFormatId(std::string_view name)
{
    if (const uint32_t id = StandardFormatId(name))
        return id;
    return name.empty() ? 0 : Known().Find(name);
}

wxString GetFormatNameFromId(uint32_t id)
{
    for (const StandardClipboardFormat* row = StandardClipboardFormats; row->id != 0; ++row)
        if (row->id == id)
            return row->name;
    const std::string registered = platform::clipboard::RegisteredFormatName(id);
    if (registered.empty())
        return "Unknown_Format_Name";
    return wxString::FromUTF8(registered.data(), registered.size());
}

wxArrayString GetStandardFormatNames()
{
    wxArrayString names;
    for (const StandardClipboardFormat* row = StandardClipboardFormats; row->id != 0; ++row)
        names.Add(row->name);
    return names;
}
