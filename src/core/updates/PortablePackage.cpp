/*
 * Unpacks a zip update into a private transaction folder under Updates, and later finishes off or
 * undoes the transactions left there. StagePortablePackage reads the raw central directory, checks
 * names, types, sizes and destinations, and only then writes: the files below stage, then a
 * manifest with the executable last. RecoverPortableUpdates reads that manifest beside a journal
 * of the swap's steps and reverses an incomplete swap from its end. Both depend on the same folder
 * naming, manifest order and path rules, so a change on one side has to be matched on the other.
 */
#include "core/updates/PortablePackage.h"

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppUpdate {

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Both kinds of slash separate, and empty parts are kept so that CheckPackagePath can reject them:
// "a//b" gives "a", "" and "b". Even an empty name gives one part, so callers may use the first
// and last without a check.
std::vector<std::string> SplitPath(const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Compares what stands before the first dot, in any case: "NUL.tar.gz" and "com1.txt" are device
// names on Windows, "com0" and "com10" are not.
bool IsDeviceName(const std::string& part)
{
    const std::string stem = Lower(part.substr(0, part.find('.')));
    static const char* const fixed[] = {"con", "prn", "aux", "nul"};
    for (const char* d : fixed)
        if (stem == d)
            return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// ---------------------------------------------------------------- raw zip

// The names and types as the zip stores them: the zip library quietly
// drops a leading "/" or "./", which must be refused rather than mended.
struct RawEntry
{
    std::string name;
    std::uint64_t size = 0;
    unsigned system = 0;          // "made by" host
    std::uint32_t attributes = 0; // external attributes
};

// Zip fields and the ELF fields read below are little-endian. Joining single bytes works at any
// alignment: 0x34 0x12 gives 0x1234.
std::uint16_t U16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
// The top byte is widened before its shift, since as an int it could run into the sign bit.
std::uint32_t U32(const unsigned char* p) { return std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3]) << 24; }

// Loops because pread may return less than asked. The end of the file counts as failure, so true
// means a full buffer. pread does not move the file position, so the zip stream can later read the
// same descriptor from its start.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, off_t(offset));
        if (n <= 0)
            return false;
        out += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

// Appends the entries in central directory order; StagePortablePackage later pairs them by index
// with what the zip stream yields. On failure, error is set and the list may be partly filled.
bool ReadCentralDirectory(int fd, std::vector<RawEntry>& entries, std::string& error)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 22) {
        error = "The update package is not a zip archive.";
        return false;
    }
    const std::uint64_t length = std::uint64_t(st.st_size);
    // The end record has 22 fixed bytes and a comment of at most 65535, so it begins within the
    // last 65557 bytes.
    const std::uint64_t tail = std::min<std::uint64_t>(length, 22 + 65535);
    std::vector<unsigned char> end(tail);
    if (!ReadAt(fd, length - tail, end.data(), end.size())) {
        error = "The update package cannot be read.";
        return false;
    }
    std::size_t at = std::string::npos;
    // Searches backwards from the last place where a whole record fits. The first index tested is
    // size - 22, which is 0 for a file of just 22 bytes.
    for (std::size_t i = end.size() - 22 + 1; i-- > 0;)
        if (U32(&end[i]) == 0x06054b50) {
            at = i;
            break;
        }
    if (at == std::string::npos) {
        error = "The update package is not a zip archive.";
        return false;
    }
    const unsigned char* e = &end[at];
    const std::uint16_t total = U16(e + 10);
    const std::uint32_t cdSize = U32(e + 12), cdOffset = U32(e + 16);
    // Refuses archives split over several disks, and the all-ones values that point to zip64
    // records, which this reader does not parse.
    if (U16(e + 4) != 0 || U16(e + 6) != 0 || U16(e + 8) != total || total == 0xFFFF || cdOffset == 0xFFFFFFFF) {
        error = "The update package uses an unsupported zip form.";
        return false;
    }
    if (total > kMaxPackageEntries) {
        error = "Too many archive entries.";
        return false;
    }
    // The sum is taken in 64 bits so that it cannot wrap. The check also keeps the allocation
    // below within the length of the file.
    if (std::uint64_t(cdOffset) + cdSize > length) {
        error = "The update package is damaged.";
        return false;
    }
    std::vector<unsigned char> cd(cdSize);
    if (!ReadAt(fd, cdOffset, cd.data(), cd.size())) {
        error = "The update package cannot be read.";
        return false;
    }
    std::size_t pos = 0;
    for (unsigned i = 0; i < total; ++i) {
        // A directory header has 46 fixed bytes, followed by the name, the extra field and the
        // comment.
        if (pos + 46 > cd.size() || U32(&cd[pos]) != 0x02014b50) {
            error = "The update package is damaged.";
            return false;
        }
        const unsigned char* h = &cd[pos];
        const std::size_t nameLen = U16(h + 28), extraLen = U16(h + 30), commentLen = U16(h + 32);
        // Must come before the name is read, as the three lengths are taken from the archive
        // itself.
        if (pos + 46 + nameLen + extraLen + commentLen > cd.size()) {
            error = "The update package is damaged.";
            return false;
        }
        RawEntry entry;
        // The high byte of the "made by" field names the host system; the low byte is a version.
        entry.system = h[5];
        entry.size = U32(h + 24);
        entry.attributes = U32(h + 38);
        entry.name.assign(reinterpret_cast<const char*>(h + 46), nameLen);
        // All ones in either size means that the real value is in a zip64 extra field.
        if (entry.size == 0xFFFFFFFF || U32(h + 20) == 0xFFFFFFFF) {
            error = "The update package uses an unsupported zip form.";
            return false;
        }
        entries.push_back(std::move(entry));
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

bool IsFolderEntry(const RawEntry& e)
{
    return !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
}

// Unix hosts keep the file type in the high half of the attributes; only
// plain files and folders may be in a package.
bool IsPlainEntry(const RawEntry& e)
{
    constexpr unsigned kUnix = 3;
    if (e.system != kUnix)
        return true;
    // A type of 0 means that the archiver recorded none, and passes as plain; links, devices,
    // pipes and sockets carry other values.
    const std::uint32_t type = (e.attributes >> 16) & S_IFMT;
    return type == 0 || type == S_IFREG || type == S_IFDIR;
}

// ------------------------------------------------------------- file system

bool MakeFolder(const std::string& path, mode_t mode)
{
    // A folder that already exists is accepted. lstat looks at the name itself, so a link to a
    // folder is refused.
    if (::mkdir(path.c_str(), mode) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folders of `relative` below `base` (which exists).
bool MakeFoldersBelow(const std::string& base, const std::string& relative)
{
    std::string path = base;
    const std::vector<std::string> parts = SplitPath(relative);
    // Stops before the last part, which is the file: "Languages/de/lib.mo" makes "Languages" and
    // "Languages/de".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        path += "/" + parts[i];
        if (!MakeFolder(path, 0700))
            return false;
    }
    return true;
}

// The walk reports a folder as FTW_DP after its contents, so rmdir finds it empty. A result other
// than 0 stops the walk and makes RemoveTree fail.
int RemoveOne(const char* path, const struct stat*, int type, struct FTW*)
{
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

bool RemoveTree(const std::string& path)
{
    struct stat st;
    // A path that does not exist counts as removed.
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    // FTW_PHYS keeps the walk from following links: a link inside the tree is itself unlinked and
    // its target stays.
    return ::nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Turns 16 random bytes into 32 hex digits, so a byte 0xA7 adds "a7". Returns an empty name when
// the system gives no random bytes; an interrupted call is repeated.
std::string NewTransactionName()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0 && errno != EINTR)
            return {};
        if (n > 0)
            got += std::size_t(n);
    }
    static const char hex[] = "0123456789abcdef";
    std::string name = "portable-";
    for (unsigned char b : bytes) {
        name += hex[b >> 4];
        name += hex[b & 15];
    }
    return name;
}

// Accepts exactly the shape NewTransactionName makes: the 9 characters of "portable-" and 32
// lower-case hex digits. Recovery and removal pass over other names in Updates.
bool IsTransactionName(const std::string& name)
{
    if (name.size() != 9 + 32 || name.compare(0, 9, "portable-") != 0)
        return false;
    return std::all_of(name.begin() + 9, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Every existing part of folder/relative, the folder included, must be a
// real folder or (the last) a plain file, never a link; the destination
// must not be a folder and must be writable.
std::optional<std::string> CheckDestination(const std::string& folder, const std::string& relative)
{
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "The program folder is not a folder.";
    std::string path = folder;
    const std::vector<std::string> parts = SplitPath(relative);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        path += "/" + parts[i];
        if (::lstat(path.c_str(), &st) != 0)
            return std::nullopt; // the rest is made by the swap
        // lstat reports the link and not its target, so a link in the middle of the path is caught
        // before the next part is looked up through it.
        if (S_ISLNK(st.st_mode))
            return "Symbolic links in update paths are not supported.";
        const bool last = i + 1 == parts.size();
        if (!last && !S_ISDIR(st.st_mode))
            return "Update destination is a directory or read-only: " + relative;
        if (last && (!S_ISREG(st.st_mode) || ::access(path.c_str(), W_OK) != 0))
            return "Update destination is a directory or read-only: " + relative;
    }
    return std::nullopt;
}

// Fails when the file already exists. The fsync comes before success is reported, and close stands
// first in the last line so that it also runs after a failed write.
bool WriteWholeFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// A missing file gives no lines, just like an empty one; recovery relies on this for a transaction
// that has no journal yet.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// A value is the reason for refusing, nullopt means accepted, so "if (CheckPackagePath(x))" is the
// branch for a bad path. A trailing slash leaves an empty last part and is refused; callers with
// folder entries cut it first.
std::optional<std::string> CheckPackagePath(const std::string& name)
{
    if (name.empty())
        return "Invalid archive path.";
    // The colon rules out drive letters such as "C:", wherever it stands in the name.
    if (name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return "Absolute archive path rejected.";
    for (const std::string& part : SplitPath(name)) {
        // Windows drops dots and spaces at the end of a name, so "a.txt." could land on "a.txt"
        // there.
        if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ' ||
            IsDeviceName(part))
            return "Invalid archive path.";
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || std::strchr("<>\"|?*", c))
                return "Invalid archive path.";
    }
    return std::nullopt;
}

// Judges the last part alone, in any folder and any case. "-portable" has 9 characters, so the
// size test demands something before it: "x-portable" counts, "-portable" does not.
bool IsPackageExecutableName(const std::string& name)
{
    const std::string base = Lower(SplitPath(name).back());
    return base == "kestrivon" || (base.size() > 9 && EndsWith(base, "-portable"));
}

// Maps a path in the package to its spelling on disk, or gives nullopt for a file that is not to
// be installed. Fixed names are matched in any case and returned in one spelling, while the
// language folder keeps its own: "LANGUAGES/de/LIB.MO" becomes "Languages/de/lib.mo".
std::optional<std::string> PackageDestination(const std::string& relative)
{
    const std::vector<std::string> parts = SplitPath(relative);
    std::vector<std::string> low;
    for (const std::string& p : parts)
        low.push_back(Lower(p));
    if (parts.size() == 1) {
        for (const char* name : {"resource.bin", "license.txt", "credits.txt", "picojson-license.txt"})
            if (low[0] == name)
                return std::string(name);
        return std::nullopt;
    }
    if (low[0] == "languages") {
        if (parts.size() == 2 && low[1] == "messages.pot")
            return std::string("Languages/messages.pot");
        if (parts.size() == 3)
            for (const char* name : {"messages.po", "messages.mo", "lib.po", "lib.mo"})
                if (low[2] == name)
                    return "Languages/" + parts[1] + "/" + name;
        return std::nullopt;
    }
    // A bare ".wav" is not accepted. Only the extension is rewritten: "Sounds/Ding.WAV" becomes
    // "sounds/Ding.wav".
    if (low[0] == "sounds" && parts.size() == 2 && low[1].size() > 4 && EndsWith(low[1], ".wav"))
        return "sounds/" + parts[1].substr(0, parts[1].size() - 4) + ".wav";
    return std::nullopt;
}

// Judges the program by the first 64 bytes, the size of a 64-bit ELF header; a shorter file is
// refused as not ELF.
std::optional<std::string> CheckLinuxExecutable(const std::string& path)
{
    unsigned char h[64] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return "Portable executable cannot be read.";
    const bool whole = ReadAt(fd, 0, h, sizeof h);
    ::close(fd);
    if (!whole || std::memcmp(h, "\x7f" "ELF", 4) != 0)
        return "Portable executable is not an ELF program.";
    // These bytes are the class (2 is 64-bit), the byte order (1 is little-endian, as U16 expects)
    // and the ELF version.
    if (h[4] != 2 || h[5] != 1 || h[6] != 1)
        return "Portable executable architecture does not match the selected update.";
    const std::uint16_t type = U16(h + 16), machine = U16(h + 18);
    if (machine != 62) // EM_X86_64
        return "Portable executable architecture does not match the selected update.";
    // Position-independent executables carry ET_DYN, the type of shared libraries, so both types
    // must pass.
    if (type != 2 && type != 3) // ET_EXEC, ET_DYN
        return "Portable executable is not a program.";
    return std::nullopt;
}

// Compares text only and does not touch the disk: root must be folder + "/Updates/" + a
// transaction name, with the folder spelled the same way in both.
bool IsTransactionFolder(const std::string& folder, const std::string& root)
{
    const std::size_t slash = root.rfind('/');
    if (slash == std::string::npos || !IsTransactionName(root.substr(slash + 1)))
        return false;
    return root.substr(0, slash) == folder + "/Updates";
}

// Guards a recursive delete: the name must have the transaction shape, and Updates must be a real
// folder, since through a link the deletion would happen somewhere else.
bool RemoveTransaction(const std::string& folder, const std::string& root)
{
    struct stat st;
    const std::string updates = folder + "/Updates";
    if (!IsTransactionFolder(folder, root) || ::lstat(updates.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return RemoveTree(root);
}

// On success staged.root holds the stage folder and the manifest, and staged.files lists the
// destinations with the executable last. On failure error says why and a transaction folder
// already made is removed again. The installed files are only looked at, not changed;
// staged.ignored may be filled in either case.
bool StagePortablePackage(const std::string& zipPath, const std::string& folder,
                          const std::string& executableName, StagedUpdate& staged, std::string& error)
{
    staged = {};
    // The reasons are returned; the zip library's own messages would reach
    // the user as error boxes from a worker thread.
    wxLogNull quiet;
    if (executableName.empty() || executableName.find('/') != std::string::npos || CheckPackagePath(executableName)) {
        error = "Target executable must keep its original filename.";
        return false;
    }

    // Opened once: the names are read from and the data unpacked from the
    // same file.
    const int fd = ::open(zipPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = "The update package cannot be opened.";
        return false;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        error = "The update package cannot be opened.";
        return false;
    }
    wxFFileInputStream input(file); // owns and closes it

    std::vector<RawEntry> entries;
    if (!ReadCentralDirectory(fd, entries, error))
        return false;

    // The checks that need no disk: paths, types, the one executable.
    std::size_t exeIndex = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        std::string name = e.name;
        // A folder entry ends in a slash, which CheckPackagePath would take for an empty part.
        while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
            name.pop_back();
        if (IsFolderEntry(e) && name.empty()) {
            error = "Invalid archive path.";
            return false;
        }
        // Runs for entries that are later ignored as well, so one bad name refuses the whole
        // package.
        if (auto why = CheckPackagePath(name.empty() ? e.name : name)) {
            error = *why;
            return false;
        }
        if (!IsPlainEntry(e)) {
            error = "Symbolic links and special files are not allowed in an update: " + name;
            return false;
        }
        if (!IsFolderEntry(e) && IsPackageExecutableName(name)) {
            // An index equal to entries.size() stands for "none found yet".
            if (exeIndex != entries.size()) {
                error = "Archive must contain exactly one Kestrivon executable.";
                return false;
            }
            exeIndex = i;
        }
    }
    if (exeIndex == entries.size()) {
        error = "Archive must contain exactly one Kestrivon executable.";
        return false;
    }
    const std::string& exeEntry = entries[exeIndex].name;
    const std::size_t exeSlash = exeEntry.find_last_of("/\\");
    // The folder of the executable is the root of the package. For "app/x-portable" it is "app/",
    // and entries outside it are skipped; for an executable at the top it is empty and matches
    // each name.
    const std::string archiveRoot = exeSlash == std::string::npos ? std::string() : exeEntry.substr(0, exeSlash + 1);

    struct Item
    {
        std::size_t index;
        std::string destination;
    };
    std::vector<Item> items;
    std::set<std::string> seen;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        if (IsFolderEntry(e) || e.name.compare(0, archiveRoot.size(), archiveRoot) != 0)
            continue;
        std::string relative = e.name.substr(archiveRoot.size());
        std::replace(relative.begin(), relative.end(), '\\', '/');
        std::optional<std::string> destination;
        // The new executable takes the name of the installed one, whatever the archive calls it.
        if (i == exeIndex) {
            destination = executableName;
        } else {
            destination = PackageDestination(relative);
            if (!destination) {
                staged.ignored.push_back(relative);
                continue;
            }
        }
        // Compared in lower case, so "sounds/A.wav" and "sounds/a.wav" collide, as does a target
        // executable named like one of the package's text files.
        if (!seen.insert(Lower(*destination)).second) {
            error = "Duplicate destination in archive.";
            return false;
        }
        total += e.size;
        // These are declared sizes, known before anything is unpacked. The unpacking loop holds
        // each entry to its declared size, so the limits cover the bytes written too.
        if (e.size > kMaxPackageEntryBytes || total > kMaxPackageBytes) {
            error = "Expanded update is too large.";
            return false;
        }
        // Looks at the real program folder, so an update that could not be put in place fails
        // before anything is staged.
        if (auto why = CheckDestination(folder, *destination)) {
            error = *why;
            return false;
        }
        items.push_back({i, *destination});
    }
    // The executable goes in last, so that a folder whose executable is
    // new holds every new file.
    std::stable_partition(items.begin(), items.end(), [&](const Item& it) { return it.index != exeIndex; });

    // Now the disk: a private transaction folder under Updates.
    const std::string updates = folder + "/Updates";
    struct stat st;
    if (!MakeFolder(updates, 0700) || ::lstat(updates.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "The Updates folder cannot be used.";
        return false;
    }
    const std::string name = NewTransactionName();
    // Plain mkdir instead of MakeFolder: a name that already exists must fail here, so that two
    // transactions never share a folder.
    if (name.empty() || ::mkdir((updates + "/" + name).c_str(), 0700) != 0) {
        error = "The transaction folder cannot be made.";
        return false;
    }
    staged.root = updates + "/" + name;
    const std::string stage = staged.root + "/stage";
    // Failures from here on go through this, because there is now something on disk to remove. The
    // emptied root tells the caller that no transaction is left.
    auto fail = [&](const std::string& why) {
        error = why;
        RemoveTree(staged.root);
        staged.root.clear();
        staged.files.clear();
        return false;
    };
    if (::mkdir(stage.c_str(), 0700) != 0)
        return fail("The transaction folder cannot be made.");

    // Indexed by position in the archive; an empty string marks an entry to pass over.
    std::vector<std::string> destinationOf(entries.size());
    for (const Item& it : items)
        destinationOf[it.index] = it.destination;

    wxZipInputStream zip(input);
    std::vector<char> block(16384);
    std::size_t index = 0;
    // The stream's entries are matched to the checked list by position, and index also counts
    // those passed over. The names the zip library reports are not used, as they may differ from
    // the raw ones.
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry()), ++index) {
        if (index >= entries.size())
            return fail("The update package is damaged.");
        const std::string& destination = destinationOf[index];
        if (destination.empty())
            continue;
        const std::string target = stage + "/" + destination;
        if (!MakeFoldersBelow(stage, destination))
            return fail("The transaction folder cannot be made.");
        const mode_t mode = index == exeIndex ? 0755 : 0644;
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (out < 0)
            return fail("Cannot stage: " + destination);
        std::uint64_t written = 0;
        bool ok = true;
        const std::uint64_t declared = entries[index].size;
        while (ok) {
            zip.Read(block.data(), block.size());
            const std::size_t n = zip.LastRead();
            if (n == 0)
                break;
            written += n;
            // Tested before the write, so the block that goes beyond the declared size never
            // reaches the disk.
            if (written > declared) {
                ::close(out);
                return fail("Archive entry exceeds declared size.");
            }
            ok = ::write(out, block.data(), n) == ssize_t(n);
        }
        // wxSTREAM_EOF is the normal end of an entry; other errors mean that the data could not be
        // unpacked properly.
        const bool damaged = zip.GetLastError() != wxSTREAM_EOF && zip.GetLastError() != wxSTREAM_NO_ERROR;
        if (::fsync(out) != 0)
            ok = false;
        if (::close(out) != 0 || !ok)
            return fail("Cannot stage: " + destination);
        if (damaged || written < declared)
            return fail("Archive entry is incomplete.");
        staged.files.push_back(destination);
    }
    // The stream must have yielded as many entries as the directory lists, and each chosen item
    // must have been written.
    if (index != entries.size() || staged.files.size() != items.size())
        return fail("The update package is damaged.");
    // Unpacking followed the archive's order. The list is rebuilt from items so that the
    // executable comes last, where recovery looks for it.
    staged.files.clear();
    for (const Item& it : items)
        staged.files.push_back(it.destination);

    if (auto why = CheckLinuxExecutable(stage + "/" + executableName))
        return fail(*why);

    // One destination per line. A path cannot break a line, because CheckPackagePath refuses
    // control characters.
    std::string manifest;
    for (const std::string& f : staged.files)
        manifest += f + "\n";
    // Written after the staged files were flushed and the executable was checked.
    if (!WriteWholeFile(staged.root + "/manifest", manifest))
        return fail("The transaction folder cannot be made.");
    return true;
}

