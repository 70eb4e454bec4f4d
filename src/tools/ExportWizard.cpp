/*
 * Writes stored clips to files. A single clip goes through a save dialog and is written on the
 * spot; a larger selection opens a wizard with three pages: what to export, where to, and the
 * result. The page-change handlers copy the controls into the export settings on the way, and
 * arriving at the last page starts a worker thread with its own database connection. The GUI and
 * the worker share one Job: the worker reports progress and a final report in it, the GUI asks for
 * a stop through it. A timer watches the Job, and once it is marked finished the GUI joins the
 * thread and shows the report.
 */
#include "tools/ExportWizard.h"
#include "kit/MessageBox.h"

#include "core/history/MyDataProvider.h"
#include "core/util/ByteParsers.h"
#include "core/history/ClipCommands.h"
#include "kit/ClipBitmap.h"
#include "kit/GuiHelpers.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/gauge.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Milliseconds between two looks at the running Job, so about 20 gauge updates a second.
constexpr int kPollMs = 50;

// The GUI side of picture files: whatever the built-in writer cannot pass
// through goes through the toolkit's image handlers (registered on the GUI
// thread before the run).
bool EncodeWithImageLibrary(const MCContentDataBase& clip, const wxString& ext, std::vector<uint8_t>& out,
                            wxString& reason)
{
    wxImage image;
    // The first PNG format that decodes wins, and one that does not decode is passed over for the
    // next. The bitmap format below is the fallback, and a clip without a usable one fails with
    // the reason FindCheckedDib gives.
    for (const MCFormatDataPtr& f : clip.formats) {
        if (f && (f->name == "PNG" || f->name == "image/png")) {
            image = ImageFromPngFormat(*f, kPicturePixelLimit);
            if (image.IsOk())
                break;
        }
    }
    if (!image.IsOk()) {
        MCFormatDataPtr dib;
        if (!exportfiles::FindCheckedDib(clip, dib, reason))
            return false;
        image = ImageFromDibFormat(*dib);
    }
    if (!image.IsOk()) {
        reason = _("The picture data is damaged.");
        return false;
    }
    // An extension other than jpg, jpeg or bmp is encoded as PNG.
    wxBitmapType type = wxBITMAP_TYPE_PNG;
    if (ext == "jpg" || ext == "jpeg")
        type = wxBITMAP_TYPE_JPEG;
    else if (ext == "bmp")
        type = wxBITMAP_TYPE_BMP;
    // JPEG has no alpha channel. Dropping it does not blend anything: transparent pixels come out
    // in the colour stored beneath them.
    if (type == wxBITMAP_TYPE_JPEG && image.HasAlpha())
        image.ClearAlpha();
    wxMemoryOutputStream stream;
    if (!image.SaveFile(stream, type)) {
        reason = _("The picture could not be converted.");
        return false;
    }
    // CopyTo fills a buffer that must already have the full length, hence the resize first.
    out.resize(stream.GetLength());
    stream.CopyTo(out.data(), out.size());
    return true;
}

// Must run on the GUI thread before EncodeWithImageLibrary is used, because the handler list is
// global to wxImage and the worker reads it. The list takes ownership of the handlers; looking
// each one up first keeps repeated calls from adding it twice.
void EnsureHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
        wxImage::AddHandler(new wxBMPHandler);
}

// Beside the pages' texts, which follow the interface scale.
wxFont HeadingFont()
{
    return ScaleInterfaceFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Tahoma"));
}

} // namespace

// What the GUI thread and the worker share during one export. Both hold it through a shared_ptr.
// The report belongs to the worker until finished is set; after that and the join the GUI reads
// it. A non-null m_job in the wizard means that an export is running.
struct ExportWizard::Job
{
    std::unique_ptr<HistoryDatabaseConnection> conn;
    std::thread thread;
    exportfiles::Progress progress;
    std::atomic<bool> finished{false};
    exportfiles::Report report;
};

