/*
 * Declares an adapter through which code that knows only the OptionsHost interface reaches a
 * MainFrame. It holds a reference to the frame and owns one helper for the database tabs, and it
 * keeps no copy of the options, so a caller changes them through the references it is handed. The
 * two frame classes are merely named here, which keeps their headers out of whatever includes this
 * one.
 */
#pragma once

// The running program as the options dialog sees it: the main frame's
// live options, hotkeys, tray icon, preview popup, tabs and capture sound.

#include "options/OptionsHost.h"

#include <functional>
#include <memory>

class MainFrame;
class MainFrameDatabaseTabs;

class MainFrameOptionsHost : public OptionsHost
{
public:
    explicit MainFrameOptionsHost(MainFrame& frame);
    // Has to be defined where MainFrameDatabaseTabs is a complete type, since the unique_ptr below
    // deletes one; an inline default here would fail.
    ~MainFrameOptionsHost() override;

    wxConfigBase& Config() override;
    wxString ConfigFilePath() const override;
    LiveOptions& Live() override;
    bool EditHotkey(wxWindow* parent, CHotkeList& list, int action, const wxString& caption) override;
    bool ApplyHotkeys(wxWindow* parent, const CHotkeList& edited, const CHotkeList& committed) override;
    void SetTrayIcon(bool show) override;
    void ReloadCaptureSound() override;
    wxString ProgramFolder() const override;
    wxString ProgramFile() const override;
    bool Portable() const override;
    void HidePreview() override;
    void RefreshPreviewTip() override;
    void ReloadMouseActivation() override;
    MyTreeBase* CatchTabTree() override;
    std::vector<MyTreeBase*> SnippetTabTrees() override;
    std::vector<MyTreeBase*> AllTabTrees() override;
    void UpdateShortcutLabelsState() override;
    void SetNewestClipsAtTheTop(bool newest) override;
    void UpdateRowLimit(bool less) override;
    void SetDuplicateCapacity(int64_t count) override;
    int KeyboardLayoutCount() override;
    void ShowError(wxWindow* parent, const wxString& text, const wxString& caption) override;
    DatabaseTabsHost* DatabaseTabs() override;
    std::vector<wxString> RecentClipFormatNames(int count) override;
    void ApplyLookPreview(bool toolbarsChanged) override;
    void RequestRestart() override;

    // Tests see the messages instead of a modal box.
    static void SetErrorSink(std::function<void(const wxString&)> sink);

private:
    // Not owned: the frame must outlive this object.
    MainFrame& m_frame;
    std::unique_ptr<MainFrameDatabaseTabs> m_databaseTabs;
};
