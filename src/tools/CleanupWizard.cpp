#include "tools/CleanupWizard.h"

#include "core/history/MyDataProvider.h"
#include "core/history/WorkerConnection.h"
#include "core/theme/UiTheme.h"
#include "core/tools/CleanupLayout.h"
#include "kit/FluentNotebook.h"
#include "kit/GuiHelpers.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/WidgetLayout.h"
#include "platform/WidgetSize.h"
#include "platform/WindowControl.h"
#include "kit/MessageBox.h"

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// How long after showing results the wizard takes the activation back.
constexpr int kReclaimMs = 1500;

constexpr int kBorder = 12;
constexpr int kPollMs = 50;
// GTK 3 draws a spin control's text and both its buttons; narrower than
// this the "+" button is cut off.
constexpr int kSpinWidth = 120;
// The least height of a page's settings (scaled with the window); below it
// they scroll while the buttons acting on them stay in view.
constexpr int kLeastSettingsHeight = 80;

wxWeakRef<CleanupWizard> s_current;

// GTK takes a font set on a widget only at its next style update and
// measures the widget in the old one until then: applied now, and every
// size measured since the fonts were set measured again. A spin control in
// view measures its digits in the old font until it is drawn in the new
// one; it keeps at least the width GTK asks for now (given less, GTK logs
// negative sizes as it lays it out), and its own least width is put in
// `spins` for a second fit once drawn.
void MeasureInFontsSet(wxWindow* window, std::vector<std::pair<wxWindow*, int>>* spins = nullptr)
{
    platform::ApplyPendingStyle(window->GetHandle());
    std::function<void(wxWindow*)> forget = [&](wxWindow* w) {
        w->InvalidateBestSize();
        if (wxDynamicCast(w, wxSpinCtrl)) {
            const int least = w->GetMinSize().x;
            KeepNativeWidth(w, least);
            if (spins && w->GetMinSize().x != least)
                spins->emplace_back(w, least);
        }
        for (wxWindow* child : w->GetChildren())
            if (!child->IsTopLevel())
                forget(child);
    };
    forget(window);
}

} // namespace

struct CleanupWizard::Job
{
    // Set by the worker once it has opened it; guarded for the interrupt.
    std::mutex connMutex;
    std::unique_ptr<HistoryDatabaseConnection> conn;
    std::thread thread;
    cleanup::Progress progress;
    std::atomic<bool> finished{false};
    bool cancellable = false;
    Done done;

    // Results, read on the GUI thread after `finished`.
    FilterHelperPtr filter;
    int count = 0;
    cleanup::DeleteResult deleted;
    cleanup::VacuumResult vacuum;
    std::vector<cleanup::AppCount> apps;
    int clips = 0;
    int starred = 0;
    wxString error;
};

CleanupWizard* CleanupWizard::Current()
{
    return s_current.get();
}

void CleanupWizard::ShowFor(wxWindow* parent, std::unique_ptr<CleanupTarget> target)
{
    if (CleanupWizard* open = Current()) {
        open->Show();
        open->Raise();
        return;
    }
    if (!target || !target->Provider() || !target->Provider()->IsOpen())
        return;
    const wxString path = target->DatabasePath();
    if (path.empty() || path == ":memory:")
        return;
    auto* wizard = new CleanupWizard(parent, std::move(target));
    wizard->Show();
}

CleanupWizard::CleanupWizard(wxWindow* parent, std::unique_ptr<CleanupTarget> target)
    : m_target(std::move(target)), m_poll(this)
{
    Create(parent, wxID_ANY, _("Clean up database"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    s_current = this;
    SetFont(GetInterfaceFont());
    SetDoubleBuffered(true);
    SetEscapeId(wxID_CLOSE);
    ApplyThemeToWindowFrame(this);
    m_baseScale = m_appliedScale = GetInterfaceFontScale();
    confirmDelete = [this](const wxString& question) {
        return ShowMessageBox(question, _("Clean up database"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this) ==
               wxYES;
    };
    CreateControls();
    if (m_target)
        m_target->FollowChanges([this] { OnHistoryChanged(); });
    CaptureScale(this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // The window manager's first answer after a scale change may carry
        // the size of a request it answered before (the one the new
        // minimum made, while the new size was on its way), which GTK then
        // takes as the answer to its last: the size is asked for once more.
        if (!m_resizeAsked)
            return;
        if (GetSize() == m_setRect.GetSize() || m_askedAgain == Asked::Sent) {
            m_resizeAsked = false;
            return;
        }
        if (m_askedAgain == Asked::Pending)
            return;
        m_askedAgain = Asked::Pending;
        CallAfter([this] {
            SetSize(m_setRect.GetSize());
            m_askedAgain = Asked::Sent;
        });
    });
    Bind(wxEVT_TIMER, &CleanupWizard::OnPoll, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        e.Skip();
        if (!e.GetActive() && wxGetLocalTimeMillis() < m_reclaimUntil)
            CallAfter([this] {
                Raise();
                TakeBackFocus();
            });
        else if (e.GetActive())
            m_reclaimUntil = 0;
    });
    CentreOnParent();
    m_setRect = GetRect();
    m_sizeBase = m_setRect.GetSize();
    m_sizeScale = m_baseScale;
    m_placeBase = m_setRect.GetPosition();
}

CleanupWizard::~CleanupWizard()
{
    if (m_target)
        m_target->FollowChanges({});
    m_poll.Stop();
    for (const std::shared_ptr<Job>& job : {m_job, m_countJob}) {
        if (!job)
            continue;
        // Whatever runs stops at once: a deletion between its batches, a
        // statement through the interrupt, which rolls back its transaction.
        // A worker still opening its connection sees the cancel after it
        // and runs nothing.
        job->progress.cancel = true;
        {
            std::lock_guard<std::mutex> lock(job->connMutex);
            if (job->conn && job->conn->GetDatabaseHandle())
                sqlite3_interrupt(job->conn->GetDatabaseHandle());
        }
        if (job->thread.joinable())
            job->thread.join();
    }
    if (s_current.get() == this)
        s_current = nullptr;
    if (m_target)
        m_target->ShowAllClipsView();
}

// ---- building ----

wxStaticText* CleanupWizard::AddWrappedText(wxWindow* parent, wxSizer* sizer, const wxString& text, int flags)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->Wrap(cleanuplayout::Scaled(cleanuplayout::kPageWrap, m_baseScale));
    sizer->Add(label, 0, flags | wxEXPAND | wxBOTTOM, 10);
    return label;
}

