/*
 * Builds a modal dialog whose controls start from the stored settings, and writes back what
 * differs when the user continues. The Continue button leads to ApplyAndClose, which goes straight
 * to Apply unless the new image limit calls for a question. In that case the expired images are
 * first counted on a worker where a second connection is available, and AskThenApply puts the
 * question before Apply runs. While a count is under way m_counting blocks a second Continue, and
 * the retention controls are locked because Apply reads them again. Closing the dialog any other
 * way ends it without passing through Apply.
 */
#include "help/WhatsNewDlg.h"

#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/WorkerConnection.h"
#include "core/help/WhatsNewRules.h"
#include "core/history/HistoryTabRules.h"
#include "core/kit/SettingsLayout.h"
#include "core/program/Languages.h"
#include "core/program/StartStatistics.h"
#include "help/HelpHost.h"
#include "help/HelpUi.h"
#include "kit/FluentToggle.h"
#include "kit/GuiHelpers.h"
#include "kit/SettingsUi.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/KeyboardLayouts.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/MyTabFrameBase.h"
#include "tabs/TabList.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>

namespace {

// The factor multiplies the parent's current font size, so the parent needs its final font before
// this is called: with a 10 point parent, 1.8 gives 18 points. The colour is read from the theme
// once, at creation.
wxStaticText* MakeHeading(wxWindow* parent, const wxString& text, double factor)
{
    auto* heading = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    wxFont font = parent->GetFont();
    font.SetNumericWeight(700);
    font.SetFractionalPointSize(font.GetFractionalPointSize() * factor);
    heading->SetFont(font);
    heading->SetForegroundColour(ToWx(GetUiTheme().Text));
    return heading;
}

// The steps are the menu and page labels leading to the same setting in the options, in the order
// the user follows them. The hint goes to the end of the card's sizer, so it has to be added right
// after the row it explains.
void AddChangeLaterHint(FluentSettingsCard* card, wxScrolledWindow* page, const std::vector<wxString>& steps)
{
    wxStaticText* hint = SettingsUi::Label(card, page, help::ChangeLaterHint(steps), true);
    wxFont font = card->GetFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 0.9);
    hint->SetFont(font);
    card->GetSizer()->Add(hint, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIPScaled(card, 16));
}

// Each call fills the next cell of the grid, so the order of the calls decides the layout: with
// two columns, the first and second items share a row.
void AddImprovementItem(wxWindow* parent, wxSizer* grid, const wxString& title, const wxString& description)
{
    auto* item = new wxBoxSizer(wxVERTICAL);
    item->Add(MakeHeading(parent, title, 1.0), 0, wxBOTTOM, parent->FromDIP(3));
    auto* text = new wxStaticText(parent, wxID_ANY, description);
    text->SetForegroundColour(ToWx(GetUiTheme().SecondaryText));
    // Wrap breaks the text that is set at this moment, so it has to come after the label has its
    // description.
    text->Wrap(FromDIPScaled(parent, 240));
    item->Add(text, 0, wxEXPAND);
    grid->Add(item, 1, wxEXPAND | wxBOTTOM, parent->FromDIP(12));
}

// The settings labels wrap to the width they are given; a minimum as wide
// as their unwrapped text would widen the page beyond the dialog instead.
void LimitLabelWidths(wxWindow* root, int width)
{
    for (wxWindow* child : root->GetChildren()) {
        // GetMinSize gives the explicitly set minimum, -1 where there is none, so only labels with
        // a wider minimum are narrowed. The height of -1 leaves that dimension to the label's best
        // size.
        if (auto* label = dynamic_cast<wxStaticText*>(child); label && label->GetMinSize().x > width)
            label->SetMinSize(wxSize(width, -1));
        LimitLabelWidths(child, width);
    }
}

} // namespace

