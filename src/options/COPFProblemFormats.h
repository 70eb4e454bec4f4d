#pragma once

// The "Problem formats" page: the clipboard formats the capture leaves out
// of every clip. Names come from the clipboard now, from the newest clips,
// from the table of standard formats or are typed; Reset brings back the
// built-in list. The list is written at OK only when it was edited.

#include "options/OptionPage.h"

#include <memory>
#include <vector>

class wxButton;
class wxListCtrl;
class wxMenu;

class COPFProblemFormats : public OptionPage
{
public:
    enum
    {
        ID_LIST = 10003,
        ID_DELETE = 10004,
        ID_ADD = 10005,
        ID_RESET = 10006,
        ID_STANDARD = 10007,
        ID_FROM_CLIPBOARD = 10008,
        ID_FROM_DATABASE = 10009,
        ID_MANUALLY = 10010,
    };

    COPFProblemFormats(wxWindow* parent, wxWindowID id, OptionsHost& host);
    ~COPFProblemFormats() override;
    void Save() override;

    void FillList(const wxString& text);
    wxMenu* BuildMenu();
    void OnMenu(int id);
    void OnDelete();
    void OnReset();

    wxListCtrl* List() const { return m_list; }
    std::vector<wxString> Names() const;
    bool Changed() const { return m_changed; }

private:
    void CreateControls();
    void Append(const wxString& name);
    std::vector<wxString> Candidates(int id);

    wxListCtrl* m_list = nullptr;
    wxButton* m_add = nullptr;
    std::unique_ptr<wxMenu> m_menu;
    bool m_changed = false;
};
