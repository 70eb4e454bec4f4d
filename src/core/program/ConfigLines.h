#pragma once

// The settings file as its lines: read once, each line kept as the bytes it
// was, and written back whole. Groups, keys, values, escapes and quotes are
// read as the toolkit's file configuration reads them, so that a file
// written by either reads the same in the other; the toolkit's own parser
// never sees the file.
//
// The layout written is the one that keeps every later write whole: each
// group once, right below its parent group and above the parent's next
// sibling, with the top-level group `lastGroup` last. So:
// - a group named again further down is merged into its first place; a key
//   given more than once in a group keeps the value read last, in the place
//   of its last line, under the name as first written;
// - the comments and blank lines of `lastGroup` go just above its header,
//   so that its own lines end the text;
// - a UTF-8 byte order mark and the kind of line ends are not kept: every
//   line ends with '\n'.
// Comments, blank lines and lines that are neither a group, a key nor a
// comment stay byte for byte in the group they stand in. A line is read up
// to a NUL byte (HadNul tells): no program writes one into a settings file.
//
// Blanks are a space and a tab only, whatever the locale: a line starting
// with another space character (a vertical tab, a form feed, U+3000) opens
// no group and is kept as it is. Names compare without regard to ASCII case
// (never the locale's), after their escapes and the "." and ".." steps of a
// group's path. Values are read in UTF-8, where a byte that is no part of
// valid UTF-8 is a character of its own (ConfigBytesConv), written back as
// the same byte.

#include <wx/string.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ConfigGroup;

class ConfigLines
{
public:
    explicit ConfigLines(std::string text = {}, std::string_view lastGroup = {});
    ~ConfigLines();
    ConfigLines(ConfigLines&&) noexcept;
    ConfigLines& operator=(ConfigLines&&) noexcept;

    // The text in the layout above. Linear in its size.
    std::string Text() const;
    // The text as it was read, byte for byte.
    const std::string& Source() const { return *m_source; }
    bool HadNul() const { return m_hadNul; }

    // The group tree. A ConfigGroup stays valid until it, or a group above
    // it, is deleted or renamed away, or Clear is called.
    ConfigGroup* Root() const { return m_root; }
    ConfigGroup* Parent(const ConfigGroup* group) const;
    const wxString& Name(const ConfigGroup* group) const;
    // Below `group`, by name; null when there is none.
    ConfigGroup* Child(const ConfigGroup* group, const wxString& name) const;
    // Below `group`, made when missing (no line until a key goes in it).
    ConfigGroup* AddChild(ConfigGroup* group, const wxString& name);

    // Names in the order the toolkit gives them (without regard to case).
    size_t ChildCount(const ConfigGroup* group) const;
    size_t EntryCount(const ConfigGroup* group) const;
    bool ChildAt(const ConfigGroup* group, size_t index, wxString& name) const;
    bool EntryAt(const ConfigGroup* group, size_t index, wxString& name) const;

    bool HasEntry(const ConfigGroup* group, const wxString& name) const;
    bool ReadEntry(const ConfigGroup* group, const wxString& name, wxString& value) const;
    // Writes the key's line anew (a key not there yet goes after the last
    // key of its group, and the group gets its header). False for a key the
    // file marks as unchangeable ('!' before its name), which is left.
    bool WriteEntry(ConfigGroup* group, const wxString& name, const wxString& value);
    // Gives `group` its header line when it has none.
    void AddHeader(ConfigGroup* group);
    bool DeleteEntry(ConfigGroup* group, const wxString& name);
    // Removes a group with its keys and groups. The comments and other lines
    // of the user's in it stay, with the group written before it.
    bool DeleteChild(ConfigGroup* group, const wxString& name);
    bool RenameChild(ConfigGroup* group, const wxString& from, const wxString& to);
    void Clear();

    // True when `group` is `ancestor` or lies below it.
    bool IsWithin(const ConfigGroup* group, const ConfigGroup* ancestor) const;

private:
    void Parse();
    void KeepLastGroupLast();
    ConfigGroup* NewGroup(ConfigGroup* parent, const wxString& name);
    void Forget(ConfigGroup* group);
    ConfigGroup* WrittenBefore(const ConfigGroup* group) const;
    wxString FullName(const ConfigGroup* group) const;

    std::unique_ptr<const std::string> m_source;
    std::wstring m_lastGroup; // folded
    bool m_hadNul = false;
    // Every group, owned here: a tree of owners would end recursively, and a
    // hostile header nests thousands deep.
    std::vector<std::unique_ptr<ConfigGroup>> m_groups;
    ConfigGroup* m_root = nullptr;
};
