/*
 * Lets an options page run without the main window: calls that would change the program do
 * nothing, queries return fixed or empty answers, and paths are built from the given folder. Live
 * settings and error texts are kept in public members, where a test can read them after driving
 * the page.
 */
#pragma once

// An options host whose main-window side does nothing: pages tested on
// their own see a settings file in `folder` and record the errors shown.

#include "core/options/LiveOptions.h"
#include "options/OptionsHost.h"

#include <wx/config.h>

#include <string>
#include <vector>

class QuietOptionsHost : public OptionsHost
{
public:
    explicit QuietOptionsHost(const std::string& folder) : m_folder(wxString::FromUTF8(folder) + "/") {}

    // Dereferences the global config, so a test must have set one before a page asks for it.
    wxConfigBase& Config() override { return *wxConfigBase::Get(); }
    wxString ConfigFilePath() const override { return m_folder + "kestrivon.cfg"; }
    LiveOptions& Live() override { return live; }
    bool EditHotkey(wxWindow*, CHotkeList&, int, const wxString&) override { return false; }
    bool ApplyHotkeys(wxWindow*, const CHotkeList&, const CHotkeList&) override { return true; }
    void SetTrayIcon(bool) override {}
    void ReloadCaptureSound() override {}
    wxString ProgramFolder() const override { return m_folder; }
    wxString ProgramFile() const override { return m_folder + "kestrivon"; }
    bool Portable() const override { return false; }
    void HidePreview() override {}
    void RefreshPreviewTip() override {}
    void ReloadMouseActivation() override {}
    MyTreeBase* CatchTabTree() override { return nullptr; }
    std::vector<MyTreeBase*> SnippetTabTrees() override { return {}; }
    std::vector<MyTreeBase*> AllTabTrees() override { return {}; }
    void UpdateShortcutLabelsState() override {}
    void SetNewestClipsAtTheTop(bool) override {}
    void UpdateRowLimit(bool) override {}
    void SetDuplicateCapacity(int64_t) override {}
    int KeyboardLayoutCount() override { return 1; }
    // Stores the text instead of opening a dialog, which would wait for a user; the window and the
    // last argument are dropped.
    void ShowError(wxWindow*, const wxString& text, const wxString&) override { errors.push_back(text); }

    LiveOptions live;
    std::vector<wxString> errors;

protected:
    wxString m_folder;
};
