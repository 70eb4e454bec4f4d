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

HelpHost& MainFrame::HelpSide()
{
    if (!m_helpLinks)
        m_helpLinks = std::make_unique<HelpLinks>(*this);
    return *m_helpLinks;
}

void MainFrame::OpenFirstRunWizard()
{
    if (m_wizard) {
        m_wizard->Show();
        m_wizard->Raise();
        return;
    }
    m_wizard = ShowFirstRunWizard(HelpSide());
}

void MainFrame::OnHelpCommand(int id)
{
    switch (id) {
    case framecmd::About: {
        m_modalShown = true;
        {
            AboutDlg dialog(this, HelpSide());
            dialog.ShowModal();
        }
        m_modalShown = false;
        break;
    }
    case framecmd::WhatsNew:
        RunWhatsNewDialog(HelpSide(), IsUpgradeFrom(m_options.PreviousVersion));
        break;
    case framecmd::RunTutorial:
        OpenFirstRunWizard();
        break;
    case framecmd::Share:
        RunShareDialog(HelpSide());
        break;
    case framecmd::CopyVersionInformation:
        CopyVersionInformation(HelpSide(), this);
        break;
    default:
        break;
    }
}

void MainFrame::OnAfterUpgrade(bool firstRun)
{
    if (!firstRun) {
        ShowMainWindow();
        RunWhatsNewDialog(HelpSide(), true);
    }
    const int64_t uses = m_options.CountCopy + m_options.CountPaste;
    if (TakeShareDialogTurn(*wxConfigBase::Get(), uses, int64_t(std::time(nullptr)))) {
        ShowMainWindow();
        RunShareDialog(HelpSide());
    }
}
