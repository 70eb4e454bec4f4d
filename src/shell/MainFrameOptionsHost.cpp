/*
 * Connects the options dialog to the running program: the dialog's calls are passed on to the
 * frame, its hotkeys, and the trees and actions of its tabs. The tab that catches the clipboard,
 * the hotkeys and the trees can each be missing, and those calls then do nothing or return null,
 * false or an empty list. Errors go to one sink shared by all hosts, or to a message box when none
 * is set. Requests about the tabs' databases go to a MainFrameDatabaseTabs that this object owns.
 */
#include "shell/MainFrameOptionsHost.h"

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/program/ShellPaths.h"
#include "platform/KeyboardLayouts.h"
#include "kit/EditWindowsHotKey.h"
#include "shell/HotkeyInput.h"
#include "shell/MainFrame.h"
#include "shell/MainFrameDatabaseTabs.h"
#include "tabs/MyTabFrameBase.h"
#include "shell/PreviewController.h"
#include "kit/MyTreeBase.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/TabList.h"
#include "kit/MessageBox.h"

#include <wx/toolbar.h>

#include <wx/config.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <algorithm>

namespace {

// The static is made at the first call, so it can be used at any point of the start-up. It is
// empty until SetErrorSink fills it, and setting an empty function brings the message box back.
std::function<void(const wxString&)>& ErrorSink()
{
    static std::function<void(const wxString&)> sink;
    return sink;
}

} // namespace

MainFrameOptionsHost::MainFrameOptionsHost(MainFrame& frame)
    : m_frame(frame), m_databaseTabs(std::make_unique<MainFrameDatabaseTabs>(frame))
{
}

// Defined here because unique_ptr needs the full MainFrameDatabaseTabs type to delete it, and this
// file includes it.
MainFrameOptionsHost::~MainFrameOptionsHost() = default;

DatabaseTabsHost* MainFrameOptionsHost::DatabaseTabs()
{
    return m_databaseTabs.get();
}

void MainFrameOptionsHost::SetErrorSink(std::function<void(const wxString&)> sink)
{
    ErrorSink() = std::move(sink);
}

wxConfigBase& MainFrameOptionsHost::Config()
{
    return *wxConfigBase::Get();
}

wxString MainFrameOptionsHost::ConfigFilePath() const
{
    return ::ConfigFilePath();
}

LiveOptions& MainFrameOptionsHost::Live()
{
    return m_frame.LiveForChange();
}

bool MainFrameOptionsHost::EditHotkey(wxWindow* parent, CHotkeList& list, int action, const wxString& caption)
{
    // Without the hotkey part there is nothing to check a combination against, so no dialog opens
    // and the list stays as it was.
    HotkeyInput* keys = m_frame.HotKeys();
    if (!keys)
        return false;
    return EditWindowsHotKey(parent, list, action, caption, false, keys->Hotkeys(), Config());
}

// Registers the edited hotkeys and returns whether that worked. While it runs, the wrapper's
// reporter is replaced by one that gathers the reasons, which are then shown in one message.
bool MainFrameOptionsHost::ApplyHotkeys(wxWindow* parent, const CHotkeList& edited, const CHotkeList& committed)
{
    HotkeyInput* keys = m_frame.HotKeys();
    if (!keys) {
        ShowError(parent, _("Unable to register the hotkey combination"), _("Hotkeys"));
        return false;
    }
    MyHotKeyControlWrapper& wrapper = keys->Hotkeys();
    // The reason goes to the user over the dialog, not to the tray.
    wxString problems;
    const auto previous = wrapper.ProblemReporter();
    // Reasons are joined with line breaks: A and then B give two lines, with no empty line in
    // front.
    wrapper.SetProblemReporter([&problems](const wxString& text) {
        problems += (problems.empty() ? "" : "\n") + text;
    });
    bool ok = false;
    {
        // Holds back wxWidgets' log messages for this block only, so the user isn't told of the
        // same failure twice.
        wxLogNull quiet;
        ok = wrapper.Configure(edited, false, committed);
    }
    // Must come before the return: the temporary reporter refers to the local problems, and a
    // later report would write to a string that is gone.
    wrapper.SetProblemReporter(previous);
    if (!ok)
        ShowError(parent, problems.empty() ? _("Unable to register the hotkey combination") : problems,
                  _("Hotkeys"));
    return ok;
}

void MainFrameOptionsHost::SetTrayIcon(bool show)
{
    // Without the icon, notifications go to the desktop's notification
    // service; with it, they are the icon's balloons again.
    m_frame.SetTrayIcon(show);
}

void MainFrameOptionsHost::ReloadCaptureSound()
{
    if (HistoryTabActions* tab = HistoryOf(m_frame.CatchTab())) {
        // The options are read again first, so that LoadSound works with the new settings.
        tab->LoadOptions();
        tab->LoadSound();
    }
}

wxString MainFrameOptionsHost::ProgramFolder() const
{
    return g_programFolder;
}

