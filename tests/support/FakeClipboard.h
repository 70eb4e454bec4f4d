#pragma once

// A recording fake of the desktop clipboard, put in the place of the real
// one for as long as it lives. A test offers a change as another program
// would (formats and their bytes) and reads what the program wrote. The
// change is reported at once, on the calling thread, where the desktop
// reports it from the event loop just after the change.

#include "platform/Clipboard.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class FakeClipboard final : public platform::clipboard::ClipboardService
{
public:
    using FormatId = platform::clipboard::FormatId;
    using Bytes = std::vector<std::uint8_t>;
    using Formats = std::map<FormatId, Bytes>;

    FakeClipboard() : m_scope(*this) {}

    // Another program takes the clipboard with these formats.
    void Offer(Formats formats, std::uint32_t serverTime = 0)
    {
        m_formats = std::move(formats);
        ++m_takings;
        m_ownWrite = 0;
        Report({false, serverTime});
    }
    // The same with one text, as CF_UNICODETEXT (UTF-16LE and a zero unit).
    void OfferText(std::u16string_view text, std::uint32_t serverTime = 0)
    {
        Offer({{platform::clipboard::kUnicodeText, Utf16Z(text)}}, serverTime);
    }
    static Bytes Utf16Z(std::u16string_view text)
    {
        Bytes out;
        for (char16_t c : text) {
            out.push_back(std::uint8_t(c & 0xFF));
            out.push_back(std::uint8_t(c >> 8));
        }
        out.insert(out.end(), {0, 0});
        return out;
    }

    // Every write of the program, in order, as the formats it left.
    std::vector<Formats> written;
    // Reads of a format's bytes so far.
    int reads = 0;

    bool Open() override
    {
        if (m_open)
            return false;
        m_open = true;
        m_writing = false;
        m_pending.clear();
        return true;
    }
    bool IsOpen() override { return m_open; }
    bool Close() override
    {
        if (!m_open)
            return false;
        m_open = false;
        if (!m_writing)
            return true;
        m_writing = false;
        m_formats = std::move(m_pending);
        m_pending.clear();
        written.push_back(m_formats);
        m_ownWrite = ++m_writes;
        Report({true, 0});
        return true;
    }
    std::vector<FormatId> EnumFormats() override
    {
        std::vector<FormatId> ids;
        if (m_open)
            for (const auto& [id, bytes] : m_formats)
                ids.push_back(id);
        return ids;
    }
    bool IsFormatAvailable(FormatId id) override { return m_open && m_formats.count(id) > 0; }
    bool GetData(FormatId id, Bytes& out) override
    {
        return GetDataUpTo(id, out, std::size_t(-1)) == platform::clipboard::ReadResult::Ok;
    }
    platform::clipboard::ReadResult GetDataUpTo(FormatId id, Bytes& out, std::size_t maxBytes) override
    {
        out.clear();
        const auto it = m_formats.find(id);
        if (!m_open || it == m_formats.end())
            return platform::clipboard::ReadResult::Failed;
        if (it->second.size() > maxBytes)
            return platform::clipboard::ReadResult::TooLarge;
        ++reads;
        out = it->second;
        return platform::clipboard::ReadResult::Ok;
    }
    bool GetOwnSharedText(std::shared_ptr<const void>&, const std::uint8_t*&, std::size_t&) override { return false; }
    bool Empty() override
    {
        if (!m_open)
            return false;
        m_writing = true;
        m_pending.clear();
        return true;
    }
    bool SetData(FormatId id, const void* bytes, std::size_t count) override
    {
        if (!m_open || !m_writing)
            return false;
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        m_pending[id] = first ? Bytes(first, first + count) : Bytes();
        return true;
    }
    bool SetSharedData(FormatId id, std::shared_ptr<const void>, const std::uint8_t* bytes,
                       std::size_t count) override
    {
        return SetData(id, bytes, count);
    }
    platform::WindowId OwnerWindow() override { return 0; }
    bool OwnedByThisProgram() override { return m_ownWrite != 0; }
    bool WrittenTextReady() override { return true; }
    std::uint64_t CurrentOwnWrite() override { return m_ownWrite; }
    std::string OwnershipStamp() override
    {
        return m_formats.empty() ? std::string() : "taking " + std::to_string(m_takings);
    }
    bool SetChangeHandler(platform::clipboard::ChangeHandler handler) override
    {
        m_handler = std::move(handler);
        return true;
    }
    void ReleaseOwnership() override
    {
        if (m_ownWrite != 0) {
            m_formats.clear();
            m_ownWrite = 0;
        }
    }

private:
    void Report(const platform::clipboard::ChangeInfo& info)
    {
        if (m_handler) {
            const platform::clipboard::ChangeHandler handler = m_handler; // may replace itself
            handler(info);
        }
    }

    platform::clipboard::ClipboardForTesting m_scope;
    platform::clipboard::ChangeHandler m_handler;
    Formats m_formats;
    Formats m_pending;
    bool m_open = false;
    bool m_writing = false;
    std::uint64_t m_takings = 0;
    std::uint64_t m_writes = 0;
    std::uint64_t m_ownWrite = 0;
};

} // namespace testsupport
