/*
 * Builds the about box and gathers the version facts that go to the clipboard as text. The dialog
 * is laid out once in its constructor; its copy button calls CopyVersionInformation, which needs
 * just a host and a parent window and so works without the dialog too. That function takes the
 * quick facts from GatherVersionFacts, then gets the clip counts in one of three ways: not at all
 * when no history is open, straight from the provider when there is no worker connection, or
 * through the host's counter. All three end in the same copy lambda, which formats the facts and
 * reports a failed clipboard write.
 */
#include "help/AboutDlg.h"

#include "core/history/MyDataProvider.h"
#include "core/history/WorkerConnection.h"
#include "core/util/Version.h"
#include "core/help/ShareRules.h"
#include "core/help/VersionInfo.h"
#include "core/program/Languages.h"
#include "core/shell/ProgramLinks.h"
#include "core/program/StartStatistics.h"
#include "help/HelpHost.h"
#include "help/HelpUi.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "tabs/TabList.h"
#include "kit/MessageBox.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>

namespace {

// Names the about box as the source of a visit.
constexpr const char* kAboutSource = "ab";

} // namespace

// The host is kept by reference for the copy button, so it must outlive the dialog. The title
// comes from a menu text: stripping the codes leaves no "&" in the caption.
AboutDlg::AboutDlg(wxWindow* parent, HelpHost& host)
    : wxDialog(parent, wxID_ANY, wxStripMenuCodes(_("&About Kestrivon"), wxStrip_Mnemonics | wxStrip_Accel)),
      m_host(host)
{
    const UiTheme& theme = GetUiTheme();
    ApplyThemeToWindowFrame(this);
    SetFont(GetInterfaceFont());
    SetBackgroundColour(ToWx(theme.SurfaceBackground));
    SetForegroundColour(ToWx(theme.Text));
    SetDoubleBuffered(true);
    SetIcon(helpui::ProgramIcon(32).GetIcon(wxSize(32, 32)));
    // There is no wxID_CANCEL button, so Esc and the frame's close box are tied to Close here and
    // end in its handler.
    SetEscapeId(wxID_CLOSE);

    const wxFont font = GetFont();
    wxFont titleFont = font;
    // The sizes follow the interface font: 10 points give a title of 25 and small print of 9.
    titleFont.SetFractionalPointSize(font.GetFractionalPointSize() * 2.5);
    titleFont.SetNumericWeight(700);
    wxFont smallFont = font;
    smallFont.SetFractionalPointSize(font.GetFractionalPointSize() * 0.9);
    const wxFont boldFont = font.Bold();
    const wxColour text = ToWx(theme.Text);
    const wxColour secondary = ToWx(theme.SecondaryText);
    // Serves both as the least width of the column and as the wrapping width of the labels, so the
    // two have to stay the same value.
    const int wrap = FromDIPScaled(this, 420);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->SetMinSize(wxSize(wrap, -1));
    outer->Add(column, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(28));

    const int iconSize = FromDIPScaled(this, 64);
    auto* icon = new wxStaticBitmap(this, wxID_ANY, helpui::ProgramIcon(iconSize));
    column->Add(icon, 0, wxALIGN_CENTRE_HORIZONTAL | wxBOTTOM, FromDIP(12));
    helpui::AddLabel(this, column, AppDisplayName(), wrap, titleFont, text, FromDIP(10));
    helpui::AddLabel(this, column, _("Take full control over your clipboard history"), wrap, font, secondary,
                     FromDIP(14));
    const wxString version = wxString(kVersionText) + " " + help::kArchitecture;
    helpui::AddLabel(this, column, _("Version") + ": " + version, wrap, boldFont, text, FromDIP(4));
    helpui::AddLabel(this, column, help::ReleaseDateText(), wrap, smallFont, text, FromDIP(22));

    auto* links = new wxBoxSizer(wxHORIZONTAL);
    platform::LinkOpener& opener = host.Links();
    const long linkStyle = wxHL_ALIGN_CENTRE;
    links->Add(helpui::MakeLink(this, _("Web Site"), programlinks::WithSource(g_linkHome, kAboutSource), opener,
                                linkStyle),
               0, wxALIGN_CENTRE_VERTICAL);
    links->AddSpacer(FromDIP(22));
    links->Add(helpui::MakeLink(this, _("Support"), programlinks::WithSource(g_linkContact, kAboutSource), opener,
                                linkStyle),
               0, wxALIGN_CENTRE_VERTICAL);
    links->AddSpacer(FromDIP(22));
    wxGenericHyperlinkCtrl* community =
        helpui::MakeLink(this, _("Community") + wxString::FromUTF8(" \u00b7 ") + _("Like!"),
                         help::ShareAddress(help::ShareTarget::Community, {}, {}), opener, linkStyle);
    community->SetToolTip(_("Our community page"));
    links->Add(community, 0, wxALIGN_CENTRE_VERTICAL);
    column->Add(links, 0, wxALIGN_CENTRE_HORIZONTAL | wxBOTTOM, FromDIP(20));

    const int year = wxDateTime::Now().GetYear();
    wxStaticText* rights = helpui::AddLabel(
        this, column,
        wxString::FromUTF8("\u00a9 ") + help::CopyrightYears(2026, year) + " " +
            _("The Kestrivon developers"),
        wrap, smallFont, secondary, FromDIP(16));
    rights->SetToolTip(_("This program is protected by copyright law. Copying or distributing it against its "
                         "licence is not permitted."));

    outer->Add(new wxStaticLine(this), 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_copy = new wxButton(this, wxID_ANY, _("Copy version information"));
    // The dots stand for the further facts, such as the system and the clip counts, which are not
    // gathered until the button is clicked.
    m_copy->SetToolTip(_("Version") + ": " + kVersionText + "\n" + _("Release date") + ": " +
                       help::ReleaseDateText() + "\n...");
    buttons->Add(m_copy, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, FromDIP(10));
    buttons->AddStretchSpacer();
    auto* close = new wxButton(this, wxID_CLOSE, _("Close"));
    close->SetDefault();
    buttons->Add(close, 0, wxALIGN_CENTRE_VERTICAL);
    outer->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(16));

    // EndModal is valid only while the dialog runs through ShowModal; a modeless use would need
    // another way to close.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    m_copy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyVersionInformation(m_host, this); });
    // Close takes the focus although the links and the copy button were created before it. Skip
    // lets the default handler of wxDialog run as well.
    Bind(wxEVT_INIT_DIALOG, [close](wxInitDialogEvent& e) {
        close->SetFocus();
        e.Skip();
    });
    helpui::BindEnterOnLinks(this);

    // Comes after the last child is added, since the fit measures them all; centring in turn needs
    // the final size.
    SetSizerAndFit(outer);
    helpui::CentreOnDisplay(this);
}

