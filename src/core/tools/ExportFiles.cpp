/*
 * Turns stored clips into files on disk, either one text file for a whole selection or one file
 * per clip. Run walks the rows, loads clips through a ClipSource, converts them with EncodeText or
 * ImageFileBytes and hands the bytes to WriteBytes, which gives them their final name by a rename.
 * The run functions share the caller's Progress and one Report: counts go out through Progress,
 * and its cancel flag is looked at between rows. A clip that fails to convert or write is noted in
 * the Report and the run goes on, while a full disk ends it.
 */
#include "core/tools/ExportFiles.h"

#include "core/util/ByteParsers.h"
#include "core/util/DateFormats.h"
#include "core/clips/ClipImages.h"
#include "core/program/ShellHelpers.h"
#include "core/tools/ClipEditRules.h"
#include "db/SQLite.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/intl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exportfiles {

wxString SaveStartFolder(const wxString& lastUsed)
{
    // The remembered folder may have been removed or unmounted since it was stored, so it is
    // tested on each call.
    if (!lastUsed.empty() && wxDirExists(lastUsed))
        return lastUsed;
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    return !documents.empty() && wxDirExists(documents) ? documents : wxGetHomeDir();
}

namespace {

constexpr uint32_t kCfDib = 8;
constexpr uint32_t kCfDibV5 = 17;
// Bounds the problem texts in a report. The counters in Report are kept apart from this list and
// go on counting after it is full.
constexpr size_t kMaxProblems = 5;

bool IsPngName(const wxString& name)
{
    return name == "PNG" || name == "image/png";
}

void AddProblem(Report& report, const wxString& what, const wxString& reason)
{
    if (report.problems.size() < kMaxProblems)
        report.problems.push_back(what + ": " + reason);
}

wxString ErrorText(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}

} // namespace

bool IsExported(int type, const Kinds& kinds)
{
    // A clip type that is not listed here is left out of exports, so a new type needs its own
    // case.
    switch (type) {
    case 1: case 2: case 3: return kinds.text;
    case 4: return kinds.lists;
    case 5: return kinds.images;
    default: return false;
    }
}

wxString SingleFileHeader(const wxDateTime& now)
{
    wxString rule;
    for (int i = 0; i < 27; ++i)
        rule << "=-";
    rule << "=";
    return wxString::Format(_("\tSaved from Kestrivon %s\n\n%s\n\n"), now.Format(dates::DateTimeFormat()), rule);
}

