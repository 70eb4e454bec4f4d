#pragma once

// Clipboard format ids and names. Stored clips, the option lists and the
// capture filters use the Windows numbering: the predefined formats keep
// their fixed ids, every other format is known by its name; the id the
// platform layer registers for a name follows from the name, so the same
// clip is the same stored bytes in every run.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr uint32_t CF_TEXT = 1;
inline constexpr uint32_t CF_BITMAP = 2;
inline constexpr uint32_t CF_METAFILEPICT = 3;
inline constexpr uint32_t CF_SYLK = 4;
inline constexpr uint32_t CF_DIF = 5;
inline constexpr uint32_t CF_TIFF = 6;
inline constexpr uint32_t CF_OEMTEXT = 7;
inline constexpr uint32_t CF_DIB = 8;
inline constexpr uint32_t CF_PALETTE = 9;
inline constexpr uint32_t CF_PENDATA = 10;
inline constexpr uint32_t CF_RIFF = 11;
inline constexpr uint32_t CF_WAVE = 12;
inline constexpr uint32_t CF_UNICODETEXT = 13;
inline constexpr uint32_t CF_ENHMETAFILE = 14;
inline constexpr uint32_t CF_HDROP = 15;
inline constexpr uint32_t CF_LOCALE = 16;
inline constexpr uint32_t CF_DIBV5 = 17;
inline constexpr uint32_t CF_OWNERDISPLAY = 128;
inline constexpr uint32_t CF_DSPTEXT = 129;
inline constexpr uint32_t CF_DSPBITMAP = 130;
inline constexpr uint32_t CF_DSPMETAFILEPICT = 131;
inline constexpr uint32_t CF_DSPENHMETAFILE = 142;

// Registered format names the program itself reads or writes.
inline constexpr const char* kFormatHtml = "HTML Format";
inline constexpr const char* kFormatRtf = "Rich Text Format";
inline constexpr const char* kFormatPng = "PNG";
inline constexpr const char* kFormatImagePng = "image/png";
// Marker formats: the first two ask clipboard monitors to skip the contents,
// the value 0 of the last two keeps them out of clipboard history and sync.
inline constexpr const char* kFormatViewerIgnore = "Clipboard Viewer Ignore";
inline constexpr const char* kFormatExcludeFromMonitor = "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr const char* kFormatCanIncludeInHistory = "CanIncludeInClipboardHistory";
inline constexpr const char* kFormatCanUploadToCloud = "CanUploadToCloudClipboard";

struct StandardClipboardFormat
{
    uint32_t id;
    const char* name;
};

// The predefined formats in id order, ended by {0, ""}.
extern const StandardClipboardFormat StandardClipboardFormats[];

// Longest format name the program stores or reads back, in UTF-8 bytes: a
// clipboard format name is at most 255 UTF-16 units.
inline constexpr size_t kMaxFormatNameBytes = 1024;

// The table's id for an exact (case-sensitive) name, else the id registered
// for the name (registering it when new); 0 for an empty or invalid name.
// Constant time once a name is known.
uint32_t GetFormatIdFromName(const wxString& name);
uint32_t GetFormatIdFromUtf8Name(std::string_view name);

// The id the table or an earlier registration of this process gives the
// name; 0 when the name is not known yet. Registers nothing.
uint32_t FindFormatId(std::string_view name);

// The table's name for the id, else the registered name, else
// "Unknown_Format_Name".
wxString GetFormatNameFromId(uint32_t id);

// The names of the predefined formats in table order.
wxArrayString GetStandardFormatNames();