// Without a capturing tab the history part keeps its default values and only the program's own
// facts are filled in. Statistics that were never stored read as 1.
help::VersionFacts GatherVersionFacts(HelpHost& host)
{
    help::VersionFacts facts;
    wxConfigBase* config = wxConfigBase::Get();
    facts.portable = host.IsPortable();
    facts.osDescription = wxGetOsDescription();
    facts.days = config->ReadLong("/Stat/Days", 1);
    facts.runs = config->ReadLong("/Stat/Runs", 1);
    const wxString language = config->Read(kLanguageKey, wxString());
    facts.languageCode = language.empty() ? wxString() : GetBaseLanguageCode(language);
    MyTabFrameBase* tab = host.CatchTab();
    if (!tab)
        return facts;
    help::HistoryDatabaseFacts& db = facts.history;
    db.exists = true;
    db.path = tab->GetDatabasePath();
    // ":memory:" is SQLite's name for a database without a file, so there is no size to ask for.
    // When the size of a real file cannot be read, fileSize keeps its default.
    if (db.path != ":memory:") {
        const wxULongLong size = wxFileName::GetSize(db.path);
        if (size != wxInvalidSize)
            db.fileSize = size.GetValue();
    }
    HistoryTabActions* history = HistoryOf(tab);
    MyDataProvider* provider = history ? history->GetProvider() : nullptr;
    // Needs both an open database and a provider; CopyVersionInformation looks for the provider
    // again only when this is true.
    db.open = tab->IsDatabaseOpen() && provider;
    return facts;
}

void CopyVersionInformation(HelpHost& host, wxWindow* parent)
{
    help::VersionFacts facts = GatherVersionFacts(host);
    // The count may finish after the dialog was closed. The weak reference is null by then, and
    // the message box gets no parent instead of a deleted one.
    wxWeakRef<wxWindow> owner(parent);
    auto copy = [owner](const help::VersionFacts& done) {
        if (!helpui::CopyText(help::VersionInformation(done)))
            ShowMessageBox(_("Could not copy the message. Please try again."), _("Copy version information"),
                           wxOK | wxICON_WARNING, owner.get());
    };
    MyTabFrameBase* tab = facts.history.open ? host.CatchTab() : nullptr;
    HistoryTabActions* history = HistoryOf(tab);
    MyDataProvider* provider = history ? history->GetProvider() : nullptr;
    // No open history means nothing to count, so the facts are copied as they stand.
    if (!provider) {
        copy(facts);
        return;
    }
    history::ConnectionOpener open = history::WorkerConnectionOpener(*provider, true);
    if (!open) {
        // A history in memory has only its own connection; it is counted in
        // memory, without the disk.
        const ClipCounts counts = provider->GetClipCounts();
        facts.history.clips = counts.clips;
        facts.history.starred = counts.starred;
        copy(facts);
        return;
    }
    // Both lambdas hold copies of what they use, because they can run after this function has
    // returned. The counting one is given the opener alone and touches neither the tab nor the
    // provider.
    host.Counter().Run(
        [open](const std::atomic<bool>& cancel) {
            HistoryFileInfo info;
            try {
                // The connection belongs to this block and is closed before the result is handed
                // on, also when counting throws.
                std::unique_ptr<HistoryDatabaseConnection> conn = open(&cancel);
                const ClipCounts counts = CountClips(*conn, true);
                info.clips = int(counts.clips);
                info.starred = int(counts.starred);
            } catch (const wxSQLite3::Exception&) {
                // A database error becomes a status, so the second lambda still runs its course
                // and the other facts reach the clipboard.
                info.status = HistoryFileInfo::Failed;
            }
            return info;
        },
        [facts, copy](const HistoryFileInfo& info) mutable {
            // The lambda is mutable because it completes its own copy of the facts. Any status but
            // Read turns open to false here, even though the tab had the database open when the
            // facts were gathered.
            help::HistoryDatabaseFacts& db = facts.history;
            db.open = info.status == HistoryFileInfo::Read;
            db.clips = info.clips;
            db.starred = info.starred;
            copy(facts);
        });
}
