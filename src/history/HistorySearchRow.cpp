/*
 * Builds the search row's controls and turns typing, Enter and the format and date popups into
 * calls on the HistorySearch object it owns. That object calls back through the HistorySearchHost
 * methods at the end, which read the boxes, run the delay timer, enable buttons and pass list work
 * on to the tab's links. A keystroke starts a delay, and the timer event then goes to the search;
 * a format or date choice is stored, shown on its button and applied at once. The two buttons are
 * placed by hand, and UpdateDateButton must measure the date button before UpdateFormatButton
 * shares out the width.
 */
#include "history/HistorySearchRow.h"

#include "core/options/LiveOptions.h"
#include "core/history/DatePresets.h"
#include "core/history/HistoryCommands.h"
#include "core/history/HistoryKeys.h"
#include "core/hotkeys/HotkeyModel.h"
#include "history/ApplicationChoices.h"
#include "history/DateRangeDlg.h"
#include "history/HistoryMenus.h"
#include "kit/FluentIconButton.h"
#include "kit/FluentIcons.h"
#include "kit/FluentSearchBox.h"
#include "kit/FluentToolTip.h"
#include "kit/UiThemeSetup.h"
#include "tabs/MyTabFrameBase.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include <algorithm>

namespace {

// Icons of the row's buttons (24 x 24).
constexpr int kIconFilterDismiss24 = 4;
constexpr int kIconTarget24 = 5;

// What a button takes beyond its text: the toolkit's padding and border.
constexpr int kButtonPadding = 24;

// Measured in the font the button was given, not asked of the toolkit: a
// button that has not been drawn since its font changed answers with the
// old font (a tab not shown since the start, after the options' OK).
wxSize TextSize(wxWindow* button, const wxString& text)
{
    wxClientDC dc(button);
    dc.SetFont(button->GetFont());
    return dc.GetTextExtent(text);
}

// Set only when it changes: once the buttons' font had changed off the
// screen (the tab not shown since the start, the options' OK), a label set
// again on a shown button was drawn empty.
void SetButtonLabel(wxButton* button, const wxString& label)
{
    if (button->GetLabel() == label)
        return;
    button->SetLabel(label);
}

// The colour goes into the picture itself, so a change of theme needs a new bundle, which
// ApplyStyle sets.
wxBitmapBundle RowIcon(int id, const ThemeColour& colour)
{
    return FluentIcons::Get(id, ToWx(colour), wxSize(24, 24));
}

// Climbs from the window through its parents, so the box itself counts as within. A null window
// ends the loop at once and gives false.
bool Within(const wxWindow* window, const wxWindow* box)
{
    for (const wxWindow* w = window; w; w = w->GetParent())
        if (w == box)
            return true;
    return false;
}

} // namespace

// The order matters: the search state and the format names must exist before CreateControls, since
// the format button takes its first label from the names and placing the buttons asks the search
// for its format and dates.
HistorySearchRow::HistorySearchRow(MyTabFrameBase* tab, Links links)
    : wxPanel(tab, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL, "panel"),
      m_tab(tab),
      m_links(std::move(links)),
      m_search(std::make_unique<HistorySearch>(static_cast<HistorySearchHost&>(*this)))
{
    // The position in this list is the format index that the popup and HistorySearch exchange, so
    // a name moved here would stand for another filter. Entry 0 is also the label the button
    // starts with.
    for (const wxString& name : {_("Any format"), _("Any text format"), _("Plain text"), _("Rich Text (RTF)"),
                                 _("HTML"), _("Image"), _("List of files"), _("Unknown data format")})
        m_formatNames.Add(name);
    m_timer.SetOwner(this, ID_TIMER_SEARCH);
    CreateControls();

    // Text events are command events and climb from the boxes to this panel, so one pair of
    // handlers serves all three boxes and tells them apart by id.
    for (int id : {int(ID_SEARCH), int(ID_SEARCH_TITLE), int(ID_SEARCH_APP)}) {
        Bind(wxEVT_TEXT, &HistorySearchRow::OnSearchText, this, id);
        Bind(wxEVT_TEXT_ENTER, &HistorySearchRow::OnSearchEnter, this, id);
    }
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_search->OnTimer(); }, ID_TIMER_SEARCH);
    Bind(wxEVT_BUTTON, &HistorySearchRow::OnFilterFormatClick, this, ID_FORMAT_BUTTON);
    Bind(wxEVT_BUTTON, &HistorySearchRow::OnFilterDateClick, this, ID_DATE_BUTTON);
    // Comes last because it needs the search and both buttons; it also places the format button.
    UpdateDateButton();
}

