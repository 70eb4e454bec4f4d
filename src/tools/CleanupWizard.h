#pragma once

// The clean-up window of a history database: filters with a preview in the
// history list, deletion of what they match, and compaction. Counting,
// deleting and compacting run on a worker with a connection of its own; the
// window shows progress, a deletion can be cancelled between its batches,
// and the window keeps painting. Modeless, one at a time.

#include "core/history/FilterHelper.h"
#include "core/history/CleanupFilter.h"
#include "tabs/CleanupTarget.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <vector>

class FluentNotebook;
class MyDataProvider;
class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxGauge;
class wxScrolledWindow;
class wxSizer;
class wxSpinCtrl;
class wxStaticText;

class CleanupWizard : public wxDialog
{
public:
    enum Page
    {
        ByCriteria = 0,
        ByApplication = 1,
        Duplicates = 2,
        Compact = 3,
    };

    CleanupWizard(wxWindow* parent, std::unique_ptr<CleanupTarget> target);
    ~CleanupWizard() override;

    // The main window's clean-up command: raises the open wizard or opens
    // one for the target when its database is open and not in memory.
    static void ShowFor(wxWindow* parent, std::unique_ptr<CleanupTarget> target);
    static CleanupWizard* Current();

    // Follows a change of the interface font scale.
    void ApplyScale();

    // The buttons' work, public for tests.
    void Preview(int page);
    void DeleteClips(int page);
    void CompactDatabase();
    void CancelWork();
    bool IsWorking() const { return m_job != nullptr; }
    bool IsCounting() const { return m_countJob != nullptr || m_countsStale; }
    // The filter of the criteria or the application page.
    FilterHelperPtr BuildFilter(int page) const;
    // Asks before a deletion; tests answer it.
    void SetConfirmDelete(std::function<bool(const wxString& question)> value) { confirmDelete = std::move(value); }

    FluentNotebook* GetNotebook() const { return m_notebook; }
    // The part of a page that scrolls: its settings.
    wxScrolledWindow* GetSettings(int page) const { return m_pages[size_t(page)].settings; }
    wxButton* GetCompactButton() const { return m_compact; }
    wxStaticText* GetResultText(int page) const { return m_result[page]; }
    wxButton* GetPreviewButton(int page) const { return m_preview[page]; }
    wxButton* GetDeleteButton(int page) const { return m_delete[page]; }
    wxStaticText* GetStatistics() const { return m_statistics; }
    wxStaticText* GetTotalText() const { return m_total; }
    wxCheckListBox* GetApplicationList() const { return m_appList; }
    wxCheckBox* GetFormatBox(int index) const { return m_format[index]; }
    wxCheckBox* GetLargeBox() const { return m_large; }
    wxSpinCtrl* GetLargeSpin() const { return m_largeSpin; }
    wxCheckBox* GetShortBox() const { return m_short; }
    wxCheckBox* GetAgeBox(int page) const { return m_ageBox[page]; }
    wxSpinCtrl* GetAgeSpin(int page) const { return m_ageSpin[page]; }
    wxGauge* GetGauge() const { return m_gauge; }
    wxButton* GetCancelButton() const { return m_cancel; }
    int RunningTotal() const { return m_runningTotal; }
    bool CompactHint() const { return m_compactHint; }

private:
    std::function<bool(const wxString& question)> confirmDelete;
    struct Job;

    // A page of the notebook: its settings, which scroll, with the sizer
    // they go in, and below them what acts on them, always in view.
    struct PageParts
    {
        wxWindow* page = nullptr;
        wxScrolledWindow* settings = nullptr;
        wxSizer* content = nullptr;
        wxSizer* actions = nullptr;
    };

    void CreateControls();
    PageParts AddPage(const wxString& label);
    void AddFilterPageEnd(const PageParts& page, int index);
    void AddAge(wxWindow* parent, wxSizer* sizer, int page, bool checked, int days);
    wxStaticText* AddWrappedText(wxWindow* parent, wxSizer* sizer, const wxString& text, int flags = 0);
    wxStaticText* AddHeading(wxWindow* parent, wxSizer* sizer, const wxString& text);
    // The window size that shows every page whole, from the pages' sizes.
    wxSize GetPagesBestSize(double scale);
    wxString TotalText(bool compactHint) const;
    wxRect WorkArea() const;

