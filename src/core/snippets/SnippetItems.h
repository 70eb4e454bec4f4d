#pragma once

// The in-memory form of one row of table `common`: a folder, a plain text,
// an RTF text or a stored clip. Items are held by shared ownership and keep
// no reference to their store. Text, RTF and clip items turn themselves into
// clipboard content (macros expanded in texts, never in clips), copy it or
// paste it; folders have no content. Line ends stay as stored: the
// clipboard layer's text targets carry "\n".

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class MCContentDataBase;
struct MacroEnvironment;

class SNDataBase
{
public:
    explicit SNDataBase(int32_t type_) : type(type_) {}
    virtual ~SNDataBase() = default;

    // Puts the content on the clipboard (marker formats as the live option
    // for pasting says), closes it, then calls `sendPaste`.
    virtual bool Paste(const MacroEnvironment& env, const std::function<void()>& sendPaste);
    // Puts the content on the clipboard (marker formats as the live option
    // for copying says).
    virtual bool CopyToCB(const MacroEnvironment& env);
    // The content as a clip; null (after an error record) for items without.
    virtual std::shared_ptr<MCContentDataBase> GetMCContentDataBase(const MacroEnvironment& env);

    // Row ids are 64-bit in any file.
    int64_t id = -1;  // -1: not stored yet
    int64_t pid = -1; // 0: top level
    int64_t pos = -1;
    int32_t type;
    wxString name;
    wxString data;    // text and RTF items
    wxString description;
    // Set when the stored text was not valid UTF-8: `data` shows it with
    // U+FFFD for each bad byte, and saving keeps the stored bytes for as
    // long as `data` still equals this.
    std::optional<wxString> undecodableDataShownAs;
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
    bool Paste(const MacroEnvironment& env, const std::function<void()>& sendPaste) override;
    bool CopyToCB(const MacroEnvironment& env) override;
    // One CF_UNICODETEXT: `data` with its macros expanded; null (after a
    // warning) when they grow past the output limit.
    std::shared_ptr<MCContentDataBase> GetMCContentDataBase(const MacroEnvironment& env) override;
};

class SNDataRTF : public SNDataBase
{
public:
    SNDataRTF();
    bool Paste(const MacroEnvironment& env, const std::function<void()>& sendPaste) override;
    bool CopyToCB(const MacroEnvironment& env) override;
    // CF_UNICODETEXT, then "Rich Text Format" (no terminating NUL): `data`
    // read as RTF with its macros expanded in place, formatting kept around
    // the values. A document the reader stops in gives what was read before
    // the fault; `data` that is not RTF at all is taken as plain text. Null
    // (after a warning) when the macros grow past the output limit.
    std::shared_ptr<MCContentDataBase> GetMCContentDataBase(const MacroEnvironment& env) override;
};

class SNDataClip : public SNDataBase
{
public:
    SNDataClip();
    bool Paste(const MacroEnvironment& env, const std::function<void()>& sendPaste) override;
    bool CopyToCB(const MacroEnvironment& env) override;
    // `clip` itself, shared.
    std::shared_ptr<MCContentDataBase> GetMCContentDataBase(const MacroEnvironment& env) override;
    // Never null.
    std::shared_ptr<MCContentDataBase> clip;
};

using SNDataPtr = std::shared_ptr<SNDataBase>;

// The item class of a type; other types give a plain SNDataBase of it.
SNDataPtr CreateSnippetData(int32_t type);