// Gives one note for each transaction it handled, including those it could not undo. A folder
// whose lock is held or cannot be opened is passed over without a note.
std::vector<std::string> RecoverPortableUpdates(const std::string& folder)
{
    std::vector<std::string> notes;
    const std::string updates = folder + "/Updates";
    DIR* dir = ::opendir(updates.c_str());
    if (!dir)
        return notes;
    // The names are collected first, so that nothing is deleted from the folder while readdir is
    // walking it.
    std::vector<std::string> roots;
    while (dirent* d = ::readdir(dir))
        if (IsTransactionName(d->d_name))
            roots.push_back(updates + "/" + d->d_name);
    ::closedir(dir);

    for (const std::string& root : roots) {
        struct stat st;
        if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // A script at work holds this lock for its whole life.
        const int lock = ::open((root + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0)
            continue;
        // Does not wait: a held lock means that the transaction is still in use. Once taken, the
        // lock is kept until the folder has been dealt with.
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            continue;
        }
        const std::vector<std::string> manifest = ReadLines(root + "/manifest");
        const std::vector<std::string> journal = ReadLines(root + "/journal");
        const std::string exe = manifest.empty() ? std::string() : manifest.back();
        // The manifest's last line is the executable, which goes in last, so its "installed" line
        // in the journal is taken to mean that the whole swap went through. Without a manifest the
        // transaction counts as incomplete.
        const bool complete = !exe.empty() && std::find(journal.begin(), journal.end(), "installed " + exe) != journal.end();
        bool undone = true;
        if (!complete) {
            // Undone from the last step to the first, so that new files are gone before the
            // folders made for them. A folder that still holds something stays, and that does not
            // count as a failure.
            for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
                const std::size_t space = it->find(' ');
                // Passes over a line without a space, such as one cut off in the middle of its
                // first word.
                if (space == std::string::npos)
                    continue;
                const std::string kind = it->substr(0, space), rel = it->substr(space + 1);
                // Journal paths must meet the same rules as archive names, so that no line can
                // reach outside the program folder. A bad one is skipped, but the transaction is
                // then kept.
                if (CheckPackagePath(rel)) {
                    undone = false;
                    continue;
                }
                const std::string target = folder + "/" + rel, backup = root + "/backup/" + rel;
                struct stat b, t;
                if (kind == "backup") {
                    // No backup means nothing to put back, for example when an earlier recovery
                    // already renamed it into place.
                    if (::lstat(backup.c_str(), &b) != 0)
                        continue;
                    // Same inode and device: the backup is a second name of the file still in
                    // place, so there is nothing to restore. RemoveTree later drops the extra
                    // name.
                    if (::lstat(target.c_str(), &t) == 0 && t.st_ino == b.st_ino && t.st_dev == b.st_dev)
                        continue;
                    // The rename replaces a new file at the target in one step, so the name never
                    // goes missing in between.
                    if (std::rename(backup.c_str(), target.c_str()) != 0)
                        undone = false;
                } else if (kind == "new") {
                    // A missing file is fine: the step was noted but the file is not there.
                    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
                        undone = false;
                } else if (kind == "mkdir") {
                    ::rmdir(target.c_str());
                }
            }
        }
        // An empty journal means that no step of the swap was recorded.
        const char* what = complete ? "completed update cleaned up" : journal.empty() ? "unused update removed" : "interrupted update rolled back";
        // The folder may hold the only copies of the old files, so it is deleted only when no undo
        // step failed. For a completed update this discards the backups.
        if (undone && RemoveTree(root))
            notes.push_back(std::string(what) + ": " + root);
        else
            notes.push_back("interrupted update could not be rolled back; backups kept at " + root);
        ::close(lock);
    }
    return notes;
}

} // namespace AppUpdate