    void CaptureScale(wxWindow* window);
    void CaptureSizer(wxSizer* sizer);
    void Rewrap(wxWindow* window, double scale, const wxRect& area);
    // The spin controls a scale change left wider than they need, once drawn.
    void FitSpinsAsDrawn();

    void OnSettingsChanged(int page);
    void SetPageResult(int page, const wxString& text);
    void FillApplicationList(const std::vector<cleanup::AppCount>& apps);
    void RefreshStatistics();
    // The header's counts read again, quietly, on a worker of their own:
    // clips copied while the window is open, deleted or starred in the list.
    void OnHistoryChanged();
    void StartCounting();
    void ShowStatistics(int clips, int starred);
    void OpenDatabaseFolder();

    // Makes a page's filter on the worker (the duplicates one reads the
    // table); empty when the page selects nothing.
    using FilterMaker = std::function<FilterHelperPtr(wxSQLite3::Database&)>;
    FilterMaker FilterFor(int page) const;

    using Work = std::function<void(Job&)>;
    using Done = std::function<void(Job&)>;
    bool StartJob(const wxString& what, bool cancellable, Work work, Done done);
    void OnPoll(wxTimerEvent&);
    void TakeBackFocus();
    void SetWorking(bool on, const wxString& what = wxString(), bool cancellable = false);
    int64_t DatabaseFileSize();

    std::unique_ptr<CleanupTarget> m_target;
    FluentNotebook* m_notebook = nullptr;
    std::vector<PageParts> m_pages;
    wxStaticText* m_statistics = nullptr;
    wxStaticText* m_total = nullptr;
    wxStaticText* m_result[4] = {};
    wxButton* m_preview[3] = {};
    wxWeakRef<wxWindow> m_focusBeforeWork; // where the focus goes back after work
    wxLongLong m_reclaimUntil = 0;         // see TakeBackFocus
    wxButton* m_delete[3] = {};
    wxButton* m_compact = nullptr;
    wxCheckBox* m_format[6] = {};
    wxCheckBox* m_large = nullptr;
    wxSpinCtrl* m_largeSpin = nullptr;
    wxCheckBox* m_short = nullptr;
    wxSpinCtrl* m_shortSpin = nullptr;
    wxCheckBox* m_ageBox[2] = {};
    wxSpinCtrl* m_ageSpin[2] = {};
    wxCheckListBox* m_appList = nullptr;
    std::vector<wxString> m_appNames; // row i: its application ("" for none)
    wxGauge* m_gauge = nullptr;
    wxStaticText* m_workText = nullptr;
    wxButton* m_cancel = nullptr;

    int m_runningTotal = 0;
    bool m_compactHint = false;
    int m_clips = 0;
    int m_starred = 0;

    double m_baseScale = 1.0;
    double m_appliedScale = 1.0;
    // The size and place a scale change starts from: the last the user
    // gave the window (at m_sizeScale), else its first; and what the
    // wizard set last, to tell the user's changes from its own.
    wxSize m_sizeBase;
    double m_sizeScale = 1.0;
    wxPoint m_placeBase;
    wxRect m_setRect;
    // A scale change asked for a size the window manager has not given yet,
    // and whether it is asked for once more.
    bool m_resizeAsked = false;
    enum class Asked
    {
        No,
        Pending,
        Sent,
    } m_askedAgain = Asked::No;
    // Spin controls and their own least widths (see FitSpinsAsDrawn).
    std::vector<std::pair<wxWindow*, int>> m_spinsToFit;
    std::vector<std::function<void(double)>> m_scaleActions;

    std::shared_ptr<Job> m_job;
    std::shared_ptr<Job> m_countJob;
    // The history changed since the counts shown were read.
    bool m_countsStale = false;
    wxTimer m_poll;
};
