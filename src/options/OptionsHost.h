#pragma once

// What the options dialog and its pages ask of the running program. The
// main frame answers for the program; tests answer with a store of their
// own and a recording hotkey system. Pages never reach the main frame.

#include "core/hotkeys/HotkeyModel.h"

#include "core/theme/UiTheme.h"

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class DatabaseTabsHost;
class MyTreeBase;
class wxConfigBase;
class wxWindow;
struct LiveOptions;

class OptionsHost
{
public:
    virtual ~OptionsHost() = default;

    virtual wxConfigBase& Config() = 0;
    // The settings file, copied to its ".bak" when the dialog closes.
    virtual wxString ConfigFilePath() const = 0;
    // The program's live options; pages change them at OK.
    virtual LiveOptions& Live() = 0;

    // Hotkeys: the editor of one action (changes `list` only) and the
    // registration of a whole list. ApplyHotkeys registers `edited` strictly
    // against `committed` and, when that fails, tells the user why (over
    // `parent`) and returns false with the registrations in force unchanged.
    virtual bool EditHotkey(wxWindow* parent, CHotkeList& list, int action, const wxString& caption) = 0;
    virtual bool ApplyHotkeys(wxWindow* parent, const CHotkeList& edited, const CHotkeList& committed) = 0;

    // General page.
    virtual void SetTrayIcon(bool show) = 0;
    virtual void ReloadCaptureSound() = 0;
    virtual wxString ProgramFolder() const = 0;   // ends with the separator
    virtual wxString ProgramFile() const = 0;
    virtual bool Portable() const = 0;

    // Clip preview page.
    virtual void HidePreview() = 0;
    virtual void RefreshPreviewTip() = 0;

    // Mouse page: the held-button and corner watching follows the live options.
    virtual void ReloadMouseActivation() = 0;

    // Hotkeys page: the lists of the tabs.
    virtual MyTreeBase* CatchTabTree() = 0;               // null: no capturing tab
    virtual std::vector<MyTreeBase*> SnippetTabTrees() = 0;
    virtual std::vector<MyTreeBase*> AllTabTrees() = 0;
    virtual void UpdateShortcutLabelsState() = 0;

    // Advanced page: the capturing history tab's list order, its "Less"
    // and "More" row limits (read again from the settings) and its
    // duplicate check; the number of keyboard layouts (XKB groups).
    virtual void SetNewestClipsAtTheTop(bool newest) = 0;
    virtual void UpdateRowLimit(bool less) = 0;
    virtual void SetDuplicateCapacity(int64_t count) = 0;
    virtual int KeyboardLayoutCount() = 0;

    // The tabs behind the database pages; none: the dialog has no such pages.
    virtual DatabaseTabsHost* DatabaseTabs() { return nullptr; }

    // Tells the user something that went wrong; tests record it instead.
    virtual void ShowError(wxWindow* parent, const wxString& text, const wxString& caption) = 0;

    // Questions and pickers the pages ask through the host, so tests can
    // answer them (OptionsHost.cpp shows the toolkit's dialogs).
    virtual void ShowMessage(wxWindow* parent, const wxString& text, const wxString& caption);
    virtual bool AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption);
    virtual bool AskText(wxWindow* parent, const wxString& message, const wxString& caption, wxString& text);
    // Multiple choice; `selected` gets the chosen indices in ascending order.
    virtual bool ChooseSeveral(wxWindow* parent, const wxString& message, const wxString& caption,
                               const wxArrayString& choices, wxArrayInt& selected);
    virtual bool ChooseProgramFile(wxWindow* parent, wxString& path);
    // The theme manager (ShowThemeManager of the kit).
    virtual bool ManageThemes(wxWindow* parent, std::vector<UserUiTheme>& themes, int builtin, const wxString& id,
                              wxString& chosenId, bool& selectionChanged, bool& apply);

    // Problem formats page: the names of the formats on the clipboard now,
    // in the owner's order (empty when it cannot be read), and the distinct
    // format names of the newest `count` clips of the capturing history tab.
    virtual std::vector<wxString> ClipboardFormatNames();
    virtual std::vector<wxString> RecentClipFormatNames(int /*count*/) { return {}; }

    // Interface page: the look options previewed on the running program
    // (the live options, interface scale and row height are already set);
    // `toolbarsChanged` when the toolbar style differs from before.
    virtual void ApplyLookPreview(bool /*toolbarsChanged*/) {}
    // A change that takes effect only at a new start was stored.
    virtual void RequestRestart() {}
};