// Builds the pages and connects the wizard's events. The rows are taken over here and copied once
// more for the worker; the provider is kept as a plain pointer, so it has to outlive the wizard's
// use of it.
ExportWizard::ExportWizard(wxWindow* parent, MyDataProvider* provider, std::vector<exportfiles::Row> rows, int id,
                           const wxPoint& pos)
    : m_provider(provider), m_rows(std::move(rows)), m_poll(this)
{
    Create(parent, id, _("Save clips to files"), wxNullBitmap, pos,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    SetDoubleBuffered(true);
    messageBox = [this](const wxString& message) {
        ShowMessageBox(message, _("Message"), wxOK | wxICON_INFORMATION, this, MessageBoxPlace::BesideParent);
    };
    EnsureHandlers();
    CreatePages();
    Bind(wxEVT_TIMER, &ExportWizard::OnPoll, this);
    // "Changing" comes before the page switch and can still be vetoed; "changed" comes after it.
    // So LeaveTypePage has stored exportType by the time ShowPathPage reads it. The destination is
    // checked only when moving forward, so the user can go back with an empty folder field.
    Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& e) {
        if (e.GetPage() == m_typePage)
            LeaveTypePage();
        if (e.GetPage() == m_pathPage && e.GetDirection() && !LeavePathPage()) {
            e.Veto();
            return;
        }
        e.Skip();
    });
    Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
        if (e.GetPage() == m_pathPage)
            ShowPathPage();
        if (e.GetPage() == m_finishPage)
            StartExport();
        e.Skip();
    });
    Bind(wxEVT_WIZARD_CANCEL, [this](wxWizardEvent& e) {
        if (m_job) {
            // Cancel stops the export first; the wizard stays until it has.
            CancelExport();
            e.Veto();
            return;
        }
        e.Skip();
    });
}

// Destroying a std::thread that is still joinable ends the program, so a running export is told to
// stop and then waited for. The wait lasts until the worker has noticed the flag and returned.
ExportWizard::~ExportWizard()
{
    m_poll.Stop();
    if (m_job) {
        m_job->progress.cancel = true;
        if (m_job->thread.joinable())
            m_job->thread.join();
    }
}

// Writes one clip on the calling thread; false leaves the cause in reason. Type 5 goes through the
// image encoder, type 4 writes its description and the remaining types the text from
// ClipTextForFile. The buffers are declared outside the branches because data points into one of
// them until WriteBytes returns.
bool ExportWizard::SaveClipToFile(const MCContentData& clip, const wxString& path, wxString& reason)
{
    std::vector<uint8_t> image;
    std::string text;
    const void* data = nullptr;
    size_t size = 0;
    if (clip.type == 5) {
        // Extensions without a format of their own are written as PNG.
        wxString ext = wxFileName(path).GetExt().Lower();
        // This picks the encoding and leaves the path alone: "photo.gif" keeps its name and
        // receives PNG data.
        if (ext != "bmp" && ext != "jpg" && ext != "jpeg")
            ext = "png";
        if (!exportfiles::ImageFileBytes(clip, ext, &EncodeWithImageLibrary, image, reason))
            return false;
        data = image.data();
        size = image.size();
    } else {
        text = exportfiles::EncodeText(clip.type == 4 ? clip.description : exportfiles::ClipTextForFile(clip));
        data = text.data();
        size = text.size();
    }
    const exportfiles::WriteResult w = exportfiles::WriteBytes(path, data, size);
    if (!w.ok)
        reason = w.Reason();
    return w.ok;
}

