#pragma once

// Capture filters: which source programs are ignored, which formats are left
// out, whether other programs' privacy markers are honoured, whether the
// 8-bit texts are kept, and the one-bitmap rule. Each read of the clipboard
// into a clip consults g_currentFormatFilter, set by the reader just before.

#include "core/clips/ClipData.h"
#include "platform/WindowInfo.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

class MyClipboardBase;

class MyClipboardBaseFormatFilter
{
public:
    MyClipboardBaseFormatFilter() = default;
    virtual ~MyClipboardBaseFormatFilter();
    MyClipboardBaseFormatFilter(const MyClipboardBaseFormatFilter&) = delete;
    MyClipboardBaseFormatFilter& operator=(const MyClipboardBaseFormatFilter&) = delete;

    virtual bool AcceptApplication(const wxString& appName);
    // Whether a "CanIncludeInClipboardHistory" of value 0 drops the contents.
    virtual bool RespectsHistoryOptOut();
    virtual bool NeedsSourceApplication();
    virtual void Begin(MCContentDataBase* clip, MyClipboardBase* clipboard);
    // Adds back one bitmap when the one-bitmap rule refused some.
    virtual void End(wxString appName);
    virtual bool AcceptFormat(uint32_t formatId, wxString appName);

    // appsText: program paths separated by '*', each matched by its file
    // name as ApplicationNameFromPath gives it, without regard to case;
    // formatsText: format names, one a line.
    void Configure(const wxString& appsText, const wxString& formatsText);
    bool IsApplicationExcluded(const wxString& appName) const;
    void AddBackBitmap();

    const wxString& GetExcludedApps() const { return m_excludedApps; }
    const std::vector<uint32_t>& GetExcludedFormats() const { return m_excludedFormats; }

protected:
    bool IsFormatExcluded(uint32_t formatId) const;
    // Steps shared by the base and the user filter: excluded ids, and rich
    // formats from the spreadsheet program.
    bool RefusedByListsOrSpreadsheet(uint32_t formatId, const wxString& appName) const;
    // The one-bitmap rule: refuses every bitmap and remembers it.
    bool RefuseBitmap(uint32_t formatId);

    MCContentDataBase* m_content = nullptr;
    MyClipboardBase* m_clipboard = nullptr;
    std::vector<uint32_t> m_excludedFormats;
    wxString m_excludedApps;
    bool m_oneBitmapOnly = true;
    bool m_bitmapSkipped = false;
};

// The history tab's filter.
class MyUserFormatFilter : public MyClipboardBaseFormatFilter
{
public:
    bool AcceptApplication(const wxString& appName) override;
    bool RespectsHistoryOptOut() override { return m_privacy; }
    bool AcceptFormat(uint32_t formatId, wxString appName) override;

    // "/Options/DontCatchDataWithCVIF" and "/Options/optSaveTEXTOEMLOCALE".
    void SetPrivacy(bool on) { m_privacy = on; }
    bool GetPrivacy() const { return m_privacy; }
    void SetKeepAnsi(bool on) { m_keepAnsi = on; }
    bool GetKeepAnsi() const { return m_keepAnsi; }

private:
    bool m_privacy = false;
    bool m_keepAnsi = false;
};

// Reads the clipboard as plain text, whatever program it came from.
class MyPlaintTextFormatFilter : public MyClipboardBaseFormatFilter
{
public:
    bool AcceptApplication(const wxString&) override { return true; }
    bool RespectsHistoryOptOut() override { return false; }
    bool NeedsSourceApplication() override { return false; }
    void Begin(MCContentDataBase*, MyClipboardBase*) override {}
    void End(wxString) override {}
    bool AcceptFormat(uint32_t formatId, wxString appName) override;

    void SetKeepAnsi(bool on) { m_keepAnsi = on; }
    bool GetKeepAnsi() const { return m_keepAnsi; }

private:
    bool m_keepAnsi = false;
};

struct CaptureFilterOptions;

// A history tab's two filters from the capture settings: the ignored
// programs and formats and the privacy flag for the user filter, the 8-bit
// texts for both.
void ConfigureCaptureFilters(const CaptureFilterOptions& options, MyUserFormatFilter& user,
                             MyPlaintTextFormatFilter& plainText);

// Not owned. An owner deleting the current filter sets this to null first.
extern MyClipboardBaseFormatFilter* g_currentFormatFilter;

// The name a program is known by in clips and in the excluded programs: the
// file name of its path as the system reports it, extension included
// ("/usr/lib/libreoffice/program/soffice.bin" gives "soffice.bin").
wxString ApplicationNameFromPath(const wxString& path);

// The program (ApplicationNameFromPath of its path) and the window title
// behind a window; empty when unknown.
void GetWindowApplication(platform::WindowId window, wxString& nameOut, wxString* titleOut = nullptr);

// The "SourceURL:" value of an "HTML Format" block; empty when there is none,
// when it is a data:text/ address, or when it runs to the end of the data.
wxString GetSourceUrlFromHtmlFormat(const MCFormatData& format);
