/*
 * Runs a seven-page setup wizard: theme, hotkeys, and practice with sample clips.
 * ShowFirstRunWizard creates it on the heap and shows it modeless, so events and two timers drive
 * it until it destroys itself. The constructor builds every page up front; OnPageChanging then
 * stores what the page being left has set, and OnPageChanged prepares the one that appears. The
 * sample clips form a chain in which each NextSample writes one clip, and either the answer from
 * the capture or a timeout starts the next. After Detach the handlers for pages, hotkeys and
 * cancelling no longer call the host.
 */
#include "help/FirstRunWizard.h"

#include "core/clips/ClipboardAccess.h"
#include "core/options/LiveOptions.h"
#include "core/util/Version.h"
#include "core/hotkeys/HotkeyModel.h"
#include "core/program/ConfigFile.h"
#include "core/program/ShellHelpers.h"
#include "core/program/ShellPaths.h"
#include "core/program/StartStatistics.h"
#include "help/HelpHost.h"
#include "help/HelpUi.h"
#include "kit/FluentComboBox.h"
#include "kit/FluentIcons.h"
#include "kit/FluentToggle.h"
#include "kit/GuiHelpers.h"
#include "kit/SettingsUi.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "kit/EditWindowsHotKey.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>
#include <wx/weakref.h>

#include <algorithm>

namespace {

constexpr int kKeyboardIcon = 47; // keyboard_16_regular
// Shared by the titles, the paragraphs and the theme label, so a search by this id cannot pick out
// one of them.
constexpr int kStaticTextId = 5105;

// The text width for the pages, in device-independent units: 430 becomes 645 pixels on Windows at
// 150 %.
int Wrap(const wxWindow* w)
{
    return w->FromDIP(430);
}

void AddTitle(wxWindow* page, wxSizer* sizer, const wxString& text, int border = 10)
{
    auto* title = new wxStaticText(page, kStaticTextId, text, wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL);
    wxFont font = page->GetFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.2);
    font.MakeBold();
    // The font has to be set before Wrap, which measures with the label's current font; otherwise
    // the larger bold text would run past the width.
    title->SetFont(font);
    title->Wrap(Wrap(page));
    sizer->Add(title, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, border);
}

// The border pads just the sides named in flags, so wxLEFT | wxRIGHT indents a text without adding
// space above or below it. Bold is applied before wrapping for the same reason as in AddTitle.
wxStaticText* AddParagraph(wxWindow* page, wxSizer* sizer, const wxString& text, int border = 10, bool bold = false,
                           int flags = wxALL)
{
    auto* label = new wxStaticText(page, kStaticTextId, text);
    if (bold)
        label->SetFont(page->GetFont().Bold());
    label->Wrap(Wrap(page));
    sizer->Add(label, 0, flags, border);
    return label;
}

// A card for hotkey rows and toggles, as the settings pages draw them.
FluentSettingsCard* AddWizardCard(wxWindow* page, wxSizer* pageSizer)
{
    auto* card = new FluentSettingsCard(page);
    // Colours and font are set on the card before any row is added, because AddHotkeyRow copies
    // them from the card to the row.
    card->SetBackgroundColour(ToWx(GetUiTheme().SurfaceBackground));
    card->SetForegroundColour(ToWx(GetUiTheme().Text));
    wxFont font = GetInterfaceFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.1);
    card->SetFont(font);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(8);
    // The sizer is installed with only its top margin; the page builders and AddHotkeyRow append
    // to it through GetSizer.
    card->SetSizer(sizer);
    pageSizer->Add(card, 0, wxEXPAND | wxALL, 10);
    return card;
}

// Reads the stored list on each call, so the text shows what the configuration holds at that
// moment, or "None" for an action without a key.
wxString HotkeyText(int action)
{
    const WindowsHotKey key = GetHotkey(LoadHotkeyList(*wxConfigBase::Get()), action);
    return key.IsSet() ? key.GetDisplayText() : _("None");
}

} // namespace