// Does nothing without a provider or rows. Two or more rows run the wizard modally, with its own
// folder and name page; one row needs just the save dialog.
void ExportWizard::SaveSelection(wxWindow* parent, std::vector<exportfiles::Row> rows, MyDataProvider* provider)
{
    if (!provider || rows.empty())
        return;
    if (rows.size() > 1) {
        ExportWizard wizard(parent, provider, std::move(rows));
        wizard.Run();
        return;
    }
    const exportfiles::Row& row = rows.front();
    const wxString ext = row.type == 5 ? ".png" : ".txt";
    wxFileDialog dlg(parent, _("Save clip"),
                     exportfiles::SaveStartFolder(wxConfigBase::Get()->Read(exportfiles::kLastFolderKey, wxString())),
                     exportfiles::PerClipFileName(row.id, row.title, ext), "*" + ext + "|*" + ext + "|*|*",
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return;
    EnsureHandlers();
    const wxString path = clipcmd::WithFilterExtension(dlg.GetPath(), dlg.GetWildcard(), dlg.GetFilterIndex());
    const std::shared_ptr<MCContentData> clip = provider->GetMCContentDataFromDB(row.id, true);
    // This text stands when the provider returns no clip; otherwise SaveClipToFile can replace it
    // with its own cause.
    wxString reason = _("The clip could not be read.");
    if (clip && SaveClipToFile(*clip, path, reason)) {
        // The folder is remembered only after a successful write, so a failed target does not
        // become the next start folder.
        wxConfigBase::Get()->Write(exportfiles::kLastFolderKey, wxFileName(path).GetPath());
        return;
    }
    ShowMessageBox(wxString::Format(_("The clip could not be saved to %s:\n%s"), path, reason), _("Save clip"),
                   wxOK | wxICON_ERROR, parent);
}

bool ExportWizard::Run()
{
    return RunWizard(m_typePage);
}

// Creates a page with its heading and hands back the page's own sizer in body, for the caller to
// add to. The heading is the first child created on the page; CreatePages relies on that to find
// it again.
wxWizardPageSimple* ExportWizard::NewPage(const wxString& heading, wxSizer*& body)
{
    auto* page = new wxWizardPageSimple(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(page, wxID_ANY, heading, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    title->SetFont(HeadingFont());
    sizer->Add(title, 0, wxEXPAND | wxALL, 20);
    page->SetSizer(sizer);
    body = sizer;
    return page;
}

// Builds the three pages in the order they are shown. body is reused and points to the sizer of
// the page created last, so the controls of a page must be added before the next NewPage call.
void ExportWizard::CreatePages()
{
    wxSizer* body = nullptr;

    m_typePage = NewPage(_("This wizard helps you export clips to one or more files."), body);
    auto* into = new wxStaticBoxSizer(wxVERTICAL, m_typePage, _("Export clips into:"));
    into->SetMinSize(300, -1);
    // wxRB_GROUP starts the radio group, and the button created next joins it. Putting another
    // radio button between the two would change the group.
    m_single = new wxRadioButton(into->GetStaticBox(), 10002, _("&Single file - all clips in one text file"),
                                 wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_single->SetValue(true);
    m_separate = new wxRadioButton(into->GetStaticBox(), 10003, _("Separate &files - one file per clip"));
    into->Add(m_single, 0, wxALL, 10);
    into->Add(m_separate, 0, wxALL, 10);
    body->Add(into, 0, wxEXPAND | wxLEFT | wxRIGHT, 20);
    auto* what = new wxStaticBoxSizer(wxVERTICAL, m_typePage, _("Export:"));
    what->SetMinSize(300, -1);
    auto* kindsRow = new wxBoxSizer(wxHORIZONTAL);
    m_text = new wxCheckBox(what->GetStaticBox(), 10011, _("&Text clips"));
    m_images = new wxCheckBox(what->GetStaticBox(), 10012, _("&Images"));
    m_lists = new wxCheckBox(what->GetStaticBox(), 10013, _("&Lists of copied files"));
    for (wxCheckBox* box : {m_text, m_images, m_lists}) {
        box->SetValue(true);
        kindsRow->Add(box, 0, wxALL, 10);
    }
    m_images->Disable();
    what->Add(kindsRow);
    auto* formatRow = new wxBoxSizer(wxHORIZONTAL);
    formatRow->Add(new wxStaticText(what->GetStaticBox(), wxID_ANY, _("Save images as:")), 0,
                   wxALIGN_CENTER_VERTICAL | wxALL, 10);
    const wxString formats[] = {_("PNG picture (*.png)"), _("BMP picture (*.bmp)"), _("JPEG picture (*.jpg)")};
    m_format = new wxChoice(what->GetStaticBox(), 10015, wxDefaultPosition, wxDefaultSize, 3, formats);
    m_format->SetSelection(0);
    formatRow->Add(m_format, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    what->Add(formatRow);
    body->Add(what, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);
    // A radio button sends its event when it becomes selected, so both are bound to catch a switch
    // in either direction.
    m_single->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateTypeControls(); });
    m_separate->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateTypeControls(); });
    m_images->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateTypeControls(); });
    UpdateTypeControls();

    m_pathPage = NewPage(_("Select destination"), body);
    auto* where = new wxStaticBoxSizer(wxVERTICAL, m_pathPage, _("Save exported clips into:"));
    where->SetMinSize(300, -1);
    wxWindow* box = where->GetStaticBox();
    where->Add(new wxStaticText(box, wxID_ANY, _("Destination folder:")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_folder = new wxTextCtrl(box, 10004, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_READONLY | wxTE_NOHIDESEL | wxBORDER_NONE);
    // Chosen with Browse only: drawn as text on the page, not as a field.
    m_folder->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    where->Add(m_folder, 0, wxEXPAND | wxALL, 10);
    auto* browse = new wxButton(box, 10005, _("Browse..."));
    where->Add(browse, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, 10);
    where->Add(new wxStaticText(box, wxID_ANY, _("Name:")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_name = new wxTextCtrl(box, 10010, wxEmptyString);
    where->Add(m_name, 0, wxEXPAND | wxALL, 10);
    body->Add(where, 0, wxEXPAND | wxLEFT | wxRIGHT, 20);
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const wxString chosen = ChooseFolder(this, _("Choose a directory"), m_folder->GetValue());
        if (!chosen.empty())
            m_folder->SetValue(chosen);
    });

    m_finishPage = NewPage(_("Export completed successfully"), body);
    // The heading is kept because it changes with the state of the export. It is the front child
    // since NewPage creates it before anything else on the page.
    m_heading = static_cast<wxStaticText*>(m_finishPage->GetChildren().front());
    auto* result = new wxStaticBoxSizer(wxVERTICAL, m_finishPage, _("Result:"));
    result->SetMinSize(300, -1);
    box = result->GetStaticBox();
    m_result = new wxStaticText(box, 10007, wxEmptyString);
    result->Add(m_result, 1, wxEXPAND | wxALL, 10);
    // The range of 1000 has to match the factor in OnPoll.
    m_gauge = new wxGauge(box, wxID_ANY, 1000);
    result->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_cancel = new wxButton(box, wxID_ANY, _("Stop"));
    m_openFile = new wxButton(box, 10008, _("Open file"));
    m_openFolder = new wxButton(box, 10009, _("Open folder"));
    buttons->Add(m_cancel, 0, wxALL, 10);
    buttons->Add(m_openFile, 0, wxALL, 10);
    buttons->Add(m_openFolder, 0, wxALL, 10);
    result->Add(buttons);
    body->Add(result, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 20);
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelExport(); });
    m_openFile->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxBusyCursor busy;
        wxLaunchDefaultBrowser(wxFileSystem::FileNameToURL(wxFileName(m_outputPath)), wxBROWSER_NEW_WINDOW);
    });
    // For a single file m_outputPath names the file, so the folder is taken from the folder field,
    // trimmed as in StartExport. For separate files m_outputPath is already the folder that
    // received them.
    m_openFolder->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxString folder = m_outputPath;
        if (exportType == 1) {
            folder = m_folder->GetValue();
            folder.Trim(true).Trim(false);
        }
        wxLaunchDefaultBrowser(wxFileSystem::FileNameToURL(wxFileName::DirName(folder)), wxBROWSER_NEW_WINDOW);
    });

    wxWizardPageSimple::Chain(m_typePage, m_pathPage);
    wxWizardPageSimple::Chain(m_pathPage, m_finishPage);
    // Adding the pages to the page area sizer lets the wizard size itself for the largest of them.
    // The result text is not known yet, which is why GrowToShowResult runs later.
    for (wxWizardPageSimple* page : {m_typePage, m_pathPage, m_finishPage}) {
        page->GetSizer()->Fit(page);
        GetPageAreaSizer()->Add(page);
    }
}

