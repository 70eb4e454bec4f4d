#pragma once

// Writing history clips to files: the single text file of several clips,
// one file per clip and their names, and the run that the export wizard
// starts on a worker. Stored clips are outside input: every binary format
// is read within its bytes, and names made from titles stay plain names in
// the chosen folder.

#include "core/clips/ClipData.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wxSQLite3 {
class Database;
}

namespace exportfiles {

// The setting that holds the folder clips were last saved or exported to.
inline constexpr char kLastFolderKey[] = "/Options/Export/Folder";

// The folder a dialog that saves clips opens in: `lastUsed` while it is a
// folder, else the user's documents folder, else the home folder (never
// the folder the program happens to run in).
wxString SaveStartFolder(const wxString& lastUsed);

struct Kinds
{
    bool text = true;   // types 1, 2, 3
    bool images = true; // type 5
    bool lists = true;  // type 4
};
// Type 0 (unknown data) is never exported.
bool IsExported(int type, const Kinds& kinds);

// "\tSaved from Kestrivon <local date and time>\n\n" + a rule of 55
// characters ("=-" 27 times and "=") + "\n\n".
wxString SingleFileHeader(const wxDateTime& now);

// UTF-8 without a signature; every CR removed, then every LF written as
// CR LF.
std::string EncodeText(const wxString& text);

// "%i." + the title with forbidden and control characters as "_" and
// trailing dots removed, cut to 20 characters, + extension (".txt", or the
// image extension for pictures).
wxString PerClipFileName(int id, const wxString& title, const wxString& extension);

// The name the user typed for the export: forbidden characters as ".",
// trailing dots removed; never a path of its own.
wxString OutputName(const wxString& typed);

// folder + "/" + name when name is a plain file name; empty otherwise.
wxString PathInFolder(const wxString& folder, const wxString& name);

// CF_UNICODETEXT up to its first NUL or the end of its bytes, + "\n\n";
// empty without CF_UNICODETEXT.
wxString ClipTextForFile(const MCContentDataBase& clip);

struct WriteResult
{
    bool ok = false;
    int error = 0;          // errno of the failure
    bool notRegular = false; // a pipe, device, socket or folder is in the way
    bool oldFileKept = false; // a file of that name was there and is unchanged
    bool diskFull() const;
    // Why nothing was written, for the user.
    wxString Reason() const;
};
// Replaces the file in one step once the new content is on the disk, with
// the old file's permissions; a failed write leaves the old file as it was
// and no partial file. A symbolic link in its place is not followed, and
// anything but a regular file is refused without waiting (opening a pipe
// for writing would wait for a reader). It syncs the disk: not for the GUI
// thread when the data can be large.
WriteResult WriteBytes(const wxString& path, const void* data, size_t size);

// Makes the folder and those above it; 0 or the errno of the first that
// could not be made.
int MakeFolders(const wxString& path);

// The bytes of a picture file for a clip. The built-in part writes a
// decodable "PNG"/"image/png" as it is for ".png" and a checked DIB as a
// BMP file for ".bmp"; every other conversion goes to the encoder (the GUI
// layer's image library), which gets the clip and the lower-case extension
// without its dot. reason says why nothing came out.
using ImageEncoder = std::function<bool(const MCContentDataBase& clip, const wxString& ext,
                                        std::vector<uint8_t>& out, wxString& reason)>;
bool ImageFileBytes(const MCContentDataBase& clip, const wxString& ext, const ImageEncoder& encoder,
                    std::vector<uint8_t>& out, wxString& reason);

// A checked CF_DIBV5 (or CF_DIB) block; false with the reason when the clip
// has none or its header, colour table or pixels run past its bytes.
bool FindCheckedDib(const MCContentDataBase& clip, MCFormatDataPtr& dib, wxString& reason);

struct Row
{
    int32_t id = 0;
    int type = 0;
    wxString title; // as the list shows it
};

struct Settings
{
    bool singleFile = true;
    Kinds kinds;
    wxString imageExtension = ".png";
    // Single file: the file; separate files: the folder (created).
    wxString outputPath;
    wxDateTime now;
};

struct Progress
{
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> cancel{false};
};

struct Report
{
    int selected = 0;
    int exported = 0;  // clips in files really written
    int attempted = 0; // files handed to the writer
    int failed = 0;    // of those, not written
    bool stoppedDiskFull = false;
    bool cancelled = false;
    std::vector<wxString> problems; // "<file>: <reason>", the first few
};

// Reads clips by id; null when there is no such clip.
class ClipSource
{
public:
    virtual ~ClipSource() = default;
    virtual std::shared_ptr<MCContentData> Load(int32_t id) = 0;
};

// Over a connection of its own (the worker's).
class DatabaseClipSource : public ClipSource
{
public:
    explicit DatabaseClipSource(wxSQLite3::Database& db) : m_db(db) {}
    std::shared_ptr<MCContentData> Load(int32_t id) override;

private:
    wxSQLite3::Database& m_db;
};

Report Run(const std::vector<Row>& rows, const Settings& settings, ClipSource& source,
           const ImageEncoder& encoder, Progress& progress);

// "%i of %i clips were exported to:\n\n%s", then what failed.
wxString ReportText(const Report& report, const wxString& outputPath);

} // namespace exportfiles