// The host is held by reference and told of the wizard's end by the destructor. A host that goes
// away first must call Detach before it does.
MyWizard::MyWizard(wxWindow* parent, HelpHost& host, wxWindowID id, const wxPoint& pos)
    : m_host(host), m_focusTimer(this, ID_FOCUS_TIMER), m_sampleTimer(this, ID_SAMPLE_TIMER)
{
    Create(parent, id, _("Configuration Wizard for Kestrivon"), wxBitmapBundle(), pos,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    SetDoubleBuffered(true);
    SetFont(GetInterfaceFont());
    SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    SetIcon(helpui::ProgramIcon(32).GetIcon(wxSize(32, 32)));
    ApplyThemeToWindowFrame(this);
    // The pages copy the wizard's font and colours when they are created, so this comes after
    // those are set.
    CreatePages();

    Bind(wxEVT_WIZARD_PAGE_CHANGED, &MyWizard::OnPageChanged, this);
    Bind(wxEVT_WIZARD_PAGE_CHANGING, &MyWizard::OnPageChanging, this);
    Bind(wxEVT_WIZARD_CANCEL, &MyWizard::OnCancel, this);
    // Hidden by the library when done; gone then, so the main window is
    // idle again and a later run makes a new wizard.
    Bind(wxEVT_WIZARD_FINISHED, [this](wxWizardEvent& e) {
        e.Skip();
        if (!m_detached)
            help::MarkWizardSeen(*wxConfigBase::Get());
        // Put off to the event loop, since the library is still working inside this wizard while
        // the event is handled.
        CallAfter([this] { Destroy(); });
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (wxButton* next = NextButton())
            next->SetFocus();
    }, ID_FOCUS_TIMER);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnSampleTimer(); }, ID_SAMPLE_TIMER);
}

// Stops the timers first, so no tick reaches a half-destroyed wizard.
MyWizard::~MyWizard()
{
    m_focusTimer.Stop();
    m_sampleTimer.Stop();
    // Get(false) does not create a configuration when none is left, as can happen while the
    // program shuts down.
    if (wxConfigBase* config = wxConfigBase::Get(false)) {
        // Written out first, so the file passed to CopyBakFile already holds the changes made in
        // the wizard.
        config->Flush();
        CopyBakFile(ConfigFilePath(), true);
    }
    if (!m_detached)
        m_host.WizardGone();
}

// Cuts the tie to the host for good; nothing sets m_detached back. With m_sampleCapture at -1 an
// answer from a capture still under way matches no clip and is dropped.
void MyWizard::Detach()
{
    m_detached = true;
    m_focusTimer.Stop();
    m_sampleTimer.Stop();
    m_sampleCapture = -1;
}

// The position in m_pages is the page's identity: CurrentPageKind casts the index to
// help::WizardPage, so a page added or moved here needs the same change in that enumeration.
void MyWizard::CreatePages()
{
    for (auto& page : m_pages) {
        page = new wxWizardPageSimple(this);
        page->SetBackgroundColour(GetBackgroundColour());
        page->SetForegroundColour(GetForegroundColour());
        page->SetFont(GetFont());
    }
    BuildWelcome(m_pages[0]);
    BuildHotKey1(m_pages[1]);
    BuildHowItWorks(m_pages[2]);
    BuildPractice1(m_pages[3]);
    BuildHotKey2(m_pages[4]);
    BuildPractice2(m_pages[5]);
    BuildFinish(m_pages[6]);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        // Every page goes into the page area's sizer, so that the window is sized to hold the
        // largest and does not have to grow on the way.
        GetPageAreaSizer()->Add(m_pages[i], 0);
        // Chain sets Next of the one and Back of the other. Seven pages make six links, 0-1 to
        // 5-6; the last page has no successor, which makes its Next button the Finish button.
        if (i + 1 < m_pages.size())
            wxWizardPageSimple::Chain(m_pages[i], m_pages[i + 1]);
    }
}

wxWizardPage* MyWizard::GetFirstPage() const
{
    return m_pages[0];
}

void MyWizard::Begin()
{
    // A modeless run has no RunWizard to say where it started: without it
    // Back is on for the first page and leads nowhere.
    m_firstpage = m_pages[0];
    // Showing the first page also sends the page-changed event, so OnPageChanged sets up the Next
    // button here as on later pages.
    ShowPage(m_firstpage, true);
}

// Turns the index of the page on show into its kind; index 3, filled by BuildPractice1, has to be
// Practice1. Welcome is the answer while no page is shown.
help::WizardPage MyWizard::CurrentPageKind() const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == GetCurrentPage())
            return help::WizardPage(i);
    return help::WizardPage::Welcome;
}