// Pictures can be chosen only for separate files, and the format only while pictures are ticked as
// well. A disabled box keeps its tick, so switching to a single file and back restores the choice.
void ExportWizard::UpdateTypeControls()
{
    const bool separate = m_separate->GetValue();
    m_images->Enable(separate);
    m_format->Enable(separate && m_images->GetValue());
}

void ExportWizard::LeaveTypePage()
{
    // exportType is 1 for a single text file and 2 for separate files; the later pages and the
    // export go by it.
    exportType = m_single->GetValue() ? 1 : 2;
    kinds.text = m_text->GetValue();
    kinds.lists = m_lists->GetValue();
    // The box may still be ticked while disabled, so its value counts only for separate files.
    kinds.images = exportType == 2 && m_images->GetValue();
    const int format = m_format->GetSelection();
    imageExtension = format == 1 ? ".bmp" : format == 2 ? ".jpg" : ".png";
}

void ExportWizard::ShowPathPage()
{
    wxString name = m_name->GetValue();
    name.Trim(true).Trim(false);
    wxString folder = m_folder->GetValue();
    folder.Trim(true).Trim(false);
    if (folder.empty())
        m_folder->SetValue(wxConfigBase::Get()->Read("/Options/Export/Folder", wxString()));
    // A typed name survives going back and forth as long as the export type stays the same. After
    // a switch it is replaced: "notes.txt" for a single file gives way to a generated name without
    // ".txt" for separate files.
    if (name.empty() || exportType != m_nameFilledFor) {
        wxString generated = "KestrivonExport-" + wxDateTime::Now().Format("%F %X");
        if (exportType == 1)
            generated << ".txt";
        // Shown as it will be written: the clock's colons cannot stay in a
        // file name.
        m_name->SetValue(exportfiles::OutputName(generated));
        m_nameFilledFor = exportType;
    }
    // Deferred until the page change has been handled, so that the focus is set on the wizard's
    // state after it.
    CallAfter([this] {
        if (wxWindow* next = FindWindow(wxID_FORWARD))
            next->SetFocus();
    });
}