// A null historyTab is allowed: the retention controls are then shown disabled and the hint naming
// the tab is left out. The font is set on the dialog before the children are created, since they
// take their sizes from it.
WhatsNewDlg::WhatsNewDlg(wxWindow* parent, HelpHost& host, MyTabFrameBase* historyTab, size_t layoutCount,
                         bool afterUpgrade)
    : wxDialog(parent, wxID_ANY, _("What's new"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_host(host), m_tab(historyTab)
{
    const UiTheme& theme = GetUiTheme();
    ApplyThemeToWindowFrame(this);
    wxFont font = GetInterfaceFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.1);
    SetFont(font);
    SetBackgroundColour(ToWx(theme.SurfaceBackground));
    SetForegroundColour(ToWx(theme.Text));
    SetIcon(helpui::ProgramIcon(32).GetIcon(wxSize(32, 32)));
    SetEscapeId(wxID_CANCEL);
    auto S = [this](int v) { return FromDIPScaled(this, v); };

    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    auto* page = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL);
    SettingsUi::InitPage(page);
    // Scrolled by the pixel: the toolkit counts the range in whole units and
    // the view in whole units rounded down, so with larger units the page
    // scrolls up to two units past its end, a blank band below the link.
    const int unit = page->FromDIP(20);
    page->SetScrollRate(unit, 1);
    // The wheel moves it as far as it did with units of that size.
    page->Bind(wxEVT_MOUSEWHEEL, [page, step = unit](wxMouseEvent& e) {
        // Horizontal wheel events go on to the default handling, and a delta of zero must not
        // reach the division below.
        if (e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || e.GetWheelDelta() <= 0) {
            e.Skip();
            return;
        }
        // The vertical scroll unit is one pixel, so the view start is a pixel position. A notch
        // with rotation 120, delta 120 and 3 lines per action gives 3 lines, and with a step of 20
        // the page moves 60 pixels. Rotation away from the user is positive and lowers the
        // position, which stops at 0; the -1 keeps the horizontal position.
        const int lines = e.GetWheelRotation() * e.GetLinesPerAction() / e.GetWheelDelta();
        page->Scroll(-1, std::max(0, page->GetViewStart().y - lines * step));
    });
    page->SetBackgroundColour(ToWx(theme.SurfaceBackground));
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(pageSizer);
    auto* content = new wxBoxSizer(wxVERTICAL);
    pageSizer->Add(content, 1, wxEXPAND | wxALL, S(24));

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->Add(new wxStaticBitmap(page, wxID_ANY, helpui::ProgramIcon(S(48))), 0,
                wxALIGN_CENTRE_VERTICAL | wxRIGHT, S(16));
    auto* titles = new wxBoxSizer(wxVERTICAL);
    if (afterUpgrade) {
        wxStaticText* updated = MakeHeading(page, _("KESTRIVON UPDATED"), 0.9);
        updated->SetForegroundColour(ToWx(theme.Accent));
        titles->Add(updated, 0, wxBOTTOM, S(3));
    }
    titles->Add(MakeHeading(page, _("What's new"), 1.8), 0, wxBOTTOM, S(4));
    titles->Add(SettingsUi::Label(page, page, _("Discover the new settings and improvements in this version."), true),
                0, wxEXPAND);
    header->Add(titles, 1, wxEXPAND);
    content->Add(header, 0, wxEXPAND | wxBOTTOM, S(18));

    content->Add(MakeHeading(page, _("Make it yours"), 1.1), 0, wxBOTTOM, S(8));
    auto* cardHolder = new wxBoxSizer(wxVERTICAL);
    FluentSettingsCard* card = SettingsUi::AddCard(page, cardHolder, wxString(), false);
    content->Add(cardHolder, 0, wxEXPAND);

    wxConfigBase* config = wxConfigBase::Get();
    // Retention belongs to a tab and is read from its config path. A value of 1 or more means that
    // a limit is set; without a tab it counts as 0, no limit.
    const int current = m_tab ? GetImageRetentionDays(*config, m_tab->GetConfigPath()) : 0;
    m_limitImages = SettingsUi::AddToggle(card, wxID_ANY, _("Limit how long images are kept"), "WhatsNewLimitImages");
    m_limitImages->SetValue(current >= 1);
    m_limitImages->Enable(m_tab != nullptr);
    SettingsUi::Row row = SettingsUi::AddRow(
        card, page, _("Image retention (days)"),
        _("Unstarred images older than this are permanently deleted when the database opens and once a day. "
          "Starred images are kept."));
    // The box accepts 1 to 360 days, so it cannot express "no limit": that is said by the toggle
    // alone, and the box still needs a starting number when no limit is stored.
    m_days = new wxSpinCtrl(row.row, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                            360, help::InitialRetentionDays(current), "WhatsNewRetentionDays");
    // GTK puts both arrow buttons beside the number and needs the room.
    KeepNativeWidth(m_days, S(85));
    m_days->SetValue(help::InitialRetentionDays(current));
    m_days->SetHelpText(_("Image retention (days)"));
    // The number can be edited only while the limit is on. The toggle's handler and SetCounting
    // keep the same rule later.
    m_days->Enable(m_tab != nullptr && current >= 1);
    row.sizer->Add(m_days, 0, wxALIGN_CENTRE_VERTICAL);
    if (m_tab) {
        const wxString title = ScopedTitle(1, config->Read(m_tab->GetConfigPath() + "/TabName", wxString()));
        AddChangeLaterHint(card, page, {_("&File"), _("&Options"), _("Database"), title});
    }
    // When the toggle is not offered m_searchLayouts stays null, which Apply has to check before
    // using it.
    if (help::OffersLayoutSearch(layoutCount)) {
        m_searchLayouts = SettingsUi::AddToggle(card, wxID_ANY, _("Also search in other keyboard layouts"),
                                                "WhatsNewSearchLayouts");
        m_searchLayouts->SetValue(host.LiveForChange().SearchOtherKeyboardLayouts);
        wxStaticText* about = SettingsUi::Label(
            card, page, _("Use the keyboard layouts of your desktop when searching clipboard history and snippets."),
            true);
        card->GetSizer()->Add(about, 0, wxEXPAND | wxALL, S(16));
        AddChangeLaterHint(card, page, {_("&File"), _("&Options"), _("Advanced")});
    }
    card->GetSizer()->AddSpacer(S(8));

    content->Add(MakeHeading(page, _("Other improvements"), 1.1), 0, wxTOP | wxBOTTOM, S(14));
    auto* grid = new wxFlexGridSizer(2, S(8), S(20));
    grid->AddGrowableCol(0, 1);
    grid->AddGrowableCol(1, 1);
    AddImprovementItem(page, grid, _("New hotkeys"),
                       _("Use double or triple presses of Ctrl, Shift or Alt for global commands."));
    AddImprovementItem(page, grid, _("Custom themes"), _("Create your own themes and choose interface colours."));
    AddImprovementItem(page, grid, _("Smoother search"), _("Clipboard history searches run in the background."));
    AddImprovementItem(page, grid, _("Snippets"), _("Sort snippets and restore them from a backup."));
    content->Add(grid, 0, wxEXPAND);

    const wxString language = GetBaseLanguageCode(config->Read(kLanguageKey, wxString()));
    content->Add(helpui::MakeLink(page, _("See all changes on the website"),
                                  help::ChangesLink(kProductSite, language), host.Links(), wxHL_DEFAULT_STYLE),
                 0, wxALIGN_RIGHT | wxTOP, S(4));

    // This walks the children that exist now, so it must come after the last label is added and
    // before the page is measured below.
    LimitLabelWidths(page, S(240));
    dialogSizer->Add(page, 1, wxEXPAND);
    dialogSizer->Add(new wxStaticLine(this), 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* proceed = new wxButton(this, wxID_OK, _("Continue"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "WhatsNewContinue");
    proceed->SetDefault();
    m_continue = proceed;
    buttons->Add(proceed, 0);
    dialogSizer->Add(buttons, 0, wxEXPAND | wxALL, S(14));
    SetSizer(dialogSizer);

    m_limitImages->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
        // Turning the limit off only disables the number; it keeps its value in case the limit is
        // turned on again.
        m_days->Enable(m_limitImages->GetValue());
        e.Skip();
    });
    // The event is not skipped: the dialog's default handling of wxID_OK would close it at once,
    // even while images are being counted or after the question was declined.
    proceed->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ApplyAndClose(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
    // The escape id finds no Cancel button here: Escape closes as the close
    // box does, changing nothing.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && !e.HasAnyModifiers())
            Close();
        else
            e.Skip();
    });
    helpui::BindEnterOnLinks(this);

    // As large as the page wants, within the work area of the main window's
    // display; the page scrolls when the screen is smaller.
    const int displayIndex = wxDisplay::GetFromWindow(parent ? parent : this);
    // A window that lies on no display gives wxNOT_FOUND, and the first display is used instead.
    const wxRect area = wxDisplay(displayIndex == wxNOT_FOUND ? 0u : unsigned(displayIndex)).GetClientArea();
    // A first size, needed because the labels wrap to the width and the page's height depends on
    // that. On a work area 640 pixels wide at 100% scaling the width is at most 600.
    SetClientSize(std::min(area.width - FromDIP(40), S(700)), std::min(area.height - FromDIP(60), S(720)));
    SetMinSize(wxSize(FromDIP(400), FromDIP(320)));
    Layout();
    page->Layout();
    page->FitInside();
    const int frameHeight = GetSize().y - GetClientSize().y;
    // The sizer's own height: the virtual size never falls below the page's
    // client height, so it would keep the first guess however short the page.
    const int wanted = pageSizer->GetMinSize().y + GetClientSize().y - page->GetClientSize().y;
    // The wanted height is the page's content plus what the dialog holds outside the page. With
    // content of 500, a client height of 720 and a page height of 650, the other 70 are the line
    // and the button row, and the result is 570. The frame is subtracted from the limit because
    // this sets the client size only.
    SetClientSize(GetClientSize().x, std::min(area.height - frameHeight - FromDIP(20), wanted));
    Layout();
    helpui::CentreOnDisplay(this);
}