// wxWizard gives its Next button the id wxID_FORWARD and keeps it when the label turns to Finish.
// The result can be null, and the callers test for that.
wxButton* MyWizard::NextButton() const
{
    return dynamic_cast<wxButton*>(FindWindow(wxID_FORWARD));
}

void MyWizard::BuildWelcome(wxWizardPageSimple* page)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddTitle(page, sizer,
             _("Welcome to the Kestrivon setup wizard!\nLet's set up Kestrivon and learn how to use it."), 30);
    AddParagraph(page, sizer, _("This wizard will help you set up Kestrivon and learn how to use its main features."),
                 45);
    auto* label = new wxStaticText(page, kStaticTextId, _("Theme") + ":");
    sizer->Add(label, 0, wxALIGN_CENTRE_HORIZONTAL);
    wxConfigBase* config = wxConfigBase::Get();
    // Kept as a member, because OnPageChanging later hands it to ThemeToApply together with the
    // new selection. A missing setting reads as 0.
    m_themeChoice = help::MakeThemeChoice(config->ReadLong("/Options/Theme", 0), help::ActiveUserThemeName(*config));
    m_theme = new FluentComboBox(page, ID_THEME, m_themeChoice.entries);
    m_theme->ApplyStyle(GetInterfaceFont(), ToWx(GetUiTheme().ControlBackground), ToWx(GetUiTheme().Text));
    m_theme->SetAccessibleName(_("Theme"));
    m_theme->SetMinSize(wxSize(page->FromDIP(160), -1));
    m_theme->SetSelection(m_themeChoice.selection);
    sizer->Add(m_theme, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, 5);
    AddParagraph(page, sizer, _("After making your changes, click Next. If you chose another theme, Kestrivon will restart."), 20,
                 false, wxALL | wxALIGN_CENTRE_HORIZONTAL);
    page->SetSizer(sizer);
}

// The window passed must be a card from AddWizardCard: the cast is not checked, and the row goes
// into the sizer that function installed.
void MyWizard::AddHotkeyRow(wxWindow* cardWindow, int action, const wxString& label)
{
    auto* card = static_cast<FluentSettingsCard*>(cardWindow);
    auto S = [card](int v) { return FromDIPScaled(card, v); };
    auto* row = new wxPanel(card, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                            "panel");
    row->SetBackgroundColour(card->GetBackgroundColour());
    row->SetForegroundColour(card->GetForegroundColour());
    row->SetFont(card->GetFont());
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    row->SetSizer(line);
    line->Add(new wxStaticText(row, wxID_ANY, label), 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, S(16));
    // The window name carries the action number, so action 3 gives "Hotkey3" and the buttons can
    // be told apart by name.
    auto* button = new wxButton(row, wxID_ANY, HotkeyText(action), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxString::Format("Hotkey%d", action));
    button->SetMinSize(wxSize(S(220), S(32)));
    button->SetBitmap(FluentIcons::Get(kKeyboardIcon, S(16)));
    button->SetBitmapPosition(wxLEFT);
    button->SetBitmapMargins(8, 0);
    // Wider than 220 when the icon and a long key name need it: else GTK
    // squeezes them into the button over one another.
    KeepNativeWidth(button, S(220));
    button->SetToolTip(label);
    line->Add(button, 0, wxALIGN_CENTRE_VERTICAL);

    auto* holder = new wxBoxSizer(wxVERTICAL);
    holder->SetMinSize(wxSize(-1, S(48)));
    holder->Add(row, 1, wxEXPAND | wxTOP | wxBOTTOM, S(10));
    card->GetSizer()->Add(holder, 0, wxEXPAND | wxLEFT | wxRIGHT, S(16));
    card->AddSeparatedRow(row);
    card->GetSizer()->AddSpacer(1);

    button->Bind(wxEVT_BUTTON, [this, button, action, label](wxCommandEvent&) {
        // A detached wizard must not ask the host, and the host may have no hotkey wrapper; in
        // both cases the click does nothing.
        MyHotKeyControlWrapper* wrapper = m_detached ? nullptr : m_host.Hotkeys();
        if (!wrapper)
            return;
        wxConfigBase* config = wxConfigBase::Get();
        // Loaded anew for each click, so the editor also sees hotkeys that were changed since the
        // page was built, including those of the other rows.
        CHotkeList list = LoadHotkeyList(*config);
        // Applied and stored by the editor itself when confirmed.
        if (EditWindowsHotKey(this, list, action, label, true, *wrapper, *config)) {
            const WindowsHotKey key = GetHotkey(list, action);
            // The editor has updated the list, so the new key is read from there. Its name may be
            // longer than the old one, hence the new width and layout.
            button->SetLabel(key.IsSet() ? key.GetDisplayText() : _("None"));
            KeepNativeWidth(button, FromDIPScaled(button, 220));
            Layout();
        }
    });
}

