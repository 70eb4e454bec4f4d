#pragma once

// The two pages that keep lists of programs: "Problem applications"
// (programs whose copies are not captured) and the "Hotkeys" page under
// "Filtering" (programs in whose windows the hotkeys and the mouse
// activation are ignored). An entry is the program's path; the list shows
// its file name, the name the capture and the hotkeys go by.

#include "options/OptionPage.h"

#include <memory>
#include <vector>

class CAddApplicationButton;
class wxButton;
class wxImageList;
class wxListCtrl;

class COPFApplicationList : public OptionPage
{
public:
    enum { ID_LIST = 10003, ID_DELETE = 10004, ID_ADD = 10005 };

    struct Texts
    {
        const char* key;         // the configuration key
        const char* listName;    // the list's window name
        wxString description;
    };

    COPFApplicationList(wxWindow* parent, wxWindowID id, OptionsHost& host, const Texts& texts);
    ~COPFApplicationList() override;
    void Save() override;
    void OnShown() override;

    // Adds one program; false when refused (the user was told why).
    bool AddApplicationToList(const wxString& path, bool skipDuplicateCheck);
    void DeleteSelected();

    wxListCtrl* List() const { return m_list; }
    CAddApplicationButton* AddButton() const { return m_add; }
    wxButton* DeleteButton() const { return m_delete; }
    const std::vector<wxString>& Paths() const { return m_paths; }

private:
    void CreateControls();
    void MyInit();
    void LoadIcons();

    Texts m_texts;
    wxListCtrl* m_list = nullptr;
    CAddApplicationButton* m_add = nullptr;
    wxButton* m_delete = nullptr;
    std::unique_ptr<wxImageList> m_images;
    std::vector<wxString> m_paths; // parallel to the list's entries
    bool m_iconsLoaded = false;
};

class COPFProblemApplication : public COPFApplicationList
{
public:
    COPFProblemApplication(wxWindow* parent, wxWindowID id, OptionsHost& host);
};

class COPFHotKeyInApplication : public COPFApplicationList
{
public:
    COPFHotKeyInApplication(wxWindow* parent, wxWindowID id, OptionsHost& host);
};