wxStaticText* CleanupWizard::AddHeading(wxWindow* parent, wxSizer* sizer, const wxString& text)
{
    wxStaticText* label = AddWrappedText(parent, sizer, text);
    wxFont font = label->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.12);
    label->SetFont(font);
    label->Wrap(cleanuplayout::Scaled(cleanuplayout::kPageWrap, m_baseScale));
    return label;
}

void CleanupWizard::AddAge(wxWindow* parent, wxSizer* sizer, int page, bool checked, int days)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* box = new wxCheckBox(parent, wxID_ANY, _("Only clips older than"));
    box->SetValue(checked);
    auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kSpinWidth, -1),
                                wxSP_ARROW_KEYS, 1, 3650, days);
    KeepNativeWidth(spin, kSpinWidth);
    spin->Enable(checked);
    row->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(new wxStaticText(parent, wxID_ANY, _("days")), 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxBOTTOM, 12);
    box->Bind(wxEVT_CHECKBOX, [spin](wxCommandEvent& e) {
        spin->Enable(e.IsChecked());
        e.Skip();
    });
    m_ageBox[page] = box;
    m_ageSpin[page] = spin;
}

CleanupWizard::PageParts CleanupWizard::AddPage(const wxString& label)
{
    // The page: its settings scroll, what acts on them stays below in view.
    auto* page = new wxPanel(m_notebook, wxID_ANY);
    // The notebook's page area takes the theme's window colours; a page of
    // its own would keep the toolkit's.
    page->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    page->SetForegroundColour(ToWx(GetUiTheme().Text));
    page->SetMinSize(wxSize(400, 300));
    auto* settings = new wxScrolledWindow(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL);
    settings->SetDoubleBuffered(true);
    settings->SetScrollRate(0, 20);
    // On a short screen part of the settings lies below the view: a bar
    // shows that there is more, not only the pointer over it.
    platform::ShowScrollBarsAlways(settings->GetHandle());
    // A few lines at least; the rest scrolls.
    settings->SetMinSize(wxSize(-1, kLeastSettingsHeight));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    PageParts made{page, settings, new wxBoxSizer(wxVERTICAL), new wxBoxSizer(wxVERTICAL)};
    outer->Add(made.content, 1, wxEXPAND | wxALL, kBorder);
    settings->SetSizer(outer);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(settings, 1, wxEXPAND);
    sizer->Add(made.actions, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
    page->SetSizer(sizer);
    m_notebook->AddPage(page, label, false);
    m_pages.push_back(made);
    settings->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        event.Skip();
        if (!m_spinsToFit.empty())
            CallAfter(&CleanupWizard::FitSpinsAsDrawn);
    });
    return made;
}

