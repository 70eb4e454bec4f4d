#pragma once

// What a tab may ask of the window around it. The tab factory hands each
// tab its host; a tab never reaches for the main window itself, so a tab
// kind is built and tested without one.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

class ClipboardListener;
class MyClipboardBaseFormatFilter;
class MyDataProvider;
class MyTabFrameBase;
struct ClipPreviewData;
struct LiveOptions;
struct PreviewPlacement;
namespace capture { class CaptureService; }

class TabHost
{
public:
    virtual ~TabHost() = default;

    // The preview popup of clips, one for all tabs.
    virtual void HidePreview() = 0;
    virtual void ShowPreview(const ClipPreviewData& data, const PreviewPlacement& placement) = 0;
    // Watches the pointer after a hover preview.
    virtual void StartHoverPreviewTimer() = 0;
    // The window's own conditions for a hover preview: in front, no modal
    // dialog, previews on hover wanted.
    virtual bool HoverPreviewAllowed() const = 0;

    // Showing and hiding: show where the user types; hide gives the focus
    // back to the paste target.
    virtual void ShowMainWindow() = 0;
    virtual void HideMainWindow() = 0;
    // The main window itself is the active window: the one rule for a
    // preview beside the list.
    virtual bool IsMainWindowActive() const = 0;
    virtual bool IsCurrentTab(const MyTabFrameBase* tab) const = 0;
    // "<program>: <view>" as the window's title.
    virtual void SetViewTitle(const wxString& view) = 0;

    // The clipboard listener (null: none); tabs mark their own writes on it.
    virtual ClipboardListener* Listener() = 0;
    // The formats a read of the clipboard keeps.
    virtual const MyClipboardBaseFormatFilter* CaptureFormatFilter() const = 0;
    // The application's capture service, which a history tab joins; it
    // lives while a tab holds it. By default one made for the tabs of this
    // host, reading this host's live options.
    virtual std::shared_ptr<capture::CaptureService> Capture();
    // The store of the history tab that receives captures (null: none); the
    // snippet macros read clips from it.
    virtual MyDataProvider* CapturingHistory() const { return nullptr; }

    // Pasting: the keystroke the options ask for, the window that gets it,
    // and the programs in which pasting hotkeys are ignored.
    virtual void SendPasteKeystroke() = 0;
    virtual std::uint64_t PasteTarget() const = 0;
    virtual bool IsForegroundAppExcluded() = 0;
    virtual void CountCopyOrPaste(bool copy) = 0;

    // One-shot: true once after a hotkey asked that the next context menu
    // of a list is not opened.
    virtual bool TakeSuppressedContextMenu() = 0;
    // True when a dialog may be opened now.
    virtual bool IsIdle() const = 0;

    // The options that change while the program runs; the tabs' toggles
    // change them in place.
    virtual const LiveOptions& Live() const = 0;
    virtual LiveOptions& LiveForChange() = 0;
    // The Ctrl-held state of "labels only with Ctrl" may have changed.
    virtual void UpdateShortcutLabelsState() = 0;
    // True while the lists show their shortcut labels because Ctrl is held
    // ("labels only with Ctrl").
    virtual bool ShortcutLabelsShown() const { return false; }

    // The tabs in page order, this one included.
    virtual std::vector<MyTabFrameBase*> AllTabs() const = 0;
    // Opens every locked tab that the password opens.
    virtual void UnlockOtherTabs(const wxString& password) = 0;
    // Where the tab of configuration `group` keeps its database.
    virtual wxString DatabasePathOf(const wxString& group, long kind) const = 0;
    // Where the snippet tab of `group` keeps its backups; made when missing.
    virtual wxString BackupFolderOf(const wxString& group) const;
    // The program's data folder (its settings are there).
    virtual wxString DataFolder() const;

    // The program's notification (tray balloon or desktop notification).
    virtual void ShowNotification(const wxString& message) = 0;
    // A notification about one tab: a click on it selects that tab.
    virtual void ShowTabNotification(MyTabFrameBase* tab, const wxString& message)
    {
        (void)tab;
        ShowNotification(message);
    }
    // Makes the tab the current page of the window.
    virtual void SelectTab(MyTabFrameBase* tab) { (void)tab; }
    // A notice of `tab` that must not go unseen from any tab (a copied clip
    // not kept). Empty `text` ends it.
    virtual void SetTabNotice(MyTabFrameBase* tab, const wxString& text)
    {
        (void)tab;
        (void)text;
    }
    // Whether the window shows those notices above its tabs, in the same
    // place whichever tab is current; the tab then leaves them out of its
    // own notice bar.
    virtual bool ShowsTabNotices() const { return false; }

private:
    std::weak_ptr<capture::CaptureService> m_ownCapture;
};

// The host of a tab that has no window around it: nothing to show, hide
// or preview, the program's live options, the default folders.
class NullTabHost : public TabHost
{
public:
    static NullTabHost& Instance();

    void HidePreview() override {}
    void ShowPreview(const ClipPreviewData&, const PreviewPlacement&) override {}
    void StartHoverPreviewTimer() override {}
    bool HoverPreviewAllowed() const override { return true; }
    void ShowMainWindow() override {}
    void HideMainWindow() override {}
    bool IsMainWindowActive() const override { return false; }
    bool IsCurrentTab(const MyTabFrameBase*) const override { return false; }
    void SetViewTitle(const wxString&) override {}
    ClipboardListener* Listener() override { return nullptr; }
    const MyClipboardBaseFormatFilter* CaptureFormatFilter() const override { return nullptr; }
    void SendPasteKeystroke() override;
    std::uint64_t PasteTarget() const override { return 0; }
    bool IsForegroundAppExcluded() override { return false; }
    void CountCopyOrPaste(bool) override {}
    bool TakeSuppressedContextMenu() override { return false; }
    bool IsIdle() const override { return true; }
    const LiveOptions& Live() const override;
    LiveOptions& LiveForChange() override;
    void UpdateShortcutLabelsState() override {}
    std::vector<MyTabFrameBase*> AllTabs() const override { return {}; }
    void UnlockOtherTabs(const wxString&) override {}
    wxString DatabasePathOf(const wxString& group, long kind) const override;
    void ShowNotification(const wxString&) override {}
};