// Returns false, after a message, to keep the wizard on this page. A folder is required in both
// modes, a name only for a single file; without one, separate files go straight into the folder.
bool ExportWizard::LeavePathPage()
{
    wxString name = m_name->GetValue();
    name.Trim(true).Trim(false);
    wxString folder = m_folder->GetValue();
    folder.Trim(true).Trim(false);
    if ((exportType == 1 && name.empty()) || folder.empty()) {
        messageBox(exportType == 1 ? _("Specify a folder and a file name.") : _("Specify a folder."));
        return false;
    }
    wxConfigBase::Get()->Write("/Options/Export/Folder", folder);
    return true;
}

// Next and Back are found by their ids; on the last page the forward button is Finish. Disabling
// both keeps the user on the result page while the worker runs, and Cancel stays usable to stop
// it.
void ExportWizard::SetWizardButtons(bool enabled)
{
    for (int id : {wxID_FORWARD, wxID_BACKWARD})
        if (wxWindow* button = FindWindow(id))
            button->Enable(enabled);
}

// Runs on each arrival at the last page. The controls are read here on the GUI thread and put into
// settings, so the worker needs no access to any window.
void ExportWizard::StartExport()
{
    if (m_job)
        return;
    m_result->SetLabel(_("\tProcessing... Please wait...\n\n\n"));
    m_heading->SetLabel(_("Exporting clips..."));
    m_openFile->Hide();
    m_openFolder->Hide();
    m_cancel->Show();
    m_gauge->Show();
    m_gauge->SetValue(0);
    SetWizardButtons(false);
    m_finishPage->Layout();

    wxString folder = m_folder->GetValue();
    folder.Trim(true).Trim(false);
    wxString typed = m_name->GetValue();
    typed.Trim(true).Trim(false);
    // The typed name becomes one plain name inside the folder: no part of
    // it can climb out of the folder or point elsewhere.
    const wxString name = exportfiles::OutputName(typed);
    m_outputPath = name.empty() ? folder : exportfiles::PathInFolder(folder, name);

    exportfiles::Settings settings;
    settings.singleFile = exportType == 1;
    settings.kinds = kinds;
    // A text file holds no pictures, so they are switched off here whatever kinds says.
    if (settings.singleFile)
        settings.kinds.images = false;
    settings.imageExtension = imageExtension.empty() ? wxString(".png") : imageExtension;
    settings.outputPath = m_outputPath;
    settings.now = wxDateTime::Now();

    auto job = std::make_shared<Job>();
    // A missing provider leaves the connection null. The worker then reports that as a problem, so
    // this case ends through FinishExport like the others.
    job->conn = m_provider ? m_provider->OpenWorkerConnection(true) : nullptr;
    m_job = job;
    m_job->progress.total = int(m_rows.size());
    // The thread gets copies of the rows and settings and a share in the Job, and does not use the
    // wizard itself.
    job->thread = std::thread([job, rows = m_rows, settings] {
        if (!job->conn) {
            job->report.selected = int(rows.size());
            job->report.problems.push_back(_("The database is not open."));
        } else {
            exportfiles::DatabaseClipSource source(*job->conn);
            job->report = exportfiles::Run(rows, settings, source, &EncodeWithImageLibrary, job->progress);
        }
        // Must stay the last step: once OnPoll sees it, FinishExport takes the report as complete.
        job->finished = true;
    });
    m_poll.Start(kPollMs);
}

