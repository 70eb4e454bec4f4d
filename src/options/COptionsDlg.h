#pragma once

// The options dialog: the page tree on the left, the selected page under
// its title on the right. The tree holds an item for every page of the
// page table, but only the page in view is built before the dialog is
// first painted; the others are built one at a time when the dialog is
// idle, or at once when they are selected. At OK every built page that may
// refuse is asked first, then every built page saves what changed, in the
// table's ranks (a page never built shows nothing the user could change);
// the settings are written to the file and the dialog ends. Whatever the
// result, closing remembers the page in view, flushes the settings and
// refreshes their ".bak" copy. A change of the interface scale while it is
// open rescales it in place.

#include "options/OptionPage.h"
#include "options/ScaleRecord.h"

#include <wx/dialog.h>
#include <wx/treebase.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class COPDatabaseBase;
class OptionsHost;
class OptionsTree;
class wxIdleEvent;
class wxPaintEvent;
class wxStaticText;
class wxPanel;

// Makes the page of one page id (nullptr when it cannot be made).
using OptionPageMaker = std::function<OptionPageProtocol*(wxWindow* parent, int windowId, OptionsHost& host)>;
// The makers by page id; a page id of the page table without a maker is
// left out of the tree. Tests may replace entries and must restore them.
std::map<std::string, OptionPageMaker>& OptionPageMakers();
// The pages this program has (OptionPageMakers.cpp).
std::map<std::string, OptionPageMaker> DefaultOptionPageMakers();

class COptionsDlg : public wxDialog
{
public:
    enum
    {
        ID_DIALOG = 10000,
        ID_TITLE_PANEL = 10001,
        ID_TREE = 10002,
        ID_TITLE = 5105,
        ID_OK = wxID_OK,
        ID_CANCEL = wxID_CANCEL,
    };

    COptionsDlg(wxWindow* parent, OptionsHost& host);
    ~COptionsDlg() override;

    // Rescales the dialog when the interface scale differs from the one it
    // is laid out for.
    void ApplyScale();

    OptionsTree* Tree() const { return m_tree; }
    wxStaticText* Title() const { return m_title; }
    // The page of a page id (the first one), built now when it was not yet;
    // nullptr when it has no item or cannot be made.
    OptionPageProtocol* Page(const std::string& id);
    // Whether the page of a page id has been built.
    bool IsPageBuilt(const std::string& id) const;
    // Whether no page waits to be built.
    bool AllPagesBuilt() const;
    // Selects the item of a page id.
    bool SelectPage(const std::string& id);
    // The page in view.
    wxWindow* CurrentPage() const;
    double LaidOutScale() const { return m_scale; }

    // Runs the OK steps (what the OK button does); false when a page
    // refused or the settings could not be written (the user was told).
    bool RunOk();

    // Database tab pages, one per "/Tab/%i" group under "Database".
    // Adds the page and item of a group; an empty id for a kind without one.
    wxTreeItemId AddDatabaseTab(const wxString& group);
    // In tree order.
    std::vector<COPDatabaseBase*> DatabasePages() const;
    COPDatabaseBase* DatabasePageOf(const wxTreeItemId& item) const;
    // Two neighbouring pages exchange their items: each item keeps its place
    // and shows the other page.
    void SwapDatabasePages(COPDatabaseBase* a, COPDatabaseBase* b);
    // Hides the page, deletes its item and destroys it once the event that
    // asked for this is handled.
    void RemoveDatabasePage(COPDatabaseBase* page);
    void RetitleDatabasePage(COPDatabaseBase* page, const wxString& title);

private:
    struct Slot
    {
        std::string id;
        OptionPageProtocol* page = nullptr;
        wxTreeItemId item;
        std::function<OptionPageProtocol*()> make; // set while the page is not built
    };
    // What a page needs of the page area, at the scale it was measured at.
    struct PageNeed
    {
        wxWeakRef<wxWindow> page;
        wxSize size;
        double scale = 1.0;
    };

    void CreateLayout();
    void CreatePagesAndFillTree();
    void AddPageToSizer(wxWindow* page, wxSize& maxSize);
    OptionPageProtocol* Build(Slot& slot);
    wxSize PageAreaMin(double scale) const;
    void GrowToPages();
    void GrowToContents();
    void PlaceCentred();
    void OnFirstPaint(wxPaintEvent& event);
    void OnIdle(wxIdleEvent& event);
    void SelectStartPage();
    void ShowPageOf(const wxTreeItemId& item);
    void OnSelChanging(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    Slot* SlotOf(const wxTreeItemId& item);
    void FitToWorkArea(const wxSize& wanted, const wxPoint& at);
    static void SendLayoutChanged(wxWindow* page);

    OptionsHost& m_host;
    OptionsTree* m_tree = nullptr;
    wxStaticText* m_title = nullptr;
    wxPanel* m_titlePanel = nullptr;
    wxBoxSizer* m_pageSizer = nullptr;
    std::vector<Slot> m_slots;
    wxTreeItemId m_databaseItem;
    std::vector<PageNeed> m_needs;
    bool m_buildWhenIdle = false;
    bool m_painted = false;
    wxWindow* m_shown = nullptr;
    ScaleRecords m_records;
    double m_scale = 1.0;
    wxSize m_baseSize, m_setSize;
    wxPoint m_basePos, m_setPos;
    double m_baseScale = 1.0;
};
