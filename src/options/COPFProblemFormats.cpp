/*
 * Lets the user edit a list of clipboard format names. The list control is the only store:
 * FillList replaces its rows, Append adds one, and Names reads them back for comparison and for
 * Save. The Add button opens a menu whose commands reach OnMenu, which either asks for a name or
 * offers the names that Candidates collects from the chosen source. Edits set m_changed, and Save
 * writes nothing while it is unset.
 */
#include "options/COPFProblemFormats.h"

#include "core/clips/ClipFormats.h"
#include "core/options/LiveOptions.h"
#include "core/options/FilterLists.h"
#include "core/options/OptionKeys.h"
#include "kit/MenuIcons.h"
#include "kit/UiThemeSetup.h"
#include "options/FilterListCard.h"
#include "options/OptionsHost.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

COPFProblemFormats::COPFProblemFormats(wxWindow* parent, wxWindowID id, OptionsHost& host)
    : OptionPage(parent, id, host)
{
    CreateControls();
}

// Defined here because destroying m_menu needs the full wxMenu type, which the header only
// declares.
COPFProblemFormats::~COPFProblemFormats() = default;

void COPFProblemFormats::CreateControls()
{
    const optionrows::FilterListCard card = optionrows::AddFilterListCard(
        this, m_sizer, ID_LIST, "ProblemFormats",
        _("If capturing certain clipboard formats causes problems, add them to this list. Kestrivon will ignore these "
          "formats."));
    m_list = card.list;
    m_add = new wxButton(card.card, ID_ADD, _("&Add"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                         "AddFilterEntry");
    card.buttons->Add(m_add, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIPScaled(card.card, 8));
    auto* del = new wxButton(card.card, ID_DELETE, _("&Delete"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "DeleteFilterEntry");
    card.buttons->Add(del, 0, wxALIGN_CENTER_VERTICAL);
    card.buttons->AddStretchSpacer();
    auto* reset = new wxButton(card.card, ID_RESET, _("&Reset to default"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ResetFormats");
    card.buttons->Add(reset, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIPScaled(card.card, 8));

    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        BuildMenu();
        // The point is the lower left corner of the button, so the menu drops down beneath it. It
        // passes through screen coordinates because PopupMenu is called on the page and expects
        // the page's own.
        const wxPoint at = ScreenToClient(m_add->ClientToScreen(wxPoint(0, m_add->GetClientSize().y)));
        PopupMenu(m_menu.get(), at);
    });
    del->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    del->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) != -1); });
    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); });

    optionrows::SetUpFilterListColumn(m_list, _("List of formats"));
    // The built-in list applies only when the key does not exist. A stored empty text gives an
    // empty list, so a user who removes every format does not get the defaults back.
    FillList(m_host.Config().Read("/Options/Filters/ProblemFormats", DefaultProblemFormats()));
    Layout();
    FitInside();
}

std::vector<wxString> COPFProblemFormats::Names() const
{
    return optionrows::ListTexts(m_list);
}

// Replaces all rows but leaves m_changed alone, since filling the page at the start is not an
// edit; OnReset sets the flag itself.
void COPFProblemFormats::FillList(const wxString& text)
{
    m_list->DeleteAllItems();
    for (const wxString& name : options::ParseFormatList(text))
        m_list->InsertItem(m_list->GetItemCount(), name);
}

// Ignores empty names and names already listed. The rows are read again at each call, so a name
// that occurs twice in one selection is also added just once.
void COPFProblemFormats::Append(const wxString& name)
{
    if (!name.empty() && options::FindFormat(Names(), name) < 0)
        m_list->InsertItem(m_list->GetItemCount(), name);
}

// Builds the menu afresh and returns it, but m_menu stays the owner: the pointer is valid until
// the next call replaces the menu. Commands are bound to the menu itself and go to OnMenu.
wxMenu* COPFProblemFormats::BuildMenu()
{
    m_menu = std::make_unique<wxMenu>();
    const int style = int(m_host.Live().ToolbarSettings2);
    AppendIconItem(m_menu.get(), ID_FROM_CLIPBOARD, _("&From Clipboard"), "paste_clipboard", style, true);
    AppendIconItem(m_menu.get(), ID_FROM_DATABASE, _("From &Database"), "database", style, false);
    m_menu->Append(ID_STANDARD, _("&Standard formats"), wxString());
    AppendIconItem(m_menu.get(), ID_MANUALLY, _("Enter name &manually"), "rename", style, true);
    m_menu->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnMenu(e.GetId()); });
    return m_menu.get();
}

// Collects the names one source has to offer. An id that is not a source gives an empty result.
std::vector<wxString> COPFProblemFormats::Candidates(int id)
{
    std::vector<wxString> out;
    if (id == ID_STANDARD) {
        for (const wxString& n : GetStandardFormatNames())
            out.push_back(n);
    } else if (id == ID_FROM_CLIPBOARD) {
        for (const wxString& n : m_host.ClipboardFormatNames())
            out.push_back(n);
    } else if (id == ID_FROM_DATABASE) {
        out = m_host.RecentClipFormatNames(1000);
    }
    return out;
}

void COPFProblemFormats::OnMenu(int id)
{
    wxCHECK_RET(m_menu, "pMenu");
    // A typed name needs no selection dialog, so this case is finished before the sources are
    // looked at. Cancelling the question leaves the list and m_changed as they were.
    if (id == ID_MANUALLY) {
        wxString name;
        if (!m_host.AskText(this, _("Enter clipboard format name:"), _("Formats filter"), name))
            return;
        m_changed = true;
        Append(name);
        return;
    }
    wxCHECK_RET(id == ID_STANDARD || id == ID_FROM_CLIPBOARD || id == ID_FROM_DATABASE, "Assert failure");
    const std::vector<wxString> all = Candidates(id);
    // The test is on the whole source, before NewFormatCandidates compares it with the list. A
    // source without names opens no dialog.
    if (all.empty())
        return;
    const std::vector<wxString> candidates = options::NewFormatCandidates(Names(), all);
    wxArrayString choices;
    for (const wxString& c : candidates)
        choices.Add(c);
    wxArrayInt chosen;
    if (!m_host.ChooseSeveral(this, _("Select format(s) that should be ignored"), _("Formats filter"), choices,
                              chosen))
        return;
    // The numbers index choices, which was filled in the order of candidates, so the same index
    // finds the name. Numbers outside the range are skipped.
    for (int i : chosen)
        if (i >= 0 && size_t(i) < candidates.size())
            Append(candidates[size_t(i)]);
    if (!chosen.empty())
        m_changed = true;
}

void COPFProblemFormats::OnDelete()
{
    optionrows::DeleteSelectedEntries(m_list);
    m_changed = true;
}

// Changes only the rows shown; the configuration follows at Save.
void COPFProblemFormats::OnReset()
{
    m_changed = true;
    FillList(DefaultProblemFormats());
}

void COPFProblemFormats::Save()
{
    // An unedited page must not write: if the key is missing, storing the defaults shown would pin
    // this configuration to today's built-in list.
    if (m_changed)
        options::WriteIfDifferent(m_host.Config(), "/Options/Filters/ProblemFormats",
                                  options::JoinFormatList(Names()));
}