wxString MainFrameOptionsHost::ProgramFile() const
{
    return wxStandardPaths::Get().GetExecutablePath();
}

bool MainFrameOptionsHost::Portable() const
{
    return m_frame.TabFolders().portable;
}

void MainFrameOptionsHost::HidePreview()
{
    m_frame.HidePreview();
}

void MainFrameOptionsHost::RefreshPreviewTip()
{
    m_frame.Preview().Refresh();
}

void MainFrameOptionsHost::ReloadMouseActivation()
{
    m_frame.LoadHotkeyFilters();
}

MyTreeBase* MainFrameOptionsHost::CatchTabTree()
{
    MyTabFrameBase* tab = m_frame.CatchTab();
    return tab ? tab->GetTree() : nullptr;
}

// Holds no null entries, so callers can use the trees without a test. They belong to their tabs
// and are valid only as long as those are.
std::vector<MyTreeBase*> MainFrameOptionsHost::SnippetTabTrees()
{
    std::vector<MyTreeBase*> out;
    for (MyTabFrameBase* tab : m_frame.AllTabs())
        if (tab->GetKind() == MyTabFrameBase::MFB_SN)
            if (MyTreeBase* tree = tab->GetTree())
                out.push_back(tree);
    return out;
}

std::vector<MyTreeBase*> MainFrameOptionsHost::AllTabTrees()
{
    std::vector<MyTreeBase*> out;
    for (MyTabFrameBase* tab : m_frame.AllTabs())
        if (MyTreeBase* tree = tab->GetTree())
            out.push_back(tree);
    return out;
}

void MainFrameOptionsHost::UpdateShortcutLabelsState()
{
    m_frame.UpdateShortcutLabelsState();
}

// The argument isn't read: the new order must be in the settings before this call, or the list is
// filled again in the old one.
void MainFrameOptionsHost::SetNewestClipsAtTheTop(bool)
{
    // The tab reads the order with its options and fills its list again.
    if (HistoryTabActions* history = HistoryOf(m_frame.CatchTab())) {
        history->LoadOptions();
        m_frame.CatchTab()->ApplySearch();
    }
}

void MainFrameOptionsHost::UpdateRowLimit(bool less)
{
    if (HistoryTabActions* tab = HistoryOf(m_frame.CatchTab())) {
        if (less)
            tab->UpdateLessMenuItem(true);
        else
            tab->UpdateMoreMenuItem(true);
    }
}

void MainFrameOptionsHost::SetDuplicateCapacity(int64_t count)
{
    // A negative count becomes 0 before the cast. Without that, -1 would turn into the largest
    // size_t and lift the limit altogether.
    if (HistoryTabActions* tab = HistoryOf(m_frame.CatchTab()))
        if (DuplicateList* list = tab->GetDuplicateList())
            list->SetCapacity(size_t(std::max<int64_t>(0, count)), tab->GetProvider());
}

int MainFrameOptionsHost::KeyboardLayoutCount()
{
    return int(platform::kbd::InstalledLayouts().size());
}

void MainFrameOptionsHost::ShowError(wxWindow* parent, const wxString& text, const wxString& caption)
{
    // A sink gets the text alone, without caption or parent, and no message box opens, so the call
    // doesn't wait for the user.
    if (ErrorSink()) {
        ErrorSink()(text);
        return;
    }
    ShowMessageBox(text, caption, wxOK | wxICON_ERROR | wxCENTRE, parent);
}

// The list is empty when there is no history tab or no store, and may be shorter than count or
// longer, since it holds formats and not clips.
std::vector<wxString> MainFrameOptionsHost::RecentClipFormatNames(int count)
{
    std::vector<wxString> names;
    if (HistoryTabActions* tab = HistoryOf(m_frame.CatchTab()))
        if (MyDataProvider* store = tab->GetProvider())
            for (const wxString& n : store->GetFormatNamesForLastXClips(count))
                names.push_back(n);
    return names;
}

// Shows a changed look in the running window. Toolbars and tree images are rebuilt only when asked
// for, since that touches each tab; the font is applied in both cases.
void MainFrameOptionsHost::ApplyLookPreview(bool toolbarsChanged)
{
    if (toolbarsChanged) {
        for (MyTabFrameBase* tab : m_frame.AllTabs()) {
            tab->UpdateMenuIcons();
            tab->CreateToolBar();
            if (MyTreeBase* tree = tab->GetTree())
                tree->CreateImageList();
        }
        // A second pass, once the toolbars are all made: only the current tab's is to be visible.
        // The layout comes after it, so that it works with the final set.
        for (MyTabFrameBase* tab : m_frame.AllTabs())
            if (tab->GetToolBar())
                tab->GetToolBar()->Show(tab == m_frame.CurrentTab());
        m_frame.Layout();
    }
    m_frame.ApplyInterfaceFont(true);
}

void MainFrameOptionsHost::RequestRestart()
{
    m_frame.RequestRestartAfterOptions();
}
