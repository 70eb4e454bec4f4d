#pragma once

// A portable copy's update package, checked and unpacked while the program
// still runs: only safe relative paths, no links or special files, only the
// files a package may carry, at most 5,000 entries, bounded sizes, exactly
// one executable and that one an x86-64 ELF program. The files go to a
// private transaction folder, <folder>/Updates/portable-<32 hex>/stage, with
// a "manifest" listing them (the executable last) for the update script,
// which swaps them in after the program has closed.

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace AppUpdate {

inline constexpr std::size_t kMaxPackageEntries = 5000;
inline constexpr std::uint64_t kMaxPackageEntryBytes = 128ull << 20;
inline constexpr std::uint64_t kMaxPackageBytes = 256ull << 20;

// An error text of the checks below, or nullopt when `name` (as stored in
// the zip, '/' or '\' between parts) is a safe relative path.
std::optional<std::string> CheckPackagePath(const std::string& name);

// The executable entries are "kestrivon" or "...-portable" (letter case
// ignored) in any folder of the package.
bool IsPackageExecutableName(const std::string& name);

// Where an entry (its path below the executable's folder) goes inside the
// program folder, in the spelling the program reads; nullopt for anything
// that is not on the list of what a package may replace.
std::optional<std::string> PackageDestination(const std::string& relative);

// Nullopt when the file is an x86-64 ELF executable, else why not.
std::optional<std::string> CheckLinuxExecutable(const std::string& path);

struct StagedUpdate
{
    std::string root;               // the transaction folder
    std::vector<std::string> files; // relative destinations, executable last
    std::vector<std::string> ignored; // package entries left alone
};

// Checks the zip at `zipPath` and unpacks what it may carry into a new
// transaction folder under `folder` (the program folder, no trailing '/');
// the executable is staged as `executableName`. On any failure nothing is
// left behind and the error says why.
bool StagePortablePackage(const std::string& zipPath, const std::string& folder,
                          const std::string& executableName, StagedUpdate& staged, std::string& error);

// True when `root` is <folder>/Updates/portable-<32 lower-case hex>.
bool IsTransactionFolder(const std::string& folder, const std::string& root);
// Deletes a transaction folder (never following links); false when `root`
// is not one of `folder`'s or cannot be removed.
bool RemoveTransaction(const std::string& folder, const std::string& root);

// At start: every transaction that no update script holds is settled. One
// whose journal shows the executable installed is complete and only
// removed; any other is rolled back from its journal (the old files come
// back) and removed. A roll-back that fails keeps the folder. Returns one
// line per transaction, for the log.
std::vector<std::string> RecoverPortableUpdates(const std::string& folder);

} // namespace AppUpdate
