#pragma once

// The "Add" button of the program lists: a click pops up a menu of the
// programs that have a window open now, and an entry that opens a file
// picker; the chosen path travels to the page as EVT_APPLICATION_CHOSEN
// (queued, with the button's id and the path as its string).

#include <wx/button.h>

#include <memory>
#include <vector>

class OptionsHost;
class wxMenu;

wxDECLARE_EVENT(EVT_APPLICATION_CHOSEN, wxCommandEvent);

class CAddApplicationButton : public wxButton
{
public:
    enum { ID_SPECIFY_PATH = 10001, ID_FIRST_PROGRAM = 10200 };

    CAddApplicationButton(wxWindow* parent, wxWindowID id, const wxString& label, OptionsHost& host);
    ~CAddApplicationButton() override;

    // Builds the menu afresh (the last one is dropped) and returns it.
    wxMenu* BuildMenu();
    // What choosing a menu entry does.
    void ChooseMenuEntry(int id);
    // The program paths the last menu offers, in menu order.
    const std::vector<wxString>& OfferedPaths() const { return m_paths; }

private:
    void ShowMenu(wxCommandEvent& event);

    OptionsHost& m_host;
    std::unique_ptr<wxMenu> m_menu;
    std::vector<wxString> m_paths;
};
