#pragma once

// Live rescaling of a dialog that stays open while the interface scale
// changes: every font, minimum size, sizer border, spacer and sizer minimum
// is recomputed from the value it had when it was first captured, times
// the ratio of the new scale to the scale of that capture, so 1.0 -> 1.25
// -> 1.0 comes back exactly. Tool bars and their children are left alone.

#include <wx/window.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

struct ScaleRecord
{
    wxWeakRef<wxWindow> window;
    double scale = 1.0;
    std::vector<std::function<void(double ratio)>> actions;
};

class ScaleRecords
{
public:
    // Records `window` and every descendant without a record, at `scale`.
    void Capture(wxWindow* window, double scale);
    // Drops records of destroyed windows, then runs every record's actions
    // with newScale / its scale, in capture order.
    void Apply(double newScale);
    // Windows of live records, last captured first (children before
    // parents), for the lay-out pass after Apply.
    std::vector<wxWindow*> WindowsChildrenFirst() const;
    void Clear() { m_records.clear(); }
    size_t Size() const { return m_records.size(); }

private:
    bool Has(const wxWindow* window) const;
    void AddSizerActions(ScaleRecord& record, wxSizer* sizer);

    std::vector<ScaleRecord> m_records;
};
