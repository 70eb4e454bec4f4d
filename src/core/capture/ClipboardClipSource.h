#pragma once

// The clip source of the desktop clipboard.

#include "core/capture/ClipCapture.h"

namespace capture {

class ClipboardClipSource : public ClipSource
{
public:
    bool Read(MyClipboardBaseFormatFilter* filter, MCContentData& clip) override;
    std::string Ownership() override;
};

} // namespace capture