void CleanupWizard::AddFilterPageEnd(const PageParts& page, int index)
{
    AddWrappedText(page.settings, page.content, _("Starred clips are always kept."));
    m_result[index] = new wxStaticText(page.page, wxID_ANY,
                                       index == Duplicates ? _("Click Preview to find duplicates.")
                                                           : _("Select criteria and click Preview."),
                                       wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    m_result[index]->SetFont(m_result[index]->GetFont().Bold());
    page.actions->Add(m_result[index], 0, wxEXPAND | wxTOP | wxBOTTOM, 14);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    m_preview[index] = new wxButton(page.page, wxID_ANY, _("Preview"));
    m_delete[index] = new wxButton(page.page, wxID_ANY, _("Delete..."));
    m_delete[index]->Disable();
    row->Add(m_preview[index], 0, wxRIGHT, 8);
    row->Add(m_delete[index]);
    page.actions->Add(row, 0, wxEXPAND);
    m_preview[index]->Bind(wxEVT_BUTTON, [this, index](wxCommandEvent&) { Preview(index); });
    m_delete[index]->Bind(wxEVT_BUTTON, [this, index](wxCommandEvent&) { DeleteClips(index); });
}

void CleanupWizard::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* header = new wxBoxSizer(wxHORIZONTAL);
    auto* titles = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(this, wxID_ANY, _("Clean up database"));
    wxFont titleFont = GetFont();
    titleFont.SetWeight(wxFONTWEIGHT_BOLD);
    titleFont.SetFractionalPointSize(titleFont.GetFractionalPointSize() * 1.4);
    title->SetFont(titleFont);
    titles->Add(title, 0, wxBOTTOM, 4);
    m_statistics = new wxStaticText(this, wxID_ANY, wxEmptyString);
    titles->Add(m_statistics);
    header->Add(titles, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
    auto* openFolder = new wxButton(this, wxID_ANY, _("Open database folder"));
    openFolder->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenDatabaseFolder(); });
    header->Add(openFolder, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(header, 0, wxEXPAND | wxALL, kBorder);

    m_total = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(m_total, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);

    m_notebook = new FluentNotebook(this, wxID_ANY);
    top->Add(m_notebook, 1, wxEXPAND | wxLEFT | wxRIGHT, kBorder);

    // Page 0: by criteria.
    PageParts page = AddPage(_("By criteria"));
    wxWindow* in = page.settings;
    wxSizer* c = page.content;
    AddHeading(in, c, _("Choose clips to clean up"));
    AddWrappedText(in, c,
                   _("Clips matching any selected format or additional criterion are included. The age "
                     "restriction applies to all of them."));
    auto* formats = new wxStaticBoxSizer(wxVERTICAL, in, _("Formats"));
    auto* grid = new wxFlexGridSizer(2, 6, 20);
    const wxString labels[6] = {_("Plain text"), _("Rich Text (RTF)"), _("HTML"),
                                _("Image"),      _("List of files"),   _("Unknown data format")};
    const cleanup::Criteria defaults;
    for (int i = 0; i < 6; ++i) {
        m_format[i] = new wxCheckBox(formats->GetStaticBox(), wxID_ANY, labels[i]);
        m_format[i]->SetValue(defaults.formats[i]);
    }
    // Text kinds fill the first column.
    for (int i : {0, 3, 1, 4, 2, 5})
        grid->Add(m_format[i], 0, wxEXPAND);
    formats->Add(grid, 0, wxALL, 8);
    c->Add(formats, 0, wxEXPAND | wxBOTTOM, kBorder);

    auto* extra = new wxStaticBoxSizer(wxVERTICAL, in, _("Additional criteria"));
    auto criterion = [&](const wxString& label, int value, int lo, int hi, wxCheckBox*& box, wxSpinCtrl*& spin,
                         int flags) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        box = new wxCheckBox(extra->GetStaticBox(), wxID_ANY, label);
        box->SetValue(true);
        spin = new wxSpinCtrl(extra->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kSpinWidth, -1),
                              wxSP_ARROW_KEYS, lo, hi, value);
        KeepNativeWidth(spin, kSpinWidth);
        row->Add(box, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
        row->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
        extra->Add(row, 0, wxEXPAND | flags, 8);
    };
    criterion(_("Large clips, larger than (KB)"), 500, 100, 5000, m_large, m_largeSpin, wxALL);
    criterion(_("Short descriptions, fewer than (characters)"), 10, 2, 50, m_short, m_shortSpin,
              wxLEFT | wxRIGHT | wxBOTTOM);
    c->Add(extra, 0, wxEXPAND | wxBOTTOM, kBorder);
    AddAge(in, c, 0, true, 10);
    AddFilterPageEnd(page, ByCriteria);

    // Page 1: by application.
    page = AddPage(_("By application"));
    in = page.settings;
    c = page.content;
    AddHeading(in, c, _("Choose applications"));
    AddWrappedText(in, c,
                   _("Check the applications whose clips you want to find. Counts exclude starred clips and do "
                     "not include the age restriction."));
    m_appList = new wxCheckListBox(in, wxID_ANY);
    c->Add(m_appList, 1, wxEXPAND | wxBOTTOM, kBorder);
    AddAge(in, c, 1, false, 1);
    AddFilterPageEnd(page, ByApplication);

    // Page 2: duplicates.
    page = AddPage(_("Duplicates"));
    AddHeading(page.settings, page.content, _("Find duplicate clips"));
    AddWrappedText(page.settings, page.content,
                   _("Clips with the same title and data are considered duplicates. The most recent saved copy "
                     "is kept; starred clips are never deleted."));
    page.content->AddStretchSpacer(1);
    AddFilterPageEnd(page, Duplicates);

    // Page 3: compact.
    page = AddPage(_("Compact"));
    AddHeading(page.settings, page.content, _("Compact database"));
    AddWrappedText(page.settings, page.content,
                   _("Deleting clips does not necessarily reduce the database file immediately. Compacting can "
                     "reclaim unused space and may take some time."));
    page.content->AddStretchSpacer(1);
    m_result[Compact] = AddWrappedText(page.page, page.actions, wxEmptyString, wxTOP);
    auto* compactRow = new wxBoxSizer(wxHORIZONTAL);
    compactRow->AddStretchSpacer();
    m_compact = new wxButton(page.page, wxID_ANY, _("Compact database"));
    m_compact->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CompactDatabase(); });
    compactRow->Add(m_compact);
    page.actions->Add(compactRow, 0, wxEXPAND);

    // Progress of the work on the worker: hidden while nothing runs.
    auto* work = new wxBoxSizer(wxHORIZONTAL);
    m_workText = new wxStaticText(this, wxID_ANY, wxEmptyString);
    m_gauge = new wxGauge(this, wxID_ANY, 1000, wxDefaultPosition, wxSize(160, -1));
    m_cancel = new wxButton(this, wxID_ANY, _("Cancel"));
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelWork(); });
    work->Add(m_workText, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
    work->Add(m_gauge, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    work->Add(m_cancel, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(work, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kBorder);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    auto* note = new wxStaticText(this, wxID_ANY, _("Deleted clips cannot be restored. Back up your database first."));
    note->Wrap(cleanuplayout::Scaled(cleanuplayout::kDialogWrap, m_baseScale));
    bottom->Add(note, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
    bottom->Add(new wxButton(this, wxID_CLOSE, _("Close")), 0, wxALIGN_CENTER_VERTICAL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    top->Add(bottom, 0, wxEXPAND | wxALL, kBorder);
    SetSizer(top);

    // Any change of a page's settings puts it back to "changed".
    for (int i = 0; i < 6; ++i)
        m_format[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnSettingsChanged(0); e.Skip(); });
    for (auto [box, spin] : {std::pair{m_large, m_largeSpin}, std::pair{m_short, m_shortSpin}}) {
        box->Bind(wxEVT_CHECKBOX, [this, spin](wxCommandEvent& e) {
            spin->Enable(e.IsChecked());
            OnSettingsChanged(0);
        });
    }
    for (int p = 0; p < 2; ++p) {
        m_ageBox[p]->Bind(wxEVT_CHECKBOX, [this, p](wxCommandEvent& e) { OnSettingsChanged(p); e.Skip(); });
        m_ageSpin[p]->Bind(wxEVT_SPINCTRL, [this, p](wxSpinEvent&) { OnSettingsChanged(p); });
        m_ageSpin[p]->Bind(wxEVT_TEXT, [this, p](wxCommandEvent&) { OnSettingsChanged(p); });
    }
    for (wxSpinCtrl* spin : {m_largeSpin, m_shortSpin}) {
        spin->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { OnSettingsChanged(0); });
        spin->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSettingsChanged(0); });
    }
    m_appList->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { OnSettingsChanged(1); });

    SetWorking(false);
    RefreshStatistics();

    MeasureInFontsSet(this);
    const wxRect area = WorkArea();
    const wxSize size = cleanuplayout::FirstSize(GetPagesBestSize(m_baseScale), m_baseScale, area);
    SetMinSize(size);
    SetSize(size);
    ShowStatistics(0, 0);
    Layout();
    for (const PageParts& p : m_pages)
        p.settings->FitInside();
}

