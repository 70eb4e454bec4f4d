// The Help menu's windows: the first-run wizard, the about box, the
// version information, what's new after an upgrade and the share prompt.

#include "shell/MainFrame.h"

#include "core/help/ShareRules.h"
#include "core/shell/FrameCommands.h"
#include "core/shell/MainFrameStart.h"
#include "help/AboutDlg.h"
#include "help/FirstRunWizard.h"
#include "help/ShareDlg.h"
#include "help/WhatsNewDlg.h"
#include "shell/MainFrameHelpLinks.h"
#include "updates/AppUpdater.h"

#include <wx/config.h>

#include <ctime>

// The part is made on first use and then kept by the frame, so later calls get the same object.
HelpHost& MainFrame::HelpSide()
{
    if (!m_helpLinks)
        m_helpLinks = std::make_unique<HelpLinks>(*this);
    return *m_helpLinks;
}

void MainFrame::HelpLinks::OpenFirstRunWizard()
{
    // One wizard at most is open. WizardGone sets the pointer back to null; without that, this
    // branch would call into a window that no longer exists.
    if (m_frame.m_wizard) {
        m_frame.m_wizard->Show();
        m_frame.m_wizard->Raise();
        return;
    }
    m_frame.m_wizard = ShowFirstRunWizard(*this);
}

void MainFrame::HelpLinks::RunCommand(int id)
{
    switch (id) {
    case framecmd::About: {
        {
            AboutDlg dialog(&m_frame, *this);
            dialog.ShowModal();
        }
        break;
    }
    case framecmd::WhatsNew:
        // From the menu, the stored previous version decides whether the dialog speaks of an
        // upgrade; AfterUpgrade passes true outright.
        RunWhatsNewDialog(*this, IsUpgradeFrom(m_frame.m_options.PreviousVersion));
        break;
    case framecmd::RunTutorial:
        OpenFirstRunWizard();
        break;
    case framecmd::Share:
        RunShareDialog(*this);
        break;
    case framecmd::CopyVersionInformation:
        CopyVersionInformation(*this, &m_frame);
        break;
    default:
        break;
    }
}

void MainFrame::HelpLinks::AfterUpgrade(bool firstRun)
{
    // A first run has nothing to compare with, so the news is skipped, but the share prompt's turn
    // is still checked below.
    if (!firstRun) {
        m_frame.ShowMainWindow();
        RunWhatsNewDialog(*this, true);
    }
    const int64_t uses = m_frame.m_options.CountCopy + m_frame.m_options.CountPaste;
    if (TakeShareDialogTurn(*wxConfigBase::Get(), uses, int64_t(std::time(nullptr)))) {
        m_frame.ShowMainWindow();
        RunShareDialog(*this);
    }
}

// Calls HelpSide just to have the part made; the pointer may be null before that.
MainFrame::HelpLinks& MainFrame::HelpPart()
{
    HelpSide();
    return *m_helpLinks;
}
