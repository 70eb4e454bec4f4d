#pragma once

// The options page of one history tab: clips kept between sessions, how
// long image clips are kept, the in-memory switch, the database's size and
// counts, and the Actions "Clean up database..." and "Empty database". A
// file chosen with Browse waits for an OK that goes through (a new name
// becomes a file only then); the in-memory switch, emptying and clean-up
// act at once. Counts are taken away from the GUI thread; an OK
// that needs the expired-image count first waits for it and asks then.

#include "options/COPDatabaseBase.h"

#include <wx/weakref.h>

#include <optional>

class wxSpinCtrl;
class wxStaticText;

class COPDatabaseCH : public COPDatabaseBase
{
public:
    COPDatabaseCH(wxWindow* parent, const wxString& group, OptionsHost& host, DatabaseTabsHost& tabs);

    void CreateControls() override;
    void MyInit() override;
    void UpdateMenu() override;
    bool CheckBeforeSave() override;
    void Save() override;
    void UndoSave() override;
    void Saved() override;
    void OnShown() override { UpdateInfo(); }

    void UpdateInfo();
    // The toggle's change, as a click makes it.
    void OnInMemoryDBClick(bool on);
    void OnEmptyDB();
    void OnCleanUp();

    FluentToggle* RetentionToggle() const { return m_retention; }
    wxSpinCtrl* RetentionDays() const { return m_days; }
    wxTextCtrl* MaxClipsField() const { return m_maxClips; }
    FluentToggle* InMemoryToggle() const { return m_inMemory; }
    wxStaticText* InformationLabel() const { return m_info; }
    const wxString& NewPath() const { return m_newPath; }
    // A count is being taken for a question at OK.
    bool IsCounting() const { return m_counting; }

protected:
    void OnDBPathChanged() override;
    void OnOpenFolder() override;
    void OnPageCommand(int id) override;

private:
    void ShowInfo(const wxString& text);
    void ApplyInMemory(bool on, const wxString& file);
    void AskRetentionThenOk(int days, const wxString& file);
    bool OpenNow();

    FluentToggle* m_retention = nullptr;
    wxSpinCtrl* m_days = nullptr;
    wxTextCtrl* m_maxClips = nullptr;
    wxString m_storedMax;
    FluentToggle* m_inMemory = nullptr;
    wxString m_newPath;
    wxStaticText* m_info = nullptr;
    wxString m_infoText;
    int m_lastLabelWidth = 0;
    int m_confirmedDays = -1; // a retention the user agreed to at this OK
    bool m_counting = false;
    unsigned m_infoRequest = 0;
    // Before the last Save, until the OK went through: the limit it
    // compared with, and what it applied to the running tab.
    struct BeforeSave
    {
        wxString storedMax;
        int confirmedDays = -1;
        bool limitApplied = false;
        wxString switchTo; // the file the tab goes to once the OK went through
    };
    std::optional<BeforeSave> m_beforeSave;
};
