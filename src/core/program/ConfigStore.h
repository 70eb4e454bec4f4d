#pragma once

// The settings as the toolkit's configuration interface, over the lines of
// the settings file (ConfigLines): what every window, wxFileHistory and the
// layout keeper read and write through wxConfigBase::Get(). It answers as
// the toolkit's file configuration does (paths with "." and "..", groups
// made by SetPath, names listed without regard to case, numbers, booleans
// and binary values as text), and reads every value straight from its line.
// It writes nowhere: Flush is left to a subclass that knows the file.

#include "core/program/ConfigLines.h"

#include <wx/confbase.h>

class ConfigStore : public wxConfigBase
{
public:
    explicit ConfigStore(ConfigLines lines = ConfigLines());

    const ConfigLines& Lines() const { return m_lines; }

    void SetPath(const wxString& path) override;
    const wxString& GetPath() const override { return m_path; }

    bool GetFirstGroup(wxString& name, long& index) const override;
    bool GetNextGroup(wxString& name, long& index) const override;
    bool GetFirstEntry(wxString& name, long& index) const override;
    bool GetNextEntry(wxString& name, long& index) const override;
    size_t GetNumberOfEntries(bool recursive = false) const override;
    size_t GetNumberOfGroups(bool recursive = false) const override;

    bool HasGroup(const wxString& path) const override;
    bool HasEntry(const wxString& key) const override;

    bool Flush(bool currentOnly = false) override;

    bool RenameEntry(const wxString& oldName, const wxString& newName) override;
    bool RenameGroup(const wxString& oldName, const wxString& newName) override;
    bool DeleteEntry(const wxString& key, bool groupIfEmpty = true) override;
    bool DeleteGroup(const wxString& key) override;
    bool DeleteAll() override;

protected:
    bool DoReadString(const wxString& key, wxString* value) const override;
    bool DoReadLong(const wxString& key, long* value) const override;
    bool DoReadBinary(const wxString& key, wxMemoryBuffer* buffer) const override;
    bool DoWriteString(const wxString& key, const wxString& value) override;
    bool DoWriteLong(const wxString& key, long value) override;
    bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& buffer) override;

private:
    // False, the path left as it was, when a group of `path` is missing and
    // `create` is false.
    bool DoSetPath(const wxString& path, bool create);
    // What `count` gives for the current group, or summed over it and every
    // group below it.
    size_t CountBelow(bool recursive, size_t (ConfigLines::*count)(const ConfigGroup*) const) const;

    ConfigLines m_lines;
    ConfigGroup* m_current;
    wxString m_path; // empty at the root
};
