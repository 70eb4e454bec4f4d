#pragma once

// The in-memory form of one row of table `common`: a folder, a plain text,
// an RTF text or a stored clip. Items are held by shared ownership and keep
// no reference to their store.

#include <wx/string.h>

#include <cstdint>
#include <memory>

class MCContentDataBase;

class SNDataBase
{
public:
    explicit SNDataBase(int32_t type_) : type(type_) {}
    virtual ~SNDataBase() = default;

    int32_t id = -1;  // -1: not stored yet
    int32_t pid = -1; // 0: top level
    int32_t pos = -1;
    int32_t type;
    wxString name;
    wxString data;    // text and RTF items
    wxString description;
};

class SNDataFolder : public SNDataBase
{
public:
    SNDataFolder();
};

class SNDataText : public SNDataBase
{
public:
    SNDataText();
};

class SNDataRTF : public SNDataBase
{
public:
    SNDataRTF();
};

class SNDataClip : public SNDataBase
{
public:
    SNDataClip();
    // Never null.
    std::shared_ptr<MCContentDataBase> clip;
};

using SNDataPtr = std::shared_ptr<SNDataBase>;

// The item class of a type; other types give a plain SNDataBase of it.
SNDataPtr CreateSnippetData(int32_t type);