std::string EncodeText(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::string out;
    // Leaves room for one added CR per 16 bytes: 1600 bytes of text reserve 1700, enough for 100
    // line breaks without growing the string.
    out.reserve(utf8.length() + utf8.length() / 16);
    // Working on bytes cannot split a character, because the bytes of a multi-byte UTF-8 sequence
    // are all 0x80 or above and so never equal CR or LF.
    for (size_t i = 0; i < utf8.length(); ++i) {
        const char c = utf8.data()[i];
        // Dropping CRs first keeps a CR LF pair from becoming CR CR LF. "a\r\nb\nc" comes out as
        // "a\r\nb\r\nc", and a lone CR disappears without a line break in its place.
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The id in front keeps clips with equal titles apart: clips 12 and 13, both titled "Report",
// become "12.Report.txt" and "13.Report.txt".
wxString PerClipFileName(int id, const wxString& title, const wxString& extension)
{
    wxString clean;
    clean.reserve(title.length());
    for (wxUniChar c : title) {
        // A NUL would cut the name short and a line break has no place in
        // a file name; both become "_" like the forbidden characters.
        const wxUint32 v = c.GetValue();
        clean += (v < 0x20 || v == 0x7F) ? wxUniChar('_') : c;
    }
    // The cut counts characters of the cleaned title alone; the id and the extension are added
    // afterwards and are never shortened.
    const wxString part = ReplaceForbiddenFileNameChars(clean, "_", true).Left(20);
    return wxString::Format("%i.", id) + part + extension;
}

wxString OutputName(const wxString& typed)
{
    wxString clean;
    for (wxUniChar c : typed) {
        const wxUint32 v = c.GetValue();
        clean += (v < 0x20 || v == 0x7F) ? wxUniChar('.') : c;
    }
    wxString name = ReplaceForbiddenFileNameChars(clean, ".", true);
    name.Trim(true).Trim(false);
    // Dots that came from control characters go too: "notes" typed with a line break at its end
    // comes out as "notes".
    while (name.EndsWith("."))
        name.RemoveLast();
    // Only dots are left of a name such as ".." once trailing dots are gone:
    // it is then empty, which means the folder itself.
    return name;
}

wxString PathInFolder(const wxString& folder, const wxString& name)
{
    // A slash would lead into another folder, "." and ".." name folders themselves, and a NUL
    // would end the path early in the system call. Callers must test for the empty result before
    // they write.
    if (name.empty() || name == "." || name == ".." || name.Find('/') != wxNOT_FOUND ||
        name.Find(wxUniChar(0)) != wxNOT_FOUND)
        return wxString();
    wxString base = folder;
    // Avoids doubled slashes but keeps the root: "/tmp//" with "a" gives "/tmp/a", and "/" with
    // "a" gives "/a".
    while (base.length() > 1 && base.EndsWith("/"))
        base.RemoveLast();
    return base == "/" ? base + name : base + "/" + name;
}

wxString ClipTextForFile(const MCContentDataBase& clip)
{
    // Without the format not even the blank line is added, so such a clip leaves no gap in the
    // single text file. As a separate file it becomes an empty one.
    if (!clip.HasFormat(CF_UNICODETEXT))
        return wxString();
    return clipedit::ClipText(clip) + "\n\n";
}

bool WriteResult::diskFull() const
{
    // Quota and file size limits count as a full disk too, so they also stop RunSeparateFiles.
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

wxString WriteResult::Reason() const
{
    // Tested first because WriteBytes leaves error at 0 in this case, and the system's text for 0
    // speaks of success.
    if (notRegular)
        return _("This is not a regular file (it is a pipe, a device or a folder); choose another name.");
    if (oldFileKept)
        return wxString::Format(_("%s; the existing file was left as it was."), ErrorText(error));
    return ErrorText(error);
}

namespace {

bool WriteAll(int fd, const char* p, size_t left, int& error)
{
    // write may take fewer bytes than it was given: if it takes 4 of 10, the next turn offers the
    // remaining 6 from the new position.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept at once, since the close and unlink that follow in WriteBytes may change errno.
            error = errno;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// A new file beside `target` that no one else has opened.
int OpenTemporary(const std::string& target, mode_t mode, std::string& name)
{
    // The counter separates threads of this process and the process id separates processes, so two
    // exports to the same target get different temporary names.
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    // The temporary file sits in the target's own folder because rename cannot move a file to
    // another file system.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Short enough for the longest name the folder allows.
    const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "/d/a.txt" in process 50 the first name is "/d/.a.txt.50-0.part". With ten digits
        // for each number the name takes at most 1 + 200 + 1 + 10 + 1 + 10 + 5 = 228 bytes, below
        // the usual limit of 255.
        name = folder + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
        // O_EXCL makes the call fail when the name is taken, even by a link, so an existing file
        // is never opened or cut short. A taken name leads to the next attempt; other errors go
        // straight to the caller.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a crash. Failures are ignored because the new file is already in place.
void SyncFolderOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    // For "/a" the slash is at 0 and the maximum keeps one character, giving "/" instead of an
    // empty path; "/d/a" gives "/d".
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, std::max<size_t>(slash, 1));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

WriteResult WriteBytes(const wxString& path, const void* data, size_t size)
{
    WriteResult result;
    const std::string target(path.fn_str());
    struct stat st{};
    // lstat describes a link itself instead of its target. Any failure counts as "no old file"; a
    // cause such as an unreachable folder then shows up when the temporary file is opened.
    const bool existed = ::lstat(target.c_str(), &st) == 0;
    if (existed && S_ISLNK(st.st_mode)) {
        result.error = ELOOP;
        return result;
    }
    if (existed && !S_ISREG(st.st_mode)) {
        result.notRegular = true;
        return result;
    }
    // The new content goes to a file of its own, synced, then takes the
    // name in one step: until then the old file is there as it was, and a
    // full disk or a crash can never leave it cut short or gone.
    std::string temporary;
    // Starting with the old file's permissions keeps the new content from being readable by more
    // users than before, even while it is being written.
    const int fd = OpenTemporary(target, existed ? (st.st_mode & 0777) : 0644, temporary);
    if (fd < 0) {
        result.error = errno;
        result.oldFileKept = existed;
        return result;
    }
    if (existed) {
        // The umask narrowed the mode given to open; ownership only the
        // superuser can hand on.
        // Without them the file is still written, with the default mode
        // and owner.
        if (::fchmod(fd, st.st_mode & 07777) != 0 || (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0)) {
        }
    }
    bool ok = WriteAll(fd, static_cast<const char*>(data), size, result.error);
    // Must come before the rename; otherwise a crash could leave the final name on a file whose
    // data never reached the disk.
    if (ok && ::fsync(fd) != 0) {
        result.error = errno;
        ok = false;
    }
    // Some file systems report a write error only at close. The descriptor is closed in every
    // case, but an earlier error is kept as the reason.
    if (::close(fd) != 0 && ok) {
        result.error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        result.error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        result.oldFileKept = existed;
        return result;
    }
    SyncFolderOf(target);
    result.ok = true;
    return result;
}

int MakeFolders(const wxString& path)
{
    const std::string full(path.fn_str());
    // Goes from the top down: "/a/b" tries "/a", then "/a/b" in the turn where no further slash is
    // found. The search starts at 1 to pass over the leading slash. An empty path makes nothing
    // and returns 0.
    for (size_t at = full.find('/', 1);; at = full.find('/', at + 1)) {
        const std::string part = full.substr(0, at);
        // mkdir is tried first and the path looked at only when it fails, so a folder that exists
        // already, or that another program makes meanwhile, is accepted.
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0) {
            // Saved before stat can overwrite it, so the caller learns why mkdir failed.
            const int error = errno;
            struct stat st{};
            if (::stat(part.c_str(), &st) != 0)
                return error;
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
        }
        if (at == std::string::npos)
            return 0;
    }
}

bool FindCheckedDib(const MCContentDataBase& clip, MCFormatDataPtr& dib, wxString& reason)
{
    // CF_DIBV5 is preferred, and CF_DIB is looked up only when the clip has no V5 block.
    dib = clip.GetFormat(kCfDibV5);
    if (!dib)
        dib = clip.GetFormat(kCfDib);
    if (!dib) {
        reason = _("The clip holds no picture data.");
        return false;
    }
    if (!CheckDibHeader(dib->GetBytes(), dib->GetSize())) {
        reason = _("The picture data is damaged.");
        // Leaves the caller no block that failed the check.
        dib.reset();
        return false;
    }
    return true;
}

bool ImageFileBytes(const MCContentDataBase& clip, const wxString& ext, const ImageEncoder& encoder,
                    std::vector<uint8_t>& out, wxString& reason)
{
    const wxString e = ext.Lower();
    if (e == "png") {
        // The first PNG that passes the size check is copied byte for byte. If none does, the
        // encoder below gets its turn.
        for (const MCFormatDataPtr& f : clip.formats) {
            if (f && IsPngName(f->name) && DecodablePngSize(*f, kPicturePixelLimit)) {
                out.assign(f->GetBytes(), f->GetBytes() + f->GetSize());
                return true;
            }
        }
    }
    if (e == "bmp") {
        MCFormatDataPtr dib;
        // When this fails, reason is already filled but the encoder is still tried. reason
        // therefore has a meaning only when the function returns false.
        if (FindCheckedDib(clip, dib, reason)) {
            const auto header = CheckDibHeader(dib->GetBytes(), dib->GetSize());
            out = MakeBmpFileFromDib(dib->GetBytes(), dib->GetSize(), *header);
            if (!out.empty())
                return true;
        }
    }
    // An empty std::function tests as false, so a caller may pass no encoder and use the built-in
    // conversions alone.
    if (encoder && encoder(clip, e, out, reason))
        return true;
    if (reason.empty())
        reason = _("The picture could not be converted.");
    // A failed encoder may have left bytes behind; the caller gets none of them.
    out.clear();
    return false;
}

std::shared_ptr<MCContentData> DatabaseClipSource::Load(int32_t id)
{
    wxSQLite3::Statement st =
        m_db.PrepareStatement("SELECT title, type, description, data, datasize FROM log WHERE id = ?;");
    st.Bind(1, int(id));
    wxSQLite3::ResultSet rs = st.ExecuteQuery();
    // The clip may have been deleted after the list of rows was made.
    if (!rs.NextRow())
        return nullptr;
    wxMemoryBuffer blob;
    // The column numbers here and below follow the order in the SELECT, counted from 0, so both
    // must change together.
    rs.GetBlob(3, blob);
    auto clip = std::make_shared<MCContentData>(blob, true);
    clip->id = id;
    clip->title = rs.GetString(0);
    clip->type = rs.GetInt(1);
    clip->description = rs.GetString(2);
    clip->datasize = rs.GetInt(4);
    return clip;
}

namespace {

std::shared_ptr<MCContentData> LoadQuietly(ClipSource& source, int32_t id, Report& report)
{
    // A database error costs only this clip and is noted in the report. A clip that is simply gone
    // returns null without a note.
    try {
        return source.Load(id);
    } catch (const wxSQLite3::Exception& e) {
        AddProblem(report, wxString::Format(_("clip %i"), int(id)), e.GetMessage());
        return nullptr;
    }
}

void RunSingleFile(const std::vector<Row>& rows, const Settings& s, ClipSource& source, Progress& progress,
                   Report& report)
{
    // Everything is gathered in memory and written once after the loop, so a cancelled run leaves
    // an existing output file untouched.
    wxString text;
    int gathered = 0;
    for (const Row& row : rows) {
        if (progress.cancel) {
            report.cancelled = true;
            return;
        }
        // Skipped rows count as well, so the progress reaches its total.
        ++progress.done;
        // No pictures in a text file.
        if (row.type == 5 || !IsExported(row.type, s.kinds))
            continue;
        const auto clip = LoadQuietly(source, row.id, report);
        // A file list is exported from its description, the other types from their stored text.
        // Both end with a blank line, which ClipTextForFile adds itself.
        if (row.type == 4)
            text << (clip ? clip->description : wxString()) << "\n\n";
        else if (clip)
            text << ClipTextForFile(*clip);
        ++gathered;
    }
    report.attempted = 1;
    const std::string bytes = EncodeText(SingleFileHeader(s.now) + text);
    const WriteResult w = WriteBytes(s.outputPath, bytes.data(), bytes.size());
    if (w.ok) {
        // exported counts clips, while attempted and failed count files: ten selected clips with
        // three pictures among them give 7 of 10 from one file.
        report.exported = gathered;
        return;
    }
    report.failed = 1;
    report.stoppedDiskFull = w.diskFull();
    AddProblem(report, wxFileName(s.outputPath).GetFullName(), w.Reason());
}

void RunSeparateFiles(const std::vector<Row>& rows, const Settings& s, ClipSource& source,
                      const ImageEncoder& encoder, Progress& progress, Report& report)
{
    // Without the folder no file is tried, so attempted and failed stay 0 and the problem line
    // alone tells what happened.
    if (const int error = MakeFolders(s.outputPath)) {
        AddProblem(report, s.outputPath, ErrorText(error));
        return;
    }
    for (const Row& row : rows) {
        // Files written before the cancel stay in the folder.
        if (progress.cancel) {
            report.cancelled = true;
            return;
        }
        ++progress.done;
        if (!IsExported(row.type, s.kinds))
            continue;
        const auto clip = LoadQuietly(source, row.id, report);
        if (!clip)
            continue;
        const wxString ext = row.type == 5 ? s.imageExtension : wxString(".txt");
        const wxString name = PerClipFileName(row.id, row.title, ext);
        const wxString path = PathInFolder(s.outputPath, name);
        // Counted before the conversion, so a picture that cannot be converted is among the files
        // that failed.
        ++report.attempted;
        // Both buffers live until the end of the turn because data points into one of them when
        // WriteBytes is called.
        std::vector<uint8_t> image;
        std::string text;
        const void* data = nullptr;
        size_t size = 0;
        if (row.type == 5) {
            wxString reason;
            // The extension is kept with its dot for the file name, and ImageFileBytes expects it
            // without: ".png" becomes "png".
            if (!ImageFileBytes(*clip, ext.Mid(1), encoder, image, reason)) {
                ++report.failed;
                AddProblem(report, name, reason);
                continue;
            }
            data = image.data();
            size = image.size();
        } else {
            text = EncodeText(row.type == 4 ? clip->description : ClipTextForFile(*clip));
            data = text.data();
            size = text.size();
        }
        if (path.empty()) {
            ++report.failed;
            AddProblem(report, name, _("not a plain file name"));
            continue;
        }
        const WriteResult w = WriteBytes(path, data, size);
        if (w.ok) {
            ++report.exported;
            continue;
        }
        ++report.failed;
        AddProblem(report, name, w.Reason());
        if (w.diskFull()) {
            // Every further file would fail the same way.
            report.stoppedDiskFull = true;
            return;
        }
    }
}

} // namespace

Report Run(const std::vector<Row>& rows, const Settings& settings, ClipSource& source,
           const ImageEncoder& encoder, Progress& progress)
{
    Report report;
    report.selected = int(rows.size());
    progress.total = int(rows.size());
    // cancel is not reset, so a cancel requested before the worker gets here still stops the run
    // at its first row.
    progress.done = 0;
    if (settings.singleFile)
        RunSingleFile(rows, settings, source, progress, report);
    else
        RunSeparateFiles(rows, settings, source, encoder, progress, report);
    return report;
}

wxString ReportText(const Report& r, const wxString& outputPath)
{
    // The noun goes with the second count.
    wxString text = wxString::Format(wxPLURAL("%i of %i clip was exported to:\n\n%s",
                                              "%i of %i clips were exported to:\n\n%s", r.selected),
                                     r.exported, r.selected, outputPath);
    if (r.failed > 0)
        text << "\n\n"
             << wxString::Format(wxPLURAL("%i of %i file could not be written.",
                                          "%i of %i files could not be written.", r.attempted),
                                 r.failed, r.attempted);
    if (r.stoppedDiskFull)
        text << "\n" << _("The disk is full; the export stopped.");
    if (r.cancelled)
        text << "\n\n" << _("The export was cancelled.");
    // Clips that could not be loaded are listed here too, so there can be lines even when no file
    // failed.
    for (const wxString& p : r.problems)
        text << "\n" << p;
    return text;
}

} // namespace exportfiles