bool WhatsNewDlg::ApplyAndClose()
{
    // One count at a time: a second run would lead to a second question and a second Apply.
    if (m_counting)
        return false;
    wxConfigBase* config = wxConfigBase::Get();
    const int current = m_tab ? GetImageRetentionDays(*config, m_tab->GetConfigPath()) : 0;
    const help::RetentionChange change =
        help::RetentionOnContinue(m_tab != nullptr, m_limitImages->GetValue(), m_days->GetValue(), current);
    if (!change.ask)
        return Apply();
    HistoryTabActions* actions = HistoryOf(m_tab);
    // Without an open history the opener stays empty, and the question is reached with an unknown
    // count.
    MyDataProvider* provider = actions && m_tab->IsDatabaseOpen() ? actions->GetProvider() : nullptr;
    history::ConnectionOpener open;
    if (provider)
        open = history::WorkerConnectionOpener(*provider, true);
    if (!open) // a history in memory: only its own connection could count
        return AskThenApply(change.days, std::nullopt);
    // The count reads every image row: on a worker, with the settings held
    // still until it is back.
    SetCounting(true);
    // The dialog can be closed and destroyed before the count returns. The weak reference is then
    // null, and the result is dropped.
    wxWeakRef<WhatsNewDlg> self(this);
    const int days = change.days;
    m_host.Counter().Run(
        [open, days](const std::atomic<bool>& cancel) {
            HistoryFileInfo info;
            try {
                std::unique_ptr<HistoryDatabaseConnection> conn = open(&cancel);
                // An SQLite error here, on opening or on counting, becomes the status Failed, so
                // it does not leave the worker function as an exception.
                info.expiredImages = CountExpiredImageClips(*conn, days, true);
            } catch (const wxSQLite3::Exception&) {
                info.status = HistoryFileInfo::Failed;
            }
            return info;
        },
        [self, days](const HistoryFileInfo& info) {
            if (!self)
                return;
            // The controls come back before the question, because after a "No" TakeKeyboard gives
            // the focus to Continue, which must be enabled to take it.
            self->SetCounting(false);
            // A failed count is passed on as nullopt, not as 0: zero expired images would mean
            // there is nothing to ask.
            self->AskThenApply(days, info.status == HistoryFileInfo::Read ? std::optional<int>(info.expiredImages)
                                                                          : std::nullopt);
        });
    return false;
}