HistorySearchRow::~HistorySearchRow()
{
    m_timer.Stop();
}

void HistorySearchRow::CreateControls()
{
    const UiTheme& theme = GetUiTheme();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    auto* searchSizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(searchSizer, 0, wxEXPAND | wxTOP | wxBOTTOM, FromDIP(6));
    m_searchBox = new FluentSearchBox(this, ID_SEARCH, _("Type to search..."), true,
                                      wxTE_PROCESS_ENTER | wxTE_NOHIDESEL);
    SetFluentToolTip(m_searchBox, _("Type to search...") + "\n" +
                                      _("Use % as a wildcard, e.g. http://%.edu finds all .edu links."));
    searchSizer->Add(m_searchBox, 1, wxEXPAND | wxRIGHT, FromDIP(6));

    m_clearFilter = new FluentIconButton(this, ID_CLEAR_FILTER, RowIcon(kIconTarget24, theme.SecondaryText),
                                         _("Clear filter, keep selection") + " (" +
                                             ShortcutDisplayText("Ctrl+F9") + ")");
    // No filter is set yet at the start. From here on EnableFilterButtons switches this button and
    // the reset button together.
    m_clearFilter->Disable();
    searchSizer->Add(m_clearFilter, 0, wxEXPAND | wxRIGHT, FromDIP(6));
    m_resetFilter = new FluentIconButton(this, ID_RESET_FILTER, RowIcon(kIconFilterDismiss24, theme.SecondaryText),
                                         _("Reset filter and show all clips") + " (F9)");
    m_resetFilter->Disable();
    searchSizer->Add(m_resetFilter, 0, wxEXPAND);

    m_advancedSizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_advancedSizer, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    m_advancedSizer->Add(boxes, 0, wxEXPAND | wxBOTTOM, FromDIP(6));
    m_titleBox = new FluentSearchBox(this, ID_SEARCH_TITLE, _("Title or original URL"), false, wxTE_PROCESS_ENTER);
    SetFluentToolTip(m_titleBox, _("Title or original URL"));
    boxes->Add(m_titleBox, 1, wxEXPAND | wxRIGHT, FromDIP(6));
    m_appBox = new FluentSearchBox(this, ID_SEARCH_APP, _("Application"), false, wxTE_PROCESS_ENTER);
    SetFluentToolTip(m_appBox, _("Application"));
    boxes->Add(m_appBox, 1, wxEXPAND);
    m_appChoices = std::make_unique<ApplicationChoices>(m_appBox, m_links.provider);

    // Parent of the format and date buttons, without a sizer of its own. Their clicks climb
    // through it to the handlers that the constructor binds on the row.
    m_filterPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL,
                                "panel");
    m_filterPanel->SetMinSize(wxSize(-1, FromDIP(30)));
    m_advancedSizer->Add(m_filterPanel, 0, wxEXPAND);
    m_formatButton = new wxButton(m_filterPanel, ID_FORMAT_BUTTON, m_formatNames[0], wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "button");
    m_dateButton = new wxButton(m_filterPanel, ID_DATE_BUTTON, _("Any date"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    // The buttons are placed by hand: the format button gives way to the date's.
    m_filterPanel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // A new width changes both the date button's place and how much of the format's name fits,
        // so both are worked out again on every resize.
        UpdateFormatButton();
        event.Skip();
    });

    wxWindowUpdateLocker freeze(this);
    sizer->Show(m_advancedSizer, m_tab->Host().Live().AdvancedSearch, true);
    Layout();
}

wxTextCtrl* HistorySearchRow::Editor() const
{
    return m_searchBox->GetEditor();
}

// The reset button answers for both, since EnableFilterButtons never sets one without the other.
bool HistorySearchRow::FilterButtonsEnabled() const
{
    return m_resetFilter->IsEnabled();
}

// The boxes are tested by ancestry because the keyboard focus lies in the editor inside them, not
// in the box; the two icon buttons are compared directly. A null window gives Other.
historykeys::Source HistorySearchRow::KeySource(const wxWindow* window) const
{
    using historykeys::Source;
    if (Within(window, m_searchBox))
        return Source::SearchBox;
    if (Within(window, m_titleBox))
        return Source::TitleBox;
    if (Within(window, m_appBox))
        return Source::AppBox;
    if (window == m_resetFilter)
        return Source::ResetButton;
    if (window == m_clearFilter)
        return Source::ClearButton;
    return Source::Other;
}

