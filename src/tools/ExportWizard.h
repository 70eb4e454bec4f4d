#pragma once

// "Save clips to files": what to export and how, where, then the run.
// The run reads the clips on a connection of its own on a worker thread and
// writes the files there; the last page shows progress and can cancel, and
// reports how many clips were exported and how many files failed.

#include "core/tools/ExportFiles.h"

#include <wx/timer.h>
#include <wx/wizard.h>

#include <functional>
#include <memory>
#include <vector>

class MyDataProvider;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class ExportWizard : public wxWizard
{
public:
    ExportWizard(wxWindow* parent, MyDataProvider* provider, std::vector<exportfiles::Row> rows, int id = 10014,
                 const wxPoint& pos = wxDefaultPosition);
    ~ExportWizard() override;

    // The history tab's Save command for its selected rows in list order:
    // one row through a save dialog, more through the wizard.
    static void SaveSelection(wxWindow* parent, std::vector<exportfiles::Row> rows, MyDataProvider* provider);
    // One clip to a file whose extension chooses the picture format; false
    // with the reason when nothing was written.
    static bool SaveClipToFile(const MCContentData& clip, const wxString& path, wxString& reason);

    bool Run();

    // Page 1 and 2 values as they are when the page is left.
    int ExportType() const { return exportType; }
    const exportfiles::Kinds& ChosenKinds() const { return kinds; }
    const wxString& ImageExtension() const { return imageExtension; }

    // Tests answer the message box of the second page.
    void SetMessageBox(std::function<void(const wxString& message)> value) { messageBox = std::move(value); }
    const std::function<void(const wxString& message)>& MessageBoxHook() const { return messageBox; }

    wxWizardPageSimple* GetTypePage() const { return m_typePage; }
    wxWizardPageSimple* GetPathPage() const { return m_pathPage; }
    wxWizardPageSimple* GetFinishPage() const { return m_finishPage; }
    wxRadioButton* GetSingleRadio() const { return m_single; }
    wxRadioButton* GetSeparateRadio() const { return m_separate; }
    wxCheckBox* GetImagesBox() const { return m_images; }
    wxChoice* GetFormatChoice() const { return m_format; }
    wxTextCtrl* GetFolderField() const { return m_folder; }
    wxTextCtrl* GetNameField() const { return m_name; }
    wxStaticText* GetResultText() const { return m_result; }
    wxGauge* GetGauge() const { return m_gauge; }
    bool IsExporting() const { return m_job != nullptr; }
    const exportfiles::Report& LastReport() const { return m_report; }
    const wxString& OutputPath() const { return m_outputPath; }

    // The steps of the pages, public for tests.
    void LeaveTypePage();
    void ShowPathPage();
    bool LeavePathPage();
    void StartExport();
    void CancelExport();

private:
    int exportType = 1; // 1 single file, 2 separate files
    exportfiles::Kinds kinds;
    wxString imageExtension;

    std::function<void(const wxString& message)> messageBox;
    struct Job;

    void CreatePages();
    wxWizardPageSimple* NewPage(const wxString& heading, wxSizer*& body);
    void UpdateTypeControls();
    void OnPoll(wxTimerEvent&);
    void FinishExport();
    // The result may be longer than the pages were made for.
    void GrowToShowResult();
    void SetWizardButtons(bool enabled);

    MyDataProvider* m_provider = nullptr;
    std::vector<exportfiles::Row> m_rows;
    wxWizardPageSimple* m_typePage = nullptr;
    wxWizardPageSimple* m_pathPage = nullptr;
    wxWizardPageSimple* m_finishPage = nullptr;
    wxRadioButton* m_single = nullptr;
    wxRadioButton* m_separate = nullptr;
    wxCheckBox* m_text = nullptr;
    wxCheckBox* m_images = nullptr;
    wxCheckBox* m_lists = nullptr;
    wxChoice* m_format = nullptr;
    wxTextCtrl* m_folder = nullptr;
    wxTextCtrl* m_name = nullptr;
    int m_nameFilledFor = 1;
    wxStaticText* m_heading = nullptr;
    wxStaticText* m_result = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
    wxButton* m_openFile = nullptr;
    wxButton* m_openFolder = nullptr;
    wxString m_outputPath;
    exportfiles::Report m_report;
    std::shared_ptr<Job> m_job;
    wxTimer m_poll;
};
