/*
 * Turns the programs that have open windows into menu entries, and the picked entry into an event
 * for the page. BuildMenu fills m_paths and the menu side by side, so an entry's id is its index
 * in m_paths plus ID_FIRST_PROGRAM, and ChooseMenuEntry turns the id back into a path. An id
 * therefore only has meaning for the menu built last.
 */
#include "options/CAddApplicationButton.h"

#include "core/options/LiveOptions.h"
#include "core/util/ProgramNames.h"
#include "core/options/FilterLists.h"
#include "kit/MenuIcons.h"
#include "options/OptionsHost.h"
#include "platform/RunningPrograms.h"

#include <wx/menu.h>

wxDEFINE_EVENT(EVT_APPLICATION_CHOSEN, wxCommandEvent);

CAddApplicationButton::CAddApplicationButton(wxWindow* parent, wxWindowID id, const wxString& label,
                                             OptionsHost& host)
    : wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "AddFilterEntry"),
      m_host(host)
{
    Bind(wxEVT_BUTTON, &CAddApplicationButton::ShowMenu, this);
}

CAddApplicationButton::~CAddApplicationButton() = default;

wxMenu* CAddApplicationButton::BuildMenu()
{
    m_menu = std::make_unique<wxMenu>();
    AppendIconItem(m_menu.get(), ID_SPECIFY_PATH, _("&Specify path to file"), "folder",
                   int(m_host.Live().ToolbarSettings2), true);
    m_menu->AppendSeparator();
    std::vector<wxString> running;
    for (const platform::RunningProgram& p : platform::ProgramsWithWindows())
        running.push_back(ProgramPathFromBytes(p.path));
    m_paths = options::ProgramMenuEntries(running);
    for (size_t i = 0; i < m_paths.size(); ++i) {
        wxString label = wxString::Format("%s - %s", ProgramEntryName(m_paths[i]), m_paths[i]);
        label.Replace("&", "&&"); // a name is shown as it is, never as a mnemonic
        // Index 3 gets the id 10203, and ChooseMenuEntry subtracts 10200 to find the same path
        // again.
        m_menu->Append(ID_FIRST_PROGRAM + int(i), label, m_paths[i]);
    }
    m_menu->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { ChooseMenuEntry(e.GetId()); });
    return m_menu.get();
}

void CAddApplicationButton::ShowMenu(wxCommandEvent&)
{
    BuildMenu();
    PopupMenu(m_menu.get(), 0, GetClientSize().y);
}

void CAddApplicationButton::ChooseMenuEntry(int id)
{
    wxCHECK_RET(m_menu, "pMenu");
    wxString path;
    if (id == ID_SPECIFY_PATH) {
        if (!m_host.ChooseProgramFile(this, path))
            return;
    } else if (id >= ID_FIRST_PROGRAM && size_t(id - ID_FIRST_PROGRAM) < m_paths.size()) {
        path = m_paths[size_t(id - ID_FIRST_PROGRAM)];
    }
    // Still empty when the id belongs to no entry; no event goes out then.
    if (path.empty())
        return;
    auto* event = new wxCommandEvent(EVT_APPLICATION_CHOSEN, GetId());
    event->SetEventObject(this);
    event->SetString(path);
    // The queue takes ownership of the event and delivers it later from the event loop, not from
    // inside the menu's handler.
    QueueEvent(event);
}