// The row's height changes, so its cached best size is dropped before the tab, not just the row,
// is laid out again. The buttons are placed explicitly at the end, since a panel whose size stayed
// the same sends no size event.
void HistorySearchRow::ShowAdvanced(bool on)
{
    GetSizer()->Show(m_advancedSizer, on, true);
    InvalidateBestSize();
    m_tab->Layout();
    UpdateFormatButton();
}

// With fontOnly the colours of the row, its panel and the icon buttons stay, as do the icons; the
// search boxes get font and colours either way. Fonts are set before UpdateDateButton because it
// measures the label in the button's own font.
void HistorySearchRow::ApplyStyle(bool fontOnly)
{
    const UiTheme& theme = GetUiTheme();
    const wxFont font = GetInterfaceFont();
    const wxColour background = ToWx(theme.ControlBackground);
    const wxColour foreground = ToWx(theme.Text);
    SetFont(font);
    m_searchBox->ApplyStyle(font, background, foreground);
    for (FluentIconButton* button : {m_resetFilter, m_clearFilter}) {
        button->SetFont(font);
        if (!fontOnly) {
            button->SetButtonBackground(background);
            button->SetBitmap(RowIcon(button == m_resetFilter ? kIconFilterDismiss24 : kIconTarget24, theme.Text));
        }
    }
    m_titleBox->ApplyStyle(font, background, foreground);
    m_appBox->ApplyStyle(font, background, foreground);
    m_formatButton->SetFont(font);
    m_dateButton->SetFont(font);
    if (!fontOnly) {
        SetBackgroundColour(ToWx(theme.WindowBackground));
        m_filterPanel->SetBackgroundColour(ToWx(theme.WindowBackground));
    }
    UpdateDateButton(); // sizes the date button, then places both
    InvalidateBestSize();
    Layout();
}

// Without a configuration or a stored value the count is 100 for Less and 1000 for More. A
// negative value becomes 0: cast as it is, -5 would turn into an enormous unsigned count.
uint64_t HistorySearchRow::ConfiguredCount(bool less)
{
    wxConfigBase* config = wxConfigBase::Get();
    const int64_t fallback = less ? 100 : 1000;
    if (!config)
        return uint64_t(fallback);
    const int64_t n = config->ReadLongLong(less ? "/Options/countLastClipsToShowLess"
                                                : "/Options/countLastClipsToShowMore",
                                           fallback);
    return n < 0 ? 0 : uint64_t(n);
}

// Less is the default when nothing is stored. Only the value 1 means Less; any other number, 0
// included, counts as More.
bool HistorySearchRow::StoredModeIsLess()
{
    wxConfigBase* config = wxConfigBase::Get();
    return !config || config->ReadLong("/Options/countClipsToShowMode", 1) == 1;
}

// ---- Events ---------------------------------------------------------------

void HistorySearchRow::OnSearchText(wxCommandEvent& event)
{
    event.Skip();
    // With no store there is nothing to search, so neither the layout nor the timer is touched.
    if (!SearchProvider())
        return;
    // Only the main box has its keyboard layout tracked; SearchBoxes later hands that layout to
    // the search along with the text.
    if (event.GetId() == ID_SEARCH)
        m_tab->TrackSearchKeyboardLayout(Editor()->GetValue());
    // Clamped while still 64 bits wide, so the cast to int cannot overflow: 0 becomes 1 ms and
    // 100000 becomes 60000 ms.
    const int64_t delay = m_tab->Host().Live().IncrementalSearchDelay;
    m_search->OnSearchText(int(std::clamp<int64_t>(delay, 1, 60000)));
}

void HistorySearchRow::OnSearchEnter(wxCommandEvent&)
{
    // The search handles Enter first, and only its PasteOrCopy answer leads on to a command for
    // the tab.
    if (m_search->OnSearchEnter() != HistorySearch::EnterAction::PasteOrCopy)
        return;
    // Queued rather than processed here, so the command runs after this key's event has been dealt
    // with. The queue takes ownership of the new event.
    m_tab->GetEventHandler()->QueueEvent(new wxCommandEvent(
        wxEVT_MENU, m_tab->Host().Live().PastingClipIsDefaultAction ? historycmd::Paste : historycmd::Copy));
}

