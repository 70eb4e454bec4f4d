#pragma once

// The modeless first-run wizard: the theme, the main hotkeys, how clips
// come back, two practice pages with sample clips, and a link to the help
// centre. Settings apply as the user goes (hotkeys when the editor is
// confirmed, the rest on Next), so nothing is saved at the end.

#include "core/help/WizardFlow.h"

#include <wx/timer.h>
#include <wx/wizard.h>

#include <array>

class FluentComboBox;
class FluentToggle;
class HelpHost;
class wxButton;
class wxCheckBox;
class wxTextCtrl;

class MyWizard : public wxWizard
{
public:
    enum
    {
        ID_WIZARD = 10000,
        ID_COPY_SAMPLES = 10003,
        ID_PRACTICE_TEXT = 10004,
        ID_UNDERSTOOD = 10005,
        ID_SAMPLE_TIMER = 10006,
        ID_QUICK_COPY_PASTE = 10011,
        ID_PRACTICE_TEXT2 = 10014,
        ID_HELP_LINK = 10018,
        ID_THEME = 10050,
        ID_FOCUS_TIMER = 10500,
    };

    MyWizard(wxWindow* parent, HelpHost& host, wxWindowID id = ID_WIZARD, const wxPoint& pos = wxDefaultPosition);
    ~MyWizard() override;

    wxWizardPage* GetFirstPage() const;
    // Shows the first page as the start of the run, so that the toolkit
    // keeps "< Back" off there.
    void Begin();
    wxWizardPageSimple* Page(help::WizardPage page) const { return m_pages[size_t(page)]; }
    // The page shown now.
    help::WizardPage CurrentPageKind() const;

    FluentComboBox* ThemeBox() const { return m_theme; }
    wxButton* CopySamplesButton() const { return m_copySamples; }
    wxCheckBox* UnderstoodBox() const { return m_understood; }
    wxTextCtrl* PracticeText() const { return m_practiceText; }
    FluentToggle* QuickCopyToggle() const { return m_quickCopy; }
    wxButton* NextButton() const;
    // Sample clips written so far in this run of the samples.
    int SamplesWritten() const { return m_samplesWritten; }
    // The host goes away before the wizard: nothing more reaches it.
    void Detach();

private:
    void CreatePages();
    void BuildWelcome(wxWizardPageSimple* page);
    void BuildHotKey1(wxWizardPageSimple* page);
    void BuildHowItWorks(wxWizardPageSimple* page);
    void BuildPractice1(wxWizardPageSimple* page);
    void BuildHotKey2(wxWizardPageSimple* page);
    void BuildPractice2(wxWizardPageSimple* page);
    void BuildFinish(wxWizardPageSimple* page);
    void AddHotkeyRow(wxWindow* card, int action, const wxString& label);

    void OnPageChanged(wxWizardEvent& event);
    void OnPageChanging(wxWizardEvent& event);
    void OnCancel(wxWizardEvent& event);
    void OnCopySamples();
    void OnSampleTimer();
    // Writes the next sample clip, or ends the run after the last.
    void NextSample();
    void UpdateNextButton();

    HelpHost& m_host;
    bool m_detached = false;
    std::array<wxWizardPageSimple*, help::kWizardPageCount> m_pages{};
    help::ThemeChoice m_themeChoice;
    FluentComboBox* m_theme = nullptr;
    wxButton* m_copySamples = nullptr;
    wxCheckBox* m_understood = nullptr;
    wxTextCtrl* m_practiceText = nullptr;
    FluentToggle* m_quickCopy = nullptr;
    wxTimer m_focusTimer;
    wxTimer m_sampleTimer;
    int m_samplesWritten = 0;
    // The sample whose capture is waited for (-1: none).
    int m_sampleCapture = -1;
};

// Creates the wizard without a parent, shows its first page and returns it
// (it lives until it is destroyed with the other top-level windows).
MyWizard* ShowFirstRunWizard(HelpHost& host);
