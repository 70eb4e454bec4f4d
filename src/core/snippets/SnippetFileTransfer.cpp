#include "core/snippets/SnippetFileTransfer.h"

#include "core/files/PrivateFiles.h"
#include "db/SQLite.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

using wxSQLite3::Database;
using wxSQLite3::Exception;

namespace {

constexpr int kCodeChanged = 5;
constexpr int kCodeCantRename = 10;
constexpr int kCodeNoTempFile = 14;

class AttachedFile
{
public:
    AttachedFile(Database& db, const wxString& fileName, const wxString& password) : m_db(db)
    {
        m_db.AttachDatabase(fileName, kTransferSchema, password);
    }
    // Detaches on the error path too; the happy path calls Detach itself so
    // that its failure is reported.
    ~AttachedFile()
    {
        if (m_attached) {
            try {
                m_db.DetachDatabase(kTransferSchema);
            } catch (const Exception&) {
            }
        }
    }
    void Detach()
    {
        m_attached = false;
        m_db.DetachDatabase(kTransferSchema);
    }

private:
    Database& m_db;
    bool m_attached = true;
};

wxString MoveToConflictFile(const wxString& temp, const wxString& target, const wxString& token)
{
    // Each save has its own token; should the name still exist, count on
    // rather than replace it.
    for (int n = 1; n <= 100; ++n) {
        const wxString conflict = n == 1 ? wxString::Format("%s.%s.conflict.sdb", target, token)
                                         : wxString::Format("%s.%s-%d.conflict.sdb", target, token, n);
        int error = 0;
        if (RenameNoReplace(temp, conflict, error))
            return conflict;
        if (error != EEXIST)
            break;
    }
    return temp;
}

} // namespace

FileIdentityEntry GetFileIdentity(const wxString& path)
{
    FileIdentityEntry entry;
    struct stat st;
    if (stat(path.utf8_string().c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return entry;
        throw Exception(kCodeCantRename, SystemErrorText(errno));
    }
    entry.fileIndex = st.st_ino;
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.lastWriteTime = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    entry.volumeSerial = st.st_dev;
    entry.exists = true;
    return entry;
}

FileIdentity GetDatabaseFileIdentity(const wxString& path)
{
    FileIdentity identity;
    identity.walFile = GetFileIdentity(path + "-wal");
    if (identity.walFile.size == 0)
        identity.walFile = FileIdentityEntry();
    identity.mainFile = GetFileIdentity(path);
    return identity;
}

FileIdentity LoadDatabaseIntoMemory(Database& db, const wxString& fileName, const wxString& password)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const FileIdentity before = GetDatabaseFileIdentity(fileName);
        if (db.IsOpen())
            db.Close();
        db.Open(":memory:", wxString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        HardenConnection(db);
        if (!before.mainFile.exists) {
            // The attach would create it with the umask's mode; snippets are
            // private. A failure here shows in the attach.
            CreatePrivateFile(fileName);
        }
        {
            AttachedFile attached(db, fileName, password);
            CopyDatabaseContents(db, kTransferSchema, "main");
            attached.Detach();
        }
        const FileIdentity after = GetDatabaseFileIdentity(fileName);
        const bool createdEmpty = !before.mainFile.exists && after.mainFile.exists && after.mainFile.size == 0 &&
                                  !after.walFile.exists;
        if (after == before || createdEmpty)
            return after;
        db.Close();
    }
    throw Exception(kCodeChanged, _("The snippets database changed while it was being opened."));
}

wxString SaveDatabaseFromMemory(Database& db, const wxString& targetPath, const wxString& password,
                                FileIdentity* identity)
{
    // "<target>.XXXXXX.tmp" beside the target; the random part also names
    // a conflict file.
    wxFileName absolute(targetPath);
    absolute.MakeAbsolute();
    const wxString head = absolute.GetFullPath() + ".";
    int error = 0;
    const wxString temp = CreatePrivateTempFile(head, ".tmp", error);
    if (temp.empty())
        throw Exception(kCodeNoTempFile, SystemErrorText(error));
    const wxString token = temp.Mid(head.length(), 6);
    try {
        HardenConnection(db);
        {
            AttachedFile attached(db, temp, password);
            CopyDatabaseContents(db, "main", kTransferSchema);
            attached.Detach();
        }

        if (!identity) {
            if (!RenameReplacing(temp, targetPath, error))
                throw Exception(kCodeCantRename, SystemErrorText(error));
            return wxString();
        }

        const FileIdentityEntry written = GetFileIdentity(temp);
        bool changed = true;
        try {
            const FileIdentity now = GetDatabaseFileIdentity(targetPath);
            changed = !(now == *identity) || now.walFile.exists;
        } catch (const Exception&) {
        }
        if (changed)
            return MoveToConflictFile(temp, targetPath, token);

        if (!RenameReplacing(temp, targetPath, error)) {
            if (error == EACCES || error == EPERM || error == EBUSY || error == ETXTBSY)
                return MoveToConflictFile(temp, targetPath, token);
            throw Exception(kCodeCantRename, SystemErrorText(error));
        }
        identity->mainFile = written;
        identity->walFile = FileIdentityEntry();
        return wxString();
    } catch (...) {
        std::remove(temp.utf8_string().c_str());
        throw;
    }
}