void WhatsNewDlg::TakeKeyboard()
{
    wxWindow* focus = FindFocus();
    // A control of this dialog that the user has moved to keeps the focus. No focus at all, or
    // focus in another window, goes to Continue.
    if (focus && focus != m_continue && wxGetTopLevelParent(focus) == this)
        return;
    // Set again even where the toolkit still names Continue: the window
    // itself may have lost the keyboard with the question.
    m_continue->SetFocus();
    Raise();
}

// The limit and its number stay locked during a count so that the days counted and asked about are
// the ones Apply reads from the controls afterwards.
void WhatsNewDlg::SetCounting(bool counting)
{
    m_counting = counting;
    m_continue->Enable(!counting);
    m_limitImages->Enable(!counting);
    m_days->Enable(!counting && m_limitImages->GetValue());
}

// Declining writes nothing at all, the layout setting included, since both are written only in
// Apply.
bool WhatsNewDlg::AskThenApply(int days, std::optional<int> expiredImages)
{
    // None expired: nothing would be deleted, so nothing to ask.
    if (const auto question = help::RetentionQuestion(days, expiredImages)) {
        if (!m_host.AskYesNo(this, *question, _("Image retention"))) {
            // Continue was off while the images were counted, which left the
            // window without the keyboard: no key (Escape included) would
            // reach it until Tab.
            TakeKeyboard();
            return false;
        }
    }
    return Apply();
}

