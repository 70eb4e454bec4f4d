#include "core/capture/ClipboardClipSource.h"

#include "core/ClipboardAccess.h"

namespace capture {

bool ClipboardClipSource::Read(MyClipboardBaseFormatFilter* filter, MCContentData& clip)
{
    MyClipboardBase clipboard;
    clipboard.UseFormatFilter(filter);
    return clip.ReadFromClipboard(clipboard) && !clip.IsEmpty();
}

} // namespace capture