void MyWizard::BuildHotKey1(wxWizardPageSimple* page)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddTitle(page, sizer, _("Choose the main hotkey"));
    AddParagraph(page, sizer,
                 _("To retrieve data you copied earlier, press the main hotkey to open the Kestrivon window."));
    FluentSettingsCard* card = AddWizardCard(page, sizer);
    AddHotkeyRow(card, HotkeyShowMainWindow, "Kestrivon");
    AddHotkeyRow(card, HotkeyClipMenu, _("Paste menu"));
    card->GetSizer()->AddSpacer(FromDIPScaled(card, 8));
    AddParagraph(page, sizer, _("See Options -> Hotkeys for more keyboard shortcuts."));
    page->SetSizer(sizer);
}

void MyWizard::BuildHowItWorks(wxWizardPageSimple* page)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddTitle(page, sizer, _("How It Works"));
    AddParagraph(page, sizer, _("Retrieve a clip from the clipboard history in three simple steps:"));
    AddParagraph(page, sizer, _("1. Press the main hotkey (Ctrl+D by default)."), 20, true);
    // With only the left and right sides padded, the explanation sits close under its step.
    AddParagraph(page, sizer, _("The Kestrivon window will appear on the screen."), 40, false, wxLEFT | wxRIGHT);
    AddParagraph(page, sizer, _("2. Select the clip you need."), 20, true);
    AddParagraph(page, sizer, _("Use the arrow keys or the mouse."), 40, false, wxLEFT | wxRIGHT);
    AddParagraph(page, sizer, _("3. Copy or paste the clip."), 20, true);
    AddParagraph(page, sizer, _("Enter \\ double-click \\ arrow right - paste the clip into the target window"), 20,
                 false, wxLEFT | wxRIGHT);
    AddParagraph(page, sizer, _("Ctrl+C - copy the clip to the clipboard"), 20, false, wxLEFT | wxRIGHT);
    page->SetSizer(sizer);
}

void MyWizard::BuildPractice1(wxWizardPageSimple* page)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddTitle(page, sizer, _("Practice page"));
    AddParagraph(page, sizer,
                 _("You're ready to paste a clip from the clipboard history. Try it now to see how it works."));
    AddParagraph(page, sizer, _("1. Click this button to copy a few sample clips to the clipboard."));
    m_copySamples = new wxButton(page, ID_COPY_SAMPLES, _("Copy sample clips to the clipboard"));
    sizer->Add(m_copySamples, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 5);
    AddParagraph(page, sizer,
                 _("2. Place the cursor in the text field below and press your chosen hotkey (Ctrl+D by default). "
                   "Select a clip and press Enter."));
    m_practiceText = new wxTextCtrl(page, ID_PRACTICE_TEXT, wxString(), wxDefaultPosition, wxSize(-1, 120),
                                    wxTE_MULTILINE | wxTE_RICH2, wxDefaultValidator, "text");
    sizer->Add(m_practiceText, 1, wxEXPAND | wxALL, 10);
    // UpdateNextButton reads this box on every page, not just here, so it must exist before the
    // first page is shown. Building all pages in the constructor ensures that.
    m_understood = new wxCheckBox(page, ID_UNDERSTOOD, _("I understand how to work with the program"),
                                  wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    m_understood->SetFont(page->GetFont().Bold());
    KeepNativeWidth(m_understood);
    sizer->Add(m_understood, 0, wxALIGN_RIGHT | wxALL, 10);
    page->SetSizer(sizer);

    // The handler only starts the run; the clips are written one by one from the timer and the
    // capture answers.
    m_copySamples->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopySamples(); });
    m_understood->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateNextButton(); });
}