bool WhatsNewDlg::Apply()
{
    wxConfigBase* config = wxConfigBase::Get();
    const int current = m_tab ? GetImageRetentionDays(*config, m_tab->GetConfigPath()) : 0;
    // Worked out again from the controls and the stored value, so Apply needs no arguments and
    // serves the paths with and without a question alike.
    const help::RetentionChange change =
        help::RetentionOnContinue(m_tab != nullptr, m_limitImages->GetValue(), m_days->GetValue(), current);
    // The write goes through m_tab, so the rule may ask for one only when there is a tab; that is
    // why it is told whether one exists.
    if (change.write)
        config->Write(m_tab->GetConfigPath() + "/ImageRetentionDays", long(change.days));
    LiveOptions& live = m_host.LiveForChange();
    // An unchanged toggle is left out, which also spares the tabs a needless new search.
    if (m_searchLayouts && m_searchLayouts->IsEnabled() &&
        m_searchLayouts->GetValue() != live.SearchOtherKeyboardLayouts) {
        live.SearchOtherKeyboardLayouts = m_searchLayouts->GetValue();
        config->Write("/Options/SearchOtherKeyboardLayouts", live.SearchOtherKeyboardLayouts);
        // The live option is already changed here, so the repeated searches can use it. Tabs
        // without a search text have no result that depends on it.
        for (MyTabFrameBase* tab : m_host.Tabs())
            if (!tab->GetLastSearchText().empty())
                tab->ApplySearch();
    }
    // Writes the configuration out before the dialog ends, so the choices do not wait for a later
    // flush.
    config->Flush();
    EndModal(wxID_OK);
    return true;
}

void RunWhatsNewDialog(HelpHost& host, bool afterUpgrade)
{
    {
        // The dialog lives on the stack and is destroyed when this block ends, whether or not a
        // count is still running. ShowModal's result is not needed, because Apply has stored
        // everything by the time it returns.
        WhatsNewDlg dialog(host.Window(), host, host.CatchTab(), platform::kbd::InstalledLayouts().size(),
                           afterUpgrade);
        dialog.ShowModal();
    }
}
