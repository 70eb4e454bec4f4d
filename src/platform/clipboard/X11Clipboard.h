#pragma once

// The desktop's clipboard: the X11 implementation of ClipboardService. Its
// parts keep their state in this folder, one file each: the open sequence
// and its reads (Session.cpp), the transfers' thread (TransferThread.cpp,
// Transfer.cpp, OwnerWatch.cpp), the GUI thread's waits (Waits.cpp), this
// program's writes (Publish.cpp, ServeLarge.cpp), and who owns the
// clipboard and its changes (Ownership.cpp). Every time limit is in
// TimeLimits.h.

#include "platform/Clipboard.h"
#include "platform/ClipboardConvert.h"

namespace platform::clipboard::detail {

class X11Clipboard final : public ClipboardService
{
public:
    bool Open() override;
    bool IsOpen() override;
    bool Close() override;
    std::vector<FormatId> EnumFormats() override;
    bool IsFormatAvailable(FormatId id) override;
    bool GetData(FormatId id, std::vector<std::uint8_t>& out) override;
    ReadResult GetDataUpTo(FormatId id, std::vector<std::uint8_t>& out, std::size_t maxBytes) override;
    ReadResult GetDataPlaced(FormatId id, std::size_t maxBytes, const Placer& place, std::size_t& size) override;
    // GetDataUpTo into `out`, or GetDataPlaced into `place`.
    ReadResult ReadFormat(FormatId id, std::size_t maxBytes, convert::Bytes* out, const Placer* place,
                          std::size_t& size);
    bool GetOwnSharedText(std::shared_ptr<const void>& owner, const std::uint8_t*& bytes,
                          std::size_t& count) override;
    bool OwnerStoppedAnswering() override;
    bool ReadOvertaken() override;
    WindowSource ContentsSource() override;
    bool Empty() override;
    bool SetData(FormatId id, const void* bytes, std::size_t count) override;
    bool SetSharedData(FormatId id, std::shared_ptr<const void> owner, const std::uint8_t* bytes,
                       std::size_t count) override;
    WindowId OwnerWindow() override;
    bool OwnedByThisProgram() override;
    bool WrittenTextReady() override;
    std::uint64_t CurrentOwnWrite() override;
    std::string OwnershipStamp() override;
    bool SetChangeHandler(ChangeHandler handler) override;
    void ReleaseOwnership() override;
};

} // namespace platform::clipboard::detail