wxString CleanupWizard::TotalText(bool compactHint) const
{
    // Ends as a sentence: the hint that may follow is a sentence of its own.
    wxString total = wxString::Format(wxPLURAL("Deleted in this cleanup session: %i clip.",
                                               "Deleted in this cleanup session: %i clips.", m_runningTotal),
                                      m_runningTotal);
    if (compactHint)
        total << "  " << _("Compact the database to reclaim unused space.");
    return total;
}

wxSize CleanupWizard::GetPagesBestSize(double scale)
{
    // The session total is measured at its longest, with the hint to compact,
    // so that a later, longer total never takes its lines from the pages.
    const wxString shownTotal = m_total->GetLabel();
    m_total->SetLabel(TotalText(true));
    m_total->Wrap(cleanuplayout::WrapWidth(true, scale, WorkArea()));
    // A group box asks for the width its controls span where they were last
    // laid out (after a scale change back, the larger scale's). Measured,
    // and kept, with them at their least size at its corner, it asks for
    // its label alone; their places are given back before anything is drawn.
    std::vector<std::pair<wxWindow*, wxRect>> placed;
    for (const PageParts& p : m_pages)
        for (wxWindow* child : p.settings->GetChildren())
            if (auto* box = wxDynamicCast(child, wxStaticBox)) {
                for (wxWindow* inside : box->GetChildren()) {
                    placed.emplace_back(inside, inside->GetRect());
                    inside->SetSize(wxRect(wxPoint(), inside->GetBestSize()));
                }
                box->InvalidateBestSize();
                box->GetBestSize();
            }
    for (const auto& [window, rect] : placed)
        window->SetSize(rect);
    // Each page with its settings shown whole (beside their scroll bar)
    // above what acts on them.
    wxSize pages;
    for (const PageParts& p : m_pages) {
        const wxSize own = p.settings->GetMinSize();
        wxSize whole = p.settings->GetSizer()->GetMinSize();
        whole.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, p.settings);
        p.settings->SetMinSize(whole);
        const wxSize s = p.page->GetSizer()->GetMinSize();
        p.settings->SetMinSize(own);
        pages.x = std::max(pages.x, s.x);
        pages.y = std::max(pages.y, s.y);
    }
    const wxSize own = m_notebook->GetMinSize();
    m_notebook->SetMinSize(wxSize(pages.x, pages.y + m_notebook->GetTabCtrlHeight()));
    const wxSize best = GetSizer()->GetMinSize();
    m_notebook->SetMinSize(own);
    m_total->SetLabel(shownTotal);
    return ClientToWindowSize(best);
}