// The button's rectangle is relative to the filter panel, so its lower left corner goes through
// that panel to the screen and from there to the tab.
wxPoint HistorySearchRow::PopupPointUnder(const wxWindow* button) const
{
    const wxRect r = button->GetRect();
    return m_tab->ScreenToClient(m_filterPanel->ClientToScreen(wxPoint(r.x, r.y + r.height)));
}

void HistorySearchRow::OnFilterFormatClick(wxCommandEvent&)
{
    std::vector<wxString> names(m_formatNames.begin(), m_formatNames.end());
    std::unique_ptr<wxMenu> menu(
        historymenus::BuildFormatMenu(names, m_search->FormatIndex(), historymenus::kPopupFirstId));
    const wxPoint at = PopupPointUnder(m_formatButton);
    const int chosen = m_links.choose(*menu, at);
    // Menu ids count up from kPopupFirstId, so kPopupFirstId + 2 is index 2, "Plain text". A
    // dismissed menu or an id outside the names leaves the filter alone.
    const int index = chosen - historymenus::kPopupFirstId;
    if (chosen == wxID_NONE || index < 0 || size_t(index) >= m_formatNames.size())
        return;
    m_search->SetFormatIndex(index);
    UpdateFormatButton();
    m_search->ApplySearch();
}

void HistorySearchRow::OnFilterDateClick(wxCommandEvent&)
{
    std::unique_ptr<wxMenu> menu(historymenus::BuildDateMenu(historymenus::kPopupFirstId));
    const wxPoint at = PopupPointUnder(m_dateButton);
    const int chosen = m_links.choose(*menu, at);
    const int choice = chosen - historymenus::kPopupFirstId;
    bool changed = false;
    // Choices below kDateRangeOffset are presets, worked out from today's date; the one equal to
    // it opens the dialog for a range of one's own. Cancelling that dialog changes nothing and
    // starts no search.
    if (chosen != wxID_NONE && choice >= 0 && choice < historymenus::kDateRangeOffset) {
        const datefilter::Range range = datefilter::ForPreset(choice, wxDateTime::Today());
        m_search->SetDates(range.from, range.to, range.preset);
        changed = true;
    } else if (choice == historymenus::kDateRangeOffset) {
        DateRangeDlg dialog(m_tab, m_search->DateFrom(), m_search->DateTo());
        if (dialog.ShowModal() == wxID_OK) {
            // A range picked by hand is passed with AnyDate as its preset, so that preset alone
            // does not mean that no dates are set.
            m_search->SetDates(dialog.From(), dialog.To(), datefilter::AnyDate);
            changed = true;
        }
    }
    if (!changed)
        return;
    UpdateDateButton();
    m_search->ApplySearch();
}

// ---- Format and date buttons ----------------------------------------------

void HistorySearchRow::UpdateFormatButton()
{
    if (!m_filterPanel || !m_formatButton || !m_dateButton)
        return;
    const int formatIndex = m_search->FormatIndex();
    const wxString full = formatIndex >= 0 && size_t(formatIndex) < m_formatNames.size()
                              ? m_formatNames[formatIndex]
                              : wxString();
    // The tooltip keeps the full name, as the label may be cut below.
    SetFluentToolTip(m_formatButton, full);
    const wxSize panel = m_filterPanel->GetClientSize();
    const int W = panel.x, H = panel.y;
    // The date button gets its minimum width first, at the right edge, but never more than the
    // panel has. That minimum comes from UpdateDateButton.
    const int d = std::min(m_dateButton->GetMinSize().x, W);
    m_dateButton->SetSize(W - d, 0, d, H);
    const wxString mark = datefilter::WithMenuMark(wxString());
    int h = std::max(TextSize(m_formatButton, datefilter::WithMenuMark(full)).x + FromDIP(kButtonPadding),
                     FromDIP(120));
    // The format button gets at most half the panel and never reaches the date button. With W =
    // 400 and d = 150 the limit is min(250, 200) = 200; with W = 200 it is min(50, 100) = 50.
    h = std::min(h, std::min(W - d, W / 2));
    if (h <= 0) {
        // No room: the button keeps its last place, with the whole text.
        SetButtonLabel(m_formatButton, datefilter::WithMenuMark(full));
        return;
    }
    wxClientDC dc(m_formatButton);
    dc.SetFont(m_formatButton->GetFont());
    // Room for the name alone: the menu mark and padding come off first and the mark is added
    // after the cut, so shortening never removes it. At 100% scaling, a width of 200 and a mark of
    // 15 leave 200 - 15 - 24 = 161 pixels.
    const int room = std::max(0, h - dc.GetTextExtent(mark).x - FromDIP(kButtonPadding));
    const wxString shown = wxControl::Ellipsize(full, dc, wxELLIPSIZE_END, room);
    // Too narrow for even a cut text: the whole one, clipped, says more
    // than an empty button.
    SetButtonLabel(m_formatButton, datefilter::WithMenuMark(shown.empty() ? full : shown));
    m_formatButton->SetSize(0, 0, h, H);
}

