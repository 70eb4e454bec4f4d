#pragma once

// The protocol every page of the options dialog follows: it is built and
// filled when the dialog is built, it may refuse an OK (Veto), and at OK it
// writes back what changed (Save). The dialog runs vetoes and saves in the
// ranks of the page table (core/options/OptionPageOrder.h); a new page is
// one row there and one maker in OptionPageMakers.cpp.

#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

class OptionsHost;
class COptionsDlg;

class OptionPageProtocol
{
public:
    virtual ~OptionPageProtocol() = default;
    // The page's window (a child of the dialog).
    virtual wxWindow* Window() = 0;
    // False keeps the dialog open; the page has told the user why.
    virtual bool Veto() { return true; }
    virtual void Save() {}
    // Undo what the page shows on the running program before OK.
    virtual void RevertPreview() {}
    // The OK did not go through (a refusal or a failed write): put back on
    // the running program what Veto and Save applied, and forget that they
    // did, so that the next OK applies it again.
    virtual void UndoSave() {}
    // The OK went through: what Save wrote is in the settings file. What
    // makes files or switches the running program waits for this.
    virtual void Saved() {}
    // Shown again after being hidden (refresh information lines).
    virtual void OnShown() {}
    // The interface scale changed while the dialog is open: fonts and
    // lengths follow by themselves, pictures made at a size do not.
    virtual void ScaleChanged() {}
};

// A scrolled settings page: both scroll bars, no border, the name "panel",
// prepared as a settings page (themed, scrolls the focus into view).
class OptionPage : public wxScrolledWindow, public OptionPageProtocol
{
public:
    OptionPage(wxWindow* parent, wxWindowID id, OptionsHost& host);
    wxWindow* Window() override { return this; }

protected:
    OptionsHost& m_host;
    wxBoxSizer* m_sizer = nullptr; // the page's vertical sizer of cards
};

// The placeholder of a folder item ("Filtering", "Database").
class COPDummyFolder : public wxPanel, public OptionPageProtocol
{
public:
    COPDummyFolder(wxWindow* parent, wxWindowID id);
    wxWindow* Window() override { return this; }
};