wxRect CleanupWizard::WorkArea() const
{
    // The window manager's work area (without panels) of the monitor that
    // shows the dialog, or of the one nearest its parent before it shows.
    const wxWindow* anchor = IsShown() || !GetParent() ? static_cast<const wxWindow*>(this) : GetParent();
    const wxRect r = anchor->GetScreenRect();
    const platform::ScreenPoint centre{r.x + r.width / 2, r.y + r.height / 2};
    if (const auto monitor = platform::MonitorNearest(centre)) {
        const platform::ScreenRect& a = monitor->workArea;
        if (a.width > 0 && a.height > 0)
            return wxRect(a.x, a.y, a.width, a.height);
    }
    int index = wxDisplay::GetFromWindow(this);
    return wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
}

// ---- rescaling ----

void CleanupWizard::CaptureScale(wxWindow* window)
{
    if (window->IsKindOf(wxCLASSINFO(wxAuiTabCtrl)))
        return;
    const wxFont font = window->GetFont();
    const wxSize minSize = window == this ? wxDefaultSize : window->GetMinSize();
    const bool topLevel = window->IsTopLevel();
    m_scaleActions.push_back([window, font, minSize, topLevel](double r) {
        if (font.IsOk()) {
            wxFont scaled = font;
            scaled.SetFractionalPointSize(font.GetFractionalPointSize() * r);
            window->SetFont(scaled);
        }
        if (!topLevel) {
            auto one = [r](int v) { return v == -1 ? -1 : int(std::lround(v * r)); };
            window->SetMinSize(wxSize(one(minSize.x), one(minSize.y)));
            // Its arrow buttons keep their size while the digits shrink:
            // narrower than it was made, GTK would cut into them.
            if (wxDynamicCast(window, wxSpinCtrl) && r < 1.0)
                window->SetMinSize(wxSize(minSize.x, one(minSize.y)));
        }
        window->InvalidateBestSize();
    });
    if (window != m_notebook && window->GetSizer())
        CaptureSizer(window->GetSizer());
    for (wxWindow* child : window->GetChildren())
        CaptureScale(child);
}

void CleanupWizard::CaptureSizer(wxSizer* sizer)
{
    for (wxSizerItem* item : sizer->GetChildren()) {
        const int border = item->GetBorder();
        const bool spacer = item->IsSpacer();
        // Its least size: GetSpacer() is the room the last layout gave it.
        const wxSize spacerSize = spacer ? item->GetMinSize() : wxSize();
        m_scaleActions.push_back([item, border, spacer, spacerSize](double r) {
            item->SetBorder(int(std::lround(border * r)));
            if (spacer)
                item->AssignSpacer(wxSize(int(std::lround(spacerSize.x * r)), int(std::lround(spacerSize.y * r))));
        });
        if (item->IsSizer())
            CaptureSizer(item->GetSizer());
    }
}

void CleanupWizard::Rewrap(wxWindow* window, double scale, const wxRect& area)
{
    if (auto* text = dynamic_cast<wxStaticText*>(window)) {
        wxString label = text->GetLabel();
        label.Replace("\n", " ");
        text->SetLabel(label);
        text->Wrap(cleanuplayout::WrapWidth(text->GetParent() == this, scale, area));
    }
    for (wxWindow* child : window->GetChildren())
        Rewrap(child, scale, area);
    window->Layout();
    if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(window))
        scrolled->FitInside();
}

void CleanupWizard::FitSpinsAsDrawn()
{
    if (m_spinsToFit.empty())
        return;
    // One drawing may not bring the whole font: a spin control still wider
    // than its own least width is fitted again at the next; the pages are
    // laid out again only when one gave way.
    std::vector<std::pair<wxWindow*, int>> again;
    bool changed = false;
    for (const auto& [spin, least] : m_spinsToFit) {
        const int before = spin->GetMinSize().x;
        KeepNativeWidth(spin, least);
        const int now = spin->GetMinSize().x;
        changed = changed || now != before;
        if (now > least)
            again.emplace_back(spin, least);
    }
    m_spinsToFit = std::move(again);
    if (changed)
        for (const PageParts& p : m_pages)
            p.settings->Layout();
}

void CleanupWizard::ApplyScale()
{
    const double scale = GetInterfaceFontScale();
    if (scale == m_appliedScale)
        return;
    // From the size and place last set at a known scale, so that a round
    // trip of scales comes back to them, also where the larger scale had
    // to keep the window inside the work area; what the user chose since
    // is the new base.
    const wxRect shown = GetRect();
    // Not while the size last asked for is still on its way.
    if (!m_resizeAsked && shown.GetSize() != m_setRect.GetSize()) {
        m_sizeBase = shown.GetSize();
        m_sizeScale = m_appliedScale;
    }
    if (!m_resizeAsked && shown.GetPosition() != m_setRect.GetPosition())
        m_placeBase = shown.GetPosition();
    Freeze();
    for (const auto& action : m_scaleActions)
        action(scale / m_baseScale);
    // Else the page in view is measured, wrapped and laid out in the old
    // scale's sizes.
    m_spinsToFit.clear();
    MeasureInFontsSet(this, &m_spinsToFit);
    const wxRect area = WorkArea();
    Rewrap(this, scale, area);
    const cleanuplayout::Placement p = cleanuplayout::Rescale(GetPagesBestSize(scale), m_sizeBase, m_placeBase,
                                                             m_sizeScale, scale, area);
    SetMinSize(p.minSize);
    SetSize(p.size);
    Move(p.position);
    Layout();
    // What was asked for: a shown window reports its new size only once
    // the window manager has answered.
    m_setRect = wxRect(p.position, p.size);
    m_appliedScale = scale;
    m_resizeAsked = true;
    m_askedAgain = Asked::No;
    Thaw();
    Refresh();
}