void MyWizard::BuildHotKey2(wxWizardPageSimple* page)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddTitle(page, sizer, _("Choose hotkeys for Quick Copy"));
    AddParagraph(page, sizer,
                 _("You can quickly copy saved clips back to the clipboard without opening the Kestrivon window. "
                   "Use these two hotkeys:"));
    FluentSettingsCard* card = AddWizardCard(page, sizer);
    AddHotkeyRow(card, HotkeyPrevClip, _("Previous"));
    AddHotkeyRow(card, HotkeyNextClip, _("Next"));
    // Gets no value here: OnPageChanged fills it from the live option each time the page appears,
    // so a change made elsewhere in the meantime is not overwritten by an old state.
    m_quickCopy = SettingsUi::AddToggle(card, ID_QUICK_COPY_PASTE,
                                        _("Automatically paste the clip after Quick Copy (when you release the keys)"),
                                        "AutomaticalyPasteClipAtQuickCopy");
    card->GetSizer()->AddSpacer(FromDIPScaled(card, 8));
    page->SetSizer(sizer);
}

void MyWizard::BuildPractice2(wxWizardPageSimple* page)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddTitle(page, sizer, _("Practice page #2"));
    AddParagraph(page, sizer, _("Try copying a clip to the clipboard without opening the Kestrivon window."), 10,
                 true);
    AddParagraph(page, sizer,
                 _("1. Use the previous or next clip hotkey to copy a clip from the history to the clipboard."));
    AddParagraph(page, sizer,
                 _("2. Place the cursor in the text field below and paste the copied data as usual (Ctrl+V or "
                   "Shift+Insert)."));
    // A local pointer is enough, as the page owns the control and nothing reads the text back.
    auto* text = new wxTextCtrl(page, ID_PRACTICE_TEXT2, wxString(), wxDefaultPosition, wxSize(-1, 120),
                                wxTE_MULTILINE | wxTE_RICH2, wxDefaultValidator, "text");
    sizer->Add(text, 1, wxEXPAND | wxALL, 10);
    page->SetSizer(sizer);
}

void MyWizard::BuildFinish(wxWizardPageSimple* page)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddTitle(page, sizer, _("Good Luck!"), 20);
    AddParagraph(page, sizer,
                 _("You're ready to use Kestrivon. We hope it helps you work faster and makes everyday tasks "
                   "easier."));
    sizer->AddSpacer(20);
    wxGenericHyperlinkCtrl* link =
        helpui::MakeLink(page, _("Kestrivon FAQ - answers to your questions"), help::HelpCentreLink(g_linkHelp),
                         m_host.Links(), wxHL_DEFAULT_STYLE);
    link->SetId(ID_HELP_LINK);
    sizer->Add(link, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 10);
    page->SetSizer(sizer);
}

// Runs after each page change and each click on the check box, the two things its result depends
// on.
void MyWizard::UpdateNextButton()
{
    if (wxButton* next = NextButton())
        next->Enable(help::NextEnabled(CurrentPageKind(), m_understood->IsChecked()));
}

void MyWizard::OnPageChanged(wxWizardEvent& event)
{
    event.Skip();
    if (m_detached)
        return;
    switch (CurrentPageKind()) {
    case help::WizardPage::HotKey2:
        m_quickCopy->SetValue(m_host.LiveForChange().AutomaticalyPasteClipAtQuickCopy);
        // The second hotkey page wants the focus step of the first as well, so the fall-through is
        // needed.
        [[fallthrough]];
    case help::WizardPage::HotKey1:
        // The short delay lets the focus changes of the page switch pass first. With Next focused,
        // Enter goes on to the following page instead of opening a hotkey editor.
        m_focusTimer.StartOnce(80);
        break;
    default:
        break;
    }
    UpdateNextButton();
}

// The event comes before the switch, so CurrentPageKind still names the page being left. Nothing
// is vetoed here.
void MyWizard::OnPageChanging(wxWizardEvent& event)
{
    event.Skip();
    if (m_detached)
        return;
    const bool forward = event.GetDirection();
    switch (CurrentPageKind()) {
    case help::WizardPage::Welcome:
        if (forward) {
            if (const auto theme = help::ThemeToApply(m_themeChoice, m_theme->GetSelection())) {
                // The theme must be in the configuration before the restart is asked for, because
                // the new run reads it from there. An empty result from ThemeToApply skips both
                // steps.
                help::WriteThemeForRestart(*wxConfigBase::Get(), *theme);
                m_host.QuitAndRestart();
            }
        }
        break;
    case help::WizardPage::Practice1:
        // Back can be pressed while Next is still off. It is turned on for the move, and
        // OnPageChanged then works out the state for the page that follows.
        if (wxButton* next = NextButton())
            next->Enable();
        break;
    case help::WizardPage::HotKey2: {
        LiveOptions& live = m_host.LiveForChange();
        // StoreQuickCopy decides from the direction, the toggle and the present option whether
        // there is anything to store.
        if (help::StoreQuickCopy(forward, m_quickCopy->GetValue(), live.AutomaticalyPasteClipAtQuickCopy)) {
            // The live option serves the running program and the configuration the next start, so
            // both are set. The assignment comes first, as the write takes its value from the live
            // option.
            live.AutomaticalyPasteClipAtQuickCopy = m_quickCopy->GetValue();
            wxConfigBase::Get()->Write("/Options/AutomaticalyPasteClipAtQuickCopy",
                                       live.AutomaticalyPasteClipAtQuickCopy);
        }
        break;
    }
    default:
        break;
    }
}

