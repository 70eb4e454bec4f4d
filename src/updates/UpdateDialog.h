#pragma once

// The modal dialog of an update check: the result, the release notes, and
// for a portable copy the download with its progress. It polls its job from
// a timer and never waits on the network. Installed copies are updated by
// their package manager: their "Update" opens the download page instead.

#include "core/util/Clock.h"
#include "core/updates/UpdateJob.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

class wxButton;
class wxCheckBox;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

class UpdateDialog : public wxDialog
{
public:
    struct Options
    {
        AppUpdate::JobStarter startJob;
        bool portable = false;
        std::function<void()> openDownloadPage;
        const Clock* clock = &SystemClock();
    };

    // With a job (normally a finished check) it shows that job's result;
    // without one it starts a check.
    UpdateDialog(wxWindow* parent, AppUpdate::JobPtr job, Options options);
    ~UpdateDialog() override;

    // The dialog showed a version newer than the program's.
    bool Offered() const { return m_offered; }
    // The current job: after wxID_OK, the finished download.
    const AppUpdate::JobPtr& Job() const { return m_job; }

    wxStaticText* Status() const { return m_status; }
    wxTextCtrl* Notes() const { return m_notes; }
    wxGauge* Progress() const { return m_gauge; }
    wxCheckBox* AutoCheck() const { return m_autoCheck; }
    wxButton* UpdateButton() const { return m_update; }
    wxButton* SkipButton() const { return m_skip; }
    wxButton* LaterButton() const { return m_later; }

    enum { ID_SKIP = wxID_HIGHEST + 41 };

private:
    void SetStatus(const wxString& text);
    void OnTimer(wxTimerEvent& event);
    void ShowNotesGrown();
    void FitNotes();
    void OnSize(wxSizeEvent& event);
    void OnUpdate(wxCommandEvent& event);
    void OnSkip(wxCommandEvent& event);
    void OnLater(wxCommandEvent& event);
    void Finish(int code);
    void KeepKeyboard();
    void StoreAutoCheck();

    Options m_options;
    AppUpdate::JobPtr m_job;
    AppUpdate::FeedInfo m_feed;
    bool m_offered = false;
    bool m_newer = false;
    bool m_packageAvailable = false;
    // The notes show while the window has this client size.
    bool m_notesWanted = false;
    wxSize m_notesRoom;
    wxTimer m_timer;

    wxStaticText* m_status = nullptr;
    wxTextCtrl* m_notes = nullptr;
    wxGauge* m_gauge = nullptr;
    wxCheckBox* m_autoCheck = nullptr;
    wxButton* m_update = nullptr;
    wxButton* m_skip = nullptr;
    wxButton* m_later = nullptr;
};