// ---- filters and results ----

FilterHelperPtr CleanupWizard::BuildFilter(int page) const
{
    const wxDateTime now = wxDateTime::Now();
    if (page == ByCriteria) {
        cleanup::Criteria c;
        for (int i = 0; i < 6; ++i)
            c.formats[i] = m_format[i]->GetValue();
        c.large = m_large->GetValue();
        c.largeKb = m_largeSpin->GetValue();
        c.shortDescription = m_short->GetValue();
        c.shortLength = m_shortSpin->GetValue();
        c.age = m_ageBox[0]->GetValue();
        c.ageDays = m_ageSpin[0]->GetValue();
        return cleanup::BuildCriteriaFilter(c, now);
    }
    if (page == ByApplication) {
        std::vector<wxString> apps;
        for (unsigned i = 0; i < m_appList->GetCount(); ++i)
            if (m_appList->IsChecked(i) && i < m_appNames.size())
                apps.push_back(m_appNames[i]);
        return cleanup::BuildApplicationFilter(apps, m_ageBox[1]->GetValue(), m_ageSpin[1]->GetValue(), now);
    }
    return std::make_shared<FilterHelper>();
}

CleanupWizard::FilterMaker CleanupWizard::FilterFor(int page) const
{
    if (page == Duplicates)
        return [](wxSQLite3::Database& db) { return cleanup::BuildDuplicatesFilter(db); };
    FilterHelperPtr filter = BuildFilter(page);
    if (!filter->IsSet())
        return {};
    return [filter](wxSQLite3::Database&) { return filter; };
}

void CleanupWizard::OnSettingsChanged(int page)
{
    if (page < 0 || page > 2 || !m_result[page])
        return;
    SetPageResult(page, _("Settings changed. Click Preview to update the results."));
    m_delete[page]->Disable();
    Layout();
}

void CleanupWizard::SetPageResult(int page, const wxString& text)
{
    m_result[page]->SetLabel(text);
    m_result[page]->Wrap(cleanuplayout::WrapWidth(false, m_appliedScale, WorkArea()));
    m_pages[page].page->Layout();
    m_pages[page].settings->FitInside();
}

void CleanupWizard::FillApplicationList(const std::vector<cleanup::AppCount>& apps)
{
    std::vector<wxString> checked;
    for (unsigned i = 0; i < m_appList->GetCount(); ++i)
        if (m_appList->IsChecked(i) && i < m_appNames.size())
            checked.push_back(m_appNames[i]);
    m_appList->Clear();
    m_appNames.clear();
    for (const cleanup::AppCount& app : apps) {
        const wxString shown = app.name.empty() ? _("(no application name)") : app.name;
        const int row = m_appList->Append(wxString::Format("%i - ", app.count) + shown);
        m_appNames.push_back(app.name);
        if (std::find(checked.begin(), checked.end(), app.name) != checked.end())
            m_appList->Check(unsigned(row));
    }
}

int64_t CleanupWizard::DatabaseFileSize()
{
    const wxString path = m_target ? m_target->DatabasePath() : wxString();
    if (path.empty() || !wxFileName::FileExists(path))
        return -1;
    return int64_t(wxFileName::GetSize(path).GetValue());
}

void CleanupWizard::ShowStatistics(int clips, int starred)
{
    m_clips = clips;
    m_starred = starred;
    m_statistics->SetLabel(wxString::Format(_("Database size: %s; clips: %i; starred: %i"),
                                            cleanup::ReadableSize(DatabaseFileSize()), clips, starred));
    m_total->SetLabel(TotalText(m_compactHint));
    // The same width as the other texts on the dialog: the window's own width
    // is not known yet when the first total is shown.
    m_total->Wrap(cleanuplayout::WrapWidth(true, m_appliedScale, WorkArea()));
    Layout();
}

void CleanupWizard::RefreshStatistics()
{
    if (StartJob(_("Reading the database..."), false,
             [](Job& job) {
                 job.apps = cleanup::ListApplications(*job.conn);
                 job.clips = job.conn->ExecuteScalar("SELECT COUNT(*) FROM log;");
                 job.starred = job.conn->ExecuteScalar("SELECT COUNT(*) FROM log WHERE starred = 1;");
             },
             [this](Job& job) {
                 if (!job.error.empty())
                     return;
                 FillApplicationList(job.apps);
                 ShowStatistics(job.clips, job.starred);
             }))
        m_countsStale = false;
}

void CleanupWizard::OnHistoryChanged()
{
    m_countsStale = true;
    StartCounting();
}