void MyWizard::OnCancel(wxWizardEvent& event)
{
    // The veto keeps the wizard open when the user answers no. A detached wizard vetoes without
    // asking, since the question would go through the host; it has to be destroyed from outside or
    // finished.
    if (m_detached || !m_host.AskYesNo(this, _("Are you sure you want to close this wizard?"), AppDisplayName())) {
        event.Veto();
        return;
    }
    // Cancelling counts as having seen the wizard, just as finishing does.
    help::MarkWizardSeen(*wxConfigBase::Get());
    CallAfter([this] { Destroy(); });
}

void MyWizard::OnCopySamples()
{
    wxLogNull quiet;
    m_copySamples->Disable();
    // A run is under way while the timer ticks or a capture is awaited. Starting over would reset
    // m_samplesWritten in the middle of it. The button stays disabled until NextSample reaches the
    // end.
    if (m_sampleTimer.IsRunning() || m_sampleCapture >= 0)
        return;
    m_samplesWritten = 0;
    m_sampleTimer.StartOnce(help::kFirstSampleDelayMs);
}

void MyWizard::OnSampleTimer()
{
    // The first tick, or no capture answered in time: go on without it.
    m_sampleCapture = -1;
    NextSample();
}

// Writes one clip per call and relies on being called again. With two sample clips, the first two
// calls write numbers 0 and 1; the third finds m_samplesWritten at 2, enables the button, tells
// the user and puts the cursor in the practice field.
void MyWizard::NextSample()
{
    const auto& clips = help::SampleClips();
    if (m_samplesWritten >= int(clips.size())) {
        m_copySamples->Enable();
        m_host.Tell(this, _("Sample clips were copied to the clipboard."), _("Message"));
        m_practiceText->SetFocus();
        return;
    }
    const int n = m_samplesWritten++;
    // Set before the clipboard is written, as the answer may come while the write is still going
    // on.
    m_sampleCapture = n;
    // Captured by the running program like any other copy; the answer
    // comes from inside the capture, so the next write waits for the loop.
    wxWeakRef<MyWizard> self(this);
    // Has to be asked for before the write, because it applies to the next clipboard change. The
    // weak reference is tested twice: once when the answer comes and again when the deferred call
    // runs, since the wizard may be deleted in between.
    m_host.LetNextClipboardChangeThrough([self, n] {
        if (self)
            self->CallAfter([self, n] {
                // Only the answer for the clip now awaited counts. If clip 0 timed out and clip 1
                // is waiting, m_sampleCapture is 1 and a late answer with n = 0 is ignored.
                if (self && !self->m_detached && self->m_sampleCapture == n) {
                    self->m_sampleTimer.Stop();
                    self->m_sampleCapture = -1;
                    self->NextSample();
                }
            });
    });
    SetClipboardText(TranslateUtf8(clips[size_t(n)]));
    // If the answer was already dealt with during the write, the chain has moved on and no timeout
    // is wanted for this clip. Otherwise the timer makes sure that a missing capture does not
    // stall the run.
    if (m_sampleCapture == n)
        m_sampleTimer.StartOnce(help::kSampleCaptureWaitMs);
}

// The caller does not own the result: the wizard destroys itself after finishing or cancelling,
// and its destructor reports that through WizardGone, after which the pointer must not be used.
MyWizard* ShowFirstRunWizard(HelpHost& host)
{
    auto* wizard = new MyWizard(nullptr, host);
    wizard->Begin();
    wizard->Show();
    return wizard;
}
