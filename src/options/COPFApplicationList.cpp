/*
 * Keeps a list of programs that is loaded from one configuration key and written back to it at
 * Save. The list control shows only names, so the full paths live in m_paths, where the index of a
 * path is the row of its entry; adding and deleting must change both together. Icons are filled in
 * by LoadIcons, first when the page is shown and then after each addition. The two classes at the
 * end supply just the key and the texts.
 */
#include "options/COPFApplicationList.h"

#include "core/util/ProgramNames.h"
#include "core/options/FilterLists.h"
#include "core/options/OptionKeys.h"
#include "kit/FluentIcons.h"
#include "kit/UiThemeSetup.h"
#include "options/CAddApplicationButton.h"
#include "options/FilterListCard.h"
#include "options/OptionsHost.h"
#include "platform/RunningPrograms.h"

#include <wx/config.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <map>

namespace {

constexpr int kIconSize = 16;
// document_question_mark_16_regular in scripts/fluent-icons.txt.
constexpr int kUnknownProgramIcon = 19;

// Turns rows of 32-bit pixels, alpha in the top byte and then red, green and blue, into a bitmap.
// 0x80FF0000, for example, becomes red 255 with alpha 128. Other sizes are scaled, since all
// images of a wxImageList share one size. LoadIcons does not pass an icon of width 0.
wxBitmap IconBitmap(const platform::WindowIconImage& icon)
{
    wxImage image(icon.width, icon.height);
    image.InitAlpha();
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            const std::uint32_t p = icon.argb[size_t(y) * size_t(icon.width) + size_t(x)];
            image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            image.SetAlpha(x, y, (p >> 24) & 0xFF);
        }
    if (icon.width != kIconSize || icon.height != kIconSize)
        image.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

} // namespace

COPFApplicationList::COPFApplicationList(wxWindow* parent, wxWindowID id, OptionsHost& host, const Texts& texts)
    : OptionPage(parent, id, host), m_texts(texts)
{
    CreateControls();
}