void CleanupWizard::StartCounting()
{
    // One count at a time, and none beside the window's own work: that
    // changes the history, and reads the counts itself afterwards.
    if (!m_countsStale || m_job || m_countJob)
        return;
    MyDataProvider* provider = m_target ? m_target->Provider() : nullptr;
    history::ConnectionOpener open = provider ? history::WorkerConnectionOpener(*provider, true) : nullptr;
    if (!open)
        return;
    m_countsStale = false;
    auto job = std::make_shared<Job>();
    m_countJob = job;
    job->thread = std::thread([job, open = std::move(open)] {
        try {
            std::unique_ptr<HistoryDatabaseConnection> conn = open(&job->progress.cancel);
            {
                std::lock_guard<std::mutex> lock(job->connMutex);
                job->conn = std::move(conn);
            }
            if (!job->progress.cancel) {
                job->clips = job->conn->ExecuteScalar("SELECT COUNT(*) FROM log;");
                job->starred = job->conn->ExecuteScalar("SELECT COUNT(*) FROM log WHERE starred = 1;");
            }
        } catch (const wxSQLite3::Exception& e) {
            job->error = e.GetMessage();
        } catch (const std::exception& e) {
            job->error = wxString::FromUTF8(e.what());
        }
        job->finished = true;
    });
    if (!m_poll.IsRunning())
        m_poll.Start(kPollMs);
}

void CleanupWizard::OpenDatabaseFolder()
{
    const wxString path = m_target ? m_target->DatabasePath() : wxString();
    if (path.empty())
        return;
    const wxFileName fn(path);
    wxLaunchDefaultBrowser(wxFileSystem::FileNameToURL(wxFileName::DirName(fn.GetPath(wxPATH_GET_VOLUME))),
                           wxBROWSER_NEW_WINDOW);
}

// ---- the buttons ----

void CleanupWizard::Preview(int page)
{
    const FilterMaker make = FilterFor(page);
    if (!make) {
        if (m_target)
            m_target->ShowClips(FilterHelper());
        SetPageResult(page, _("No filters are selected. There are no clips to delete."));
        m_delete[page]->Disable();
        return;
    }
    StartJob(_("Counting clips..."), false,
             [make](Job& job) {
                 job.filter = make(*job.conn);
                 job.count = cleanup::CountMatches(*job.conn, *job.filter);
             },
             [this, page](Job& job) {
                 const int count = job.error.empty() ? job.count : 0;
                 if (m_target && job.filter)
                     m_target->ShowClips(*job.filter);
                 SetPageResult(page, wxString::Format(wxPLURAL("%i clip selected. The results are shown in the "
                                                                 "main window.",
                                                                 "%i clips selected. The results are shown in the "
                                                                 "main window.",
                                                                 count),
                                                        count));
                 m_delete[page]->Enable(count > 0);
                 Layout();
             });
}

void CleanupWizard::DeleteClips(int page)
{
    const FilterMaker make = FilterFor(page);
    if (!make)
        return;
    StartJob(_("Counting clips..."), false,
             [make](Job& job) {
                 job.filter = make(*job.conn);
                 job.count = cleanup::CountMatches(*job.conn, *job.filter);
             },
             [this, page, make](Job& job) {
                 const int count = job.error.empty() ? job.count : 0;
                 if (count == 0) {
                     OnSettingsChanged(page);
                     return;
                 }
                 const wxString question = wxString::Format(
                     wxPLURAL("Delete %i selected clip? This cannot be undone. Starred clips will be kept.",
                              "Delete %i selected clips? This cannot be undone. Starred clips will be kept.", count),
                     count);
                 if (!confirmDelete || !confirmDelete(question)) {
                     // The clips are still selected: Delete... is on again,
                     // with the keyboard when it had it (the question's box
                     // handed it back while the button was still off).
                     m_delete[page]->Enable();
                     if (m_focusBeforeWork.get() == m_delete[page])
                         m_delete[page]->SetFocus();
                     return;
                 }
                 CallAfter([this, page, make] {
                     StartJob(_("Deleting clips..."), true,
                              [make](Job& job) {
                                  job.filter = make(*job.conn);
                                  job.deleted = cleanup::DeleteMatching(*job.conn, *job.filter, job.progress);
                              },
                              [this, page](Job& job) {
                                  const cleanup::DeleteResult& r = job.deleted;
                                  m_runningTotal += std::max(r.deleted, 0);
                                  if (r.deleted > 0)
                                      m_compactHint = true;
                                  if (m_target)
                                      m_target->ShowClips(FilterHelper());
                                  for (int p = 0; p < 3; ++p)
                                      OnSettingsChanged(p);
                                  if (!r.ok && !r.cancelled) {
                                      wxString text = _("Could not delete clips.");
                                      if (r.deleted > 0)
                                          text << " " << wxString::Format(wxPLURAL("%i clip was deleted before the error.",
                                                                                   "%i clips were deleted before the error.",
                                                                                   r.deleted),
                                                                          r.deleted);
                                      SetPageResult(page, text);
                                  } else {
                                      // Two counts, each with its own plural.
                                      wxString text =
                                          wxString::Format(wxPLURAL("%i clip deleted;", "%i clips deleted;", r.deleted),
                                                           r.deleted) +
                                          " " +
                                          wxString::Format(wxPLURAL("%i remains in the database.",
                                                                    "%i remain in the database.", r.remaining),
                                                           r.remaining);
                                      if (r.cancelled)
                                          text << " " << _("The deletion was cancelled.");
                                      SetPageResult(page, text);
                                  }
                                  CallAfter([this] { RefreshStatistics(); });
                              });
                 });
             });
}

