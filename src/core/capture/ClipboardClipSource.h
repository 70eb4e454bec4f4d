#pragma once

// The clip source of the desktop clipboard.

#include "core/capture/ClipCapture.h"

#include <functional>
#include <memory>

struct LiveOptions;

namespace capture {

class CaptureService;

class ClipboardClipSource : public ClipSource
{
public:
    bool Read(MyClipboardBaseFormatFilter* filter, MCContentData& clip) override;
    std::string Ownership() override;
    std::vector<wxString> LeftOutForSize() const override { return m_leftOut; }
    bool TextOverLimit() const override { return m_textOverLimit; }
    std::size_t TextOverLimitSize() const override { return m_textOverLimitSize; }
    bool OwnerStoppedAnswering() const override { return m_noAnswer; }
    bool CutShort() const override { return m_cut; }
    bool ReadOvertaken() const override { return m_overtaken; }

private:
    std::vector<wxString> m_leftOut;
    bool m_textOverLimit = false;
    std::size_t m_textOverLimitSize = 0;
    bool m_noAnswer = false;
    bool m_cut = false;
    bool m_overtaken = false;
};

// The service of the desktop clipboard on the system clock; monitoring and
// the sleep catch are read from `live` at each change.
std::shared_ptr<CaptureService> MakeClipboardCaptureService(std::function<const LiveOptions&()> live);

} // namespace capture