// SetImageList leaves ownership with m_images. That member is destroyed before the base class
// destroys the child windows, so the list has to let go of the images first.
COPFApplicationList::~COPFApplicationList()
{
    if (m_list)
        m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

void COPFApplicationList::CreateControls()
{
    const optionrows::FilterListCard card =
        optionrows::AddFilterListCard(this, m_sizer, ID_LIST, m_texts.listName, m_texts.description);
    m_list = card.list;
    m_add = new CAddApplicationButton(card.card, ID_ADD, _("&Add"), m_host);
    card.buttons->Add(m_add, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIPScaled(card.card, 8));
    m_delete = new wxButton(card.card, ID_DELETE, _("&Delete"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "DeleteFilterEntry");
    card.buttons->Add(m_delete, 0, wxALIGN_CENTER_VERTICAL);

    // The button sends the chosen path as the event's string. A program picked this way goes
    // through the duplicate check, unlike the entries read in MyInit.
    Bind(EVT_APPLICATION_CHOSEN, [this](wxCommandEvent& e) { AddApplicationToList(e.GetString(), false); }, ID_ADD);
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
    m_delete->Bind(wxEVT_UPDATE_UI,
                   [this](wxUpdateUIEvent& e) { e.Enable(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) != -1); });

    MyInit();
    Layout();
    FitInside();
}

void COPFApplicationList::MyInit()
{
    optionrows::SetUpFilterListColumn(m_list, _("List of applications"));
    m_images = std::make_unique<wxImageList>(kIconSize, kIconSize, true);
    // The placeholder must be the first image added: new entries are inserted with image 0, and
    // LoadIcons takes 0 to mean that an entry has no icon of its own yet.
    m_images->Add(FluentIcons::Get(kUnknownProgramIcon, kIconSize).GetBitmap(
        wxSize(kIconSize, kIconSize)));
    m_list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    const wxString text = m_host.Config().Read(m_texts.key, wxString());
    // Stored entries skip the duplicate check, so a list that already holds a program twice loads
    // without a message for each repeat.
    for (const wxString& path : SplitProgramList(text))
        AddApplicationToList(path, true);
}

bool COPFApplicationList::AddApplicationToList(const wxString& path, bool skipDuplicateCheck)
{
    if (!IsStorableProgramPath(path)) {
        // A "*" would split the entry in two when the list is read back.
        m_host.ShowMessage(this, _("This path cannot be added: it contains the character \"*\"."), "Message");
        return false;
    }
    if (!skipDuplicateCheck && options::FindProgramByName(m_paths, path) >= 0) {
        m_host.ShowMessage(this, "This application is already in the list.", "Message");
        return false;
    }
    // The path goes in at the row that InsertItem reports, which keeps m_paths parallel to the
    // list.
    const long at = m_list->InsertItem(m_list->GetItemCount(), ProgramEntryName(path), 0);
    m_paths.insert(m_paths.begin() + at, path);
    // Before the page is first shown nothing is done here, as OnShown will fetch the icons for all
    // entries together.
    if (m_iconsLoaded)
        LoadIcons();
    return true;
}

void COPFApplicationList::DeleteSelected()
{
    const std::vector<long> removed = optionrows::DeleteSelectedEntries(m_list);
    // The rows are numbered as they were before the deletion, in ascending order, so they are
    // erased from the back. With rows 1 and 3 removed, erasing 1 first would move the path at 3 to
    // 2 and the wrong one would go next.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        if (size_t(*it) < m_paths.size())
            m_paths.erase(m_paths.begin() + *it);
}

void COPFApplicationList::OnShown()
{
    // Reading the desktop's windows waits for the X server: done when the
    // page is first looked at, not while the dialog opens.
    if (!m_iconsLoaded) {
        m_iconsLoaded = true;
        LoadIcons();
    }
}

// Gives entries the icon of a window their program has open. It can run repeatedly: rows with an
// icon are passed over, and a program without a window keeps the placeholder until a later run
// finds one.
void COPFApplicationList::LoadIcons()
{
    std::map<wxString, platform::WindowId> windows;
    // emplace keeps the first window found for a path, so further windows of the same program are
    // ignored.
    for (const platform::RunningProgram& p : platform::ProgramsWithWindows())
        windows.emplace(ProgramPathFromBytes(p.path), p.window);
    // Remembers the image added for each path during this run, so that repeated entries share one
    // image.
    std::map<wxString, int> images;
    for (long i = 0; i < m_list->GetItemCount() && size_t(i) < m_paths.size(); ++i) {
        wxListItem item;
        item.SetId(i);
        item.SetMask(wxLIST_MASK_IMAGE);
        if (m_list->GetItem(item) && item.GetImage() != 0)
            continue;
        const auto w = windows.find(m_paths[size_t(i)]);
        if (w == windows.end())
            continue;
        auto known = images.find(w->first);
        if (known == images.end()) {
            const platform::WindowIconImage icon = platform::WindowIcon(w->second, kIconSize);
            // No icon was delivered. The row stays at image 0 and is tried again at the next run.
            if (icon.width == 0)
                continue;
            known = images.emplace(w->first, m_images->Add(IconBitmap(icon))).first;
        }
        m_list->SetItemImage(i, known->second);
    }
}

void COPFApplicationList::Save()
{
    // Written from m_paths, since the list's own texts have lost the folders.
    options::WriteIfDifferent(m_host.Config(), m_texts.key, JoinProgramList(m_paths));
}

// The base class copies these texts into m_texts. The key and the window name are kept as bare
// pointers, which is fine for literals because they last as long as the program.
COPFProblemApplication::COPFProblemApplication(wxWindow* parent, wxWindowID id, OptionsHost& host)
    : COPFApplicationList(parent, id, host,
                          {"/Options/Filters/ProblemApps", "ProblemApplications",
                           _("If capturing clipboard data from certain applications causes problems, add them to "
                             "this list. Kestrivon will ignore data copied from these applications.")})
{
}

COPFHotKeyInApplication::COPFHotKeyInApplication(wxWindow* parent, wxWindowID id, OptionsHost& host)
    : COPFApplicationList(parent, id, host,
                          {"/Options/HotKeyAppsFilter", "HotkeyApplications",
                           _("Add applications to this list to disable Kestrivon's hotkeys while you use them (for "
                             "example, when playing games).")})
{
}