void CleanupWizard::CompactDatabase()
{
    const int64_t before = DatabaseFileSize();
    SetPageResult(Compact, _("Please wait..."));
    StartJob(_("Compacting the database..."), false, [](Job& job) { job.vacuum = cleanup::Vacuum(*job.conn); },
             [this, before](Job& job) {
                 if (!job.vacuum.ok) {
                     SetPageResult(Compact, _("Could not compact the database."));
                     return;
                 }
                 m_compactHint = false;
                 SetPageResult(Compact, wxString::Format(_("Database size before: %s; after: %s."),
                                                         cleanup::ReadableSize(before),
                                                         cleanup::ReadableSize(DatabaseFileSize())));
                 CallAfter([this] { RefreshStatistics(); });
                 Layout();
             });
}

void CleanupWizard::CancelWork()
{
    if (m_job && m_job->cancellable)
        m_job->progress.cancel = true;
}

// ---- the worker ----

bool CleanupWizard::StartJob(const wxString& what, bool cancellable, Work work, Done done)
{
    if (m_job)
        return false;
    MyDataProvider* provider = m_target ? m_target->Provider() : nullptr;
    // Opened on the worker: the key derivation and a wait for the file's
    // lock stay off the GUI thread.
    history::ConnectionOpener open = provider ? history::WorkerConnectionOpener(*provider, false) : nullptr;
    auto job = std::make_shared<Job>();
    job->cancellable = cancellable;
    job->done = std::move(done);
    if (!open) {
        job->error = _("The database is not open.");
        job->done(*job);
        return false;
    }
    m_job = job;
    SetWorking(true, what, cancellable);
    job->thread = std::thread([job, open = std::move(open), work = std::move(work)] {
        try {
            std::unique_ptr<HistoryDatabaseConnection> conn = open(&job->progress.cancel);
            {
                std::lock_guard<std::mutex> lock(job->connMutex);
                job->conn = std::move(conn);
            }
            if (!job->progress.cancel)
                work(*job);
        } catch (const wxSQLite3::Exception& e) {
            job->error = e.GetMessage();
        } catch (const std::exception& e) {
            job->error = wxString::FromUTF8(e.what());
        }
        job->finished = true;
    });
    m_poll.Start(kPollMs);
    return true;
}

void CleanupWizard::OnPoll(wxTimerEvent&)
{
    if (m_countJob && m_countJob->finished) {
        std::shared_ptr<Job> counted = std::move(m_countJob);
        counted->thread.join();
        counted->conn.reset();
        if (counted->error.empty())
            ShowStatistics(counted->clips, counted->starred);
        StartCounting();
    }
    if (!m_job) {
        if (!m_countJob)
            m_poll.Stop();
        return;
    }
    const int total = m_job->progress.total;
    const int done = m_job->progress.done;
    if (total > 0)
        m_gauge->SetValue(int(std::lround(1000.0 * done / total)));
    else
        m_gauge->Pulse();
    if (!m_job->finished)
        return;
    if (!m_countJob)
        m_poll.Stop();
    std::shared_ptr<Job> job = std::move(m_job);
    job->thread.join();
    job->conn.reset();
    SetWorking(false);
    if (job->done)
        job->done(*job);
    TakeBackFocus();
    StartCounting();
}

void CleanupWizard::SetWorking(bool on, const wxString& what, bool cancellable)
{
    // A focused button turned off leaves the window with no focus, and then
    // no key (Escape included) reaches it: the focus goes back afterwards.
    if (on) {
        wxWindow* focus = FindFocus();
        m_focusBeforeWork = focus && wxGetTopLevelParent(focus) == this ? focus : nullptr;
    }
    m_workText->SetLabel(what);
    m_workText->Show(on);
    m_gauge->Show(on);
    m_gauge->SetValue(0);
    m_cancel->Show(on && cancellable);
    for (int p = 0; p < 3; ++p) {
        if (m_preview[p])
            m_preview[p]->Enable(!on);
        if (on && m_delete[p])
            m_delete[p]->Disable();
    }
    if (m_compact)
        m_compact->Enable(!on);
    Layout();
}

void CleanupWizard::TakeBackFocus()
{
    // The results shown in the list bring the main window forward, and the
    // window manager may activate it after this: for a moment the wizard
    // takes the activation back, so it stays in front (the main window's
    // preview goes) and keeps the keys.
    m_reclaimUntil = wxGetLocalTimeMillis() + kReclaimMs;
    if (!IsActive())
        Raise();
    // The control turned off for the work had the keyboard taken from it,
    // and GTK gave it to the window's first control ("Open database
    // folder", which the next Enter opened): the keyboard goes back to
    // where it was, once, as soon as that control takes keys again.
    wxWindow* back = m_focusBeforeWork.get();
    if (back && back->IsEnabled() && back->IsShownOnScreen()) {
        m_focusBeforeWork = nullptr;
        back->SetFocus();
        return;
    }
    wxWindow* focus = FindFocus();
    if (focus && wxGetTopLevelParent(focus) == this)
        return;
    if (wxWindow* close = FindWindow(wxID_CLOSE))
        close->SetFocus();
}
