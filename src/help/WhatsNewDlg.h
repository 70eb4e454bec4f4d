#pragma once

// The dialog after an upgrade (and from the Help menu): the release's two
// new settings to set on the spot, the other improvements, and a link to
// the full list of changes. Continue applies what changed; closing it any
// other way changes nothing.

#include <wx/dialog.h>

#include <cstddef>
#include <optional>

class FluentToggle;
class HelpHost;
class MyTabFrameBase;
class wxSpinCtrl;

class WhatsNewDlg : public wxDialog
{
public:
    // `layoutCount`: the desktop's keyboard layouts (XKB groups); the
    // layout-search toggle is offered with two or more. `afterUpgrade`: shown
    // because this start follows an upgrade, which the heading then says.
    WhatsNewDlg(wxWindow* parent, HelpHost& host, MyTabFrameBase* historyTab, size_t layoutCount,
                bool afterUpgrade);

    FluentToggle* RetentionToggle() const { return m_limitImages; }
    FluentToggle* LayoutToggle() const { return m_searchLayouts; }
    wxSpinCtrl* RetentionDays() const { return m_days; }

    // Continue: false while the dialog stays open: the expired images are
    // still being counted (it goes on by itself when they are), or the user
    // declined the image question (nothing is written).
    bool ApplyAndClose();

private:
    bool AskThenApply(int days, std::optional<int> expiredImages);
    bool Apply();
    void SetCounting(bool counting);
    void TakeKeyboard();

    HelpHost& m_host;
    MyTabFrameBase* m_tab;
    FluentToggle* m_limitImages = nullptr;
    FluentToggle* m_searchLayouts = nullptr;
    wxSpinCtrl* m_days = nullptr;
    wxWindow* m_continue = nullptr;
    bool m_counting = false;
};

// The Help menu command and the post-upgrade showing: modal, with the modal
// flag set, for the capturing history tab.
void RunWhatsNewDialog(HelpHost& host, bool afterUpgrade);
