#pragma once

// What the clipboard listener hands its changes to: the application's
// capture service (or a test's stand-in).
class ClipboardCaptureSink
{
public:
    virtual ~ClipboardCaptureSink() = default;
    // One clipboard change that passed the suppression window. The sink
    // decides by itself whether monitoring or an armed Smart Capture lets it
    // store anything; it may read the clipboard (and run the event loop
    // while it does).
    virtual void CatchClipboardData() = 0;
    // The clipboard has been quiet for the window after changes that were
    // dropped: what it holds now ends the burst that the last change handed
    // on began.
    virtual void CatchBurstEnd() { CatchClipboardData(); }
};