void HistorySearchRow::UpdateDateButton()
{
    if (!m_dateButton || !m_filterPanel)
        return;
    datefilter::Range range{m_search->DateFrom(), m_search->DateTo(), m_search->DatePreset()};
    SetButtonLabel(m_dateButton, datefilter::WithMenuMark(datefilter::ButtonText(range, &FormatShortDate)));
    // Cleared first because wxWidgets does not report a best size below the minimum: the height
    // needed by an earlier, larger font would otherwise stay.
    m_dateButton->SetMinSize(wxDefaultSize);
    const wxSize text = TextSize(m_dateButton, m_dateButton->GetLabel());
    wxSize best = m_dateButton->GetBestSize();
    // At 100% scaling a text 80 pixels wide gives 104 and is raised to 120, while one of 130 gives
    // 154. The toolkit's own width is not used at all, its height only as a lower bound.
    best.x = std::max(text.x + FromDIP(kButtonPadding), FromDIP(120));
    best.y = std::max({best.y, text.y + FromDIP(kButtonPadding) / 2, FromDIP(30)});
    m_dateButton->SetMinSize(best);
    // The panel takes its height from the date button, and the format button then fills that
    // height. A minimum width of 0 keeps the buttons from widening the tab.
    m_filterPanel->SetMinSize(wxSize(0, best.y));
    UpdateFormatButton();
}

// ---- HistorySearchHost ----------------------------------------------------

MyDataProvider* HistorySearchRow::SearchProvider()
{
    return m_links.provider();
}

// Reads the boxes afresh on each call. An unknown keyboard layout is passed as -1. The title and
// application texts go along even while the advanced row is hidden; the advanced flag tells the
// search which case it is.
HistoryFilterInput HistorySearchRow::SearchBoxes()
{
    const LiveOptions& live = m_tab->Host().Live();
    HistoryFilterInput in;
    in.searchText = Editor()->GetValue();
    in.searchLayout = m_tab->GetSearchKeyboardLayout().value_or(-1);
    in.otherLayouts = live.SearchOtherKeyboardLayouts;
    in.advanced = live.AdvancedSearch;
    in.appText = m_appBox->GetEditor()->GetValue();
    in.titleOrUrlText = m_titleBox->GetEditor()->GetValue();
    return in;
}

size_t HistorySearchRow::ListRowCount()
{
    return m_links.rowCount();
}

int HistorySearchRow::ListOldestId()
{
    return m_links.oldestId();
}

void HistorySearchRow::StartSearchTimer(int ms)
{
    // Starting a running wxTimer restarts it, so a further call puts the search off again instead
    // of adding a second tick.
    m_timer.StartOnce(ms);
}

void HistorySearchRow::StopSearchTimer()
{
    m_timer.Stop();
}

void HistorySearchRow::EnableFilterButtons(bool on)
{
    m_resetFilter->Enable(on);
    m_clearFilter->Enable(on);
}

void HistorySearchRow::EmptySearchBoxes()
{
    for (FluentSearchBox* box : {m_searchBox, m_titleBox, m_appBox})
        if (!box->GetEditor()->IsEmpty())
            box->GetEditor()->ChangeValue(wxString());
    // For the same reason the layout tracking has to be told here that the text is gone.
    m_tab->TrackSearchKeyboardLayout(wxString());
}

void HistorySearchRow::UpdateFilterButtonLabels()
{
    UpdateDateButton(); // places both buttons
}

void HistorySearchRow::ReloadList(const std::vector<ClipListRow>* rows)
{
    m_links.reload(rows);
}

void HistorySearchRow::LoadMoreItems(const std::vector<ClipListRow>* rows)
{
    m_links.loadMore(rows);
}

void HistorySearchRow::LogSearchError(const wxString& message)
{
    // The message is passed as an argument, not as the format, because a % in it would otherwise
    // be read as a format specifier.
    wxLogError("%s", message);
}

uint64_t HistorySearchRow::ConfiguredRowLimit()
{
    // Mode and count are both read on each call, so a changed setting counts from the next request
    // on.
    return ConfiguredCount(StoredModeIsLess());
}