// Only asks for the stop. The worker ends on its own, and the next poll after that shows the
// report with what was done so far. Without a running export this does nothing.
void ExportWizard::CancelExport()
{
    if (m_job)
        m_job->progress.cancel = true;
}

void ExportWizard::OnPoll(wxTimerEvent&)
{
    if (!m_job)
        return;
    const int total = m_job->progress.total;
    // The check avoids a division by zero. With 3 of 8 clips done, 1000.0 * 3 / 8 sets the gauge
    // to 375.
    if (total > 0)
        m_gauge->SetValue(int(std::lround(1000.0 * m_job->progress.done / total)));
    if (m_job->finished)
        FinishExport();
}

void ExportWizard::FinishExport()
{
    m_poll.Stop();
    // Moving the pointer out leaves m_job null, so from here Cancel closes the wizard and a new
    // visit to this page can start another export.
    std::shared_ptr<Job> job = std::move(m_job);
    // The join comes before the connection is closed and the report is read, so the worker is done
    // with both. It is short, since setting finished is the worker's last step.
    job->thread.join();
    job->conn.reset();
    m_report = job->report;
    // A stop by the user counts as incomplete even when no clip failed. Back then stays enabled,
    // and returning to this page runs the export again.
    const bool complete = m_report.failed == 0 && !m_report.cancelled && m_report.problems.empty();
    m_heading->SetLabel(complete ? _("Export completed successfully") : _("Export finished with problems"));
    m_result->SetLabel(exportfiles::ReportText(m_report, m_outputPath));
    // Wrap breaks the label as it is now, so it has to follow SetLabel. At a scale factor of 1.5
    // the lines are limited to 525 pixels.
    m_result->Wrap(int(350 * GetMainFrameScaleFactor()));
    m_cancel->Hide();
    m_gauge->Hide();
    // Only a single-file export has one file to open, and only if at least one clip went into it.
    m_openFile->Show(exportType == 1 && m_report.exported > 0);
    m_openFolder->Show();
    SetWizardButtons(true);
    // Done: going back would only run the same export again.
    if (complete)
        if (wxWindow* back = FindWindow(wxID_BACKWARD))
            back->Disable();
    m_finishPage->Layout();
    GrowToShowResult();
}

// Enlarges the wizard when the report needs more room than the page has, and does not shrink it.
// If the page needs 420 by 380 and has 400 by 300, the window grows by 20 and 80.
void ExportWizard::GrowToShowResult()
{
    const wxSize need = m_finishPage->GetSizer()->GetMinSize();
    const wxSize have = m_finishPage->GetClientSize();
    const wxSize grow(std::max(0, need.x - have.x), std::max(0, need.y - have.y));
    if (grow.x == 0 && grow.y == 0)
        return;
    // A window that lies on no display falls back to display 0. The client area leaves out the
    // taskbar, and the new size is capped to it.
    const wxRect area = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND ? 0u
                                                                              : unsigned(wxDisplay::GetFromWindow(this)))
                            .GetClientArea();
    const wxSize size(std::min(GetSize().x + grow.x, area.width), std::min(GetSize().y + grow.y, area.height));
    SetSize(size);
    // Growing moves the right and bottom edges, which can push them off the display; centring
    // brings the window back.
    if (!area.Contains(GetScreenRect()))
        CentreOnScreen();
    Layout();
}
