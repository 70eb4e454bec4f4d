/*
 * Builds an SQL condition with '?' marks and keeps the values beside it as strings, each with its
 * type at the same index, until Bind converts them and puts them into a statement. Text and values
 * are stored apart, so parameters must be added in the order of their marks. InitForView clears
 * everything first, so further conditions come after it.
 */
#include "core/history/FilterHelper.h"

#include "core/history/SearchPatterns.h"
#include "db/SQLite.h"

#include <wx/datetime.h>

void FilterHelper::Clear()
{
    condition.clear();
    paramTypes.clear();
    paramValues.clear();
}

void FilterHelper::AddCondition(const wxString& cond, bool useAnd)
{
    // With useAnd false nothing joins the parts, so cond must then bring its own operator if text
    // precedes it.
    if (useAnd && !condition.empty())
        condition << wxS(" AND ") << cond << wxS(' ');
    else
        condition << wxS(' ') << cond << wxS(' ');
}

void FilterHelper::AddIntParam(int value)
{
    paramValues.Add(wxString::Format(wxS("%i"), value));
    paramTypes.Add(ParamInt);
}

void FilterHelper::AddTextParam(const wxString& value)
{
    paramValues.Add(value);
    paramTypes.Add(ParamText);
}

void FilterHelper::AddIntCondition(const wxString& cond, int value, bool useAnd)
{
    AddCondition(cond, useAnd);
    AddIntParam(value);
}

void FilterHelper::AddDateCondition(const wxString& cond, const wxDateTime& value, bool useAnd)
{
    AddCondition(cond, useAnd);
    // The form ParseISOCombined reads back in Bind; fractions of a second are dropped.
    paramValues.Add(value.Format(wxS("%Y-%m-%d")) + wxS("T") + value.Format(wxS("%H:%M:%S")));
    paramTypes.Add(ParamDateTime);
}

void FilterHelper::InitForView(int mode, const wxString& label)
{
    Clear();
    // The condition stays empty, so IsSet answers false.
    if (mode == ViewAll)
        return;
    condition << wxS(' ') << (mode == ViewUnstarred ? wxS("starred = 0") : wxS("starred = 1"))
              << wxS(' ');
    if (mode == ViewStarredWithLabel) {
        // A '%' or '_' in a label must match only itself, not act as a
        // wildcard that finds clips carrying other labels.
        condition << wxS(" AND ") << wxS("tags LIKE ? ESCAPE '!'") << wxS(' ');
        // For the label Work the pattern is "%,Work,%": the commas keep it from matching
        // ",Homework,".
        AddTextParam(wxS("%,") + EscapeLikeText(label) + wxS(",%"));
    }
}

void FilterHelper::Bind(wxSQLite3::Statement& statement) const
{
    for (size_t n = 0; n < paramValues.size(); ++n) {
        // SQLite numbers parameters from 1, the arrays from 0.
        const int pos = int(n) + 1;
        switch (paramTypes[n]) {
        case ParamText:
            statement.Bind(pos, paramValues[n]);
            break;
        case ParamInt: {
            long v = 0;
            paramValues[n].ToLong(&v, 10);
            statement.Bind(pos, int(v));
            break;
        }
        case ParamDateTime: {
            wxDateTime dt;
            if (!dt.ParseISOCombined(paramValues[n], 'T'))
                dt = wxDateTime();
            statement.BindDateTime(pos, dt);
            break;
        }
        default:
            throw wxSQLite3::Exception(103, wxS("What is ParamType?"));
        }
    }
}
