#pragma once

// An SQL condition (the text after WHERE) with typed parameters, shared by
// the history list, its counts, the clean-up and the background search.

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include <memory>

class wxDateTime;
namespace wxSQLite3 {
class Statement;
}

class FilterHelper
{
public:
    enum ParamType
    {
        ParamText = 0,
        ParamInt = 1,
        ParamDateTime = 2, // "%Y-%m-%dT%H:%M:%S", local time
    };

    // The views of the history list.
    enum ViewMode
    {
        ViewUnstarred = 0,
        ViewStarred = 1,
        ViewAll = 2,
        ViewStarredWithLabel = 3,
    };

    void Clear();
    bool IsSet() const { return !condition.empty(); }

    void AddCondition(const wxString& cond, bool useAnd);
    void AddIntParam(int value);
    void AddTextParam(const wxString& value);
    void AddIntCondition(const wxString& cond, int value, bool useAnd);
    void AddDateCondition(const wxString& cond, const wxDateTime& value, bool useAnd);

    void InitForView(int mode, const wxString& label);

    // Binds every parameter from position 1 on; callers number their own
    // parameters after GetParamCount(). An unknown kind throws code 103.
    void Bind(wxSQLite3::Statement& statement) const;
    int GetParamCount() const { return int(paramValues.size()); }

    // The n-th '?' of the text, counting from 1, takes parameter n.
    wxString condition;
    wxArrayInt paramTypes;
    wxArrayString paramValues;
};

using FilterHelperPtr = std::shared_ptr<FilterHelper>;
