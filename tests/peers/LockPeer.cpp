// Another program that holds a history file as a database tool would: it
// opens the file (with the key unless it is empty), takes an exclusive lock
// (KIND "exclusive", the default: nobody else reads) or a write lock (KIND
// "immediate": others read, nobody else writes), says "held" on stderr, and
// lets go, saying "released": at once with HOLD "0", on SIGTERM with HOLD
// "signal". Killed, it lets go without a word. Nothing is written. It waits
// WAIT_MS for the lock (10 s unless given), then says "cannot lock".
// Whoever starts it decides when it lets go: it keeps no time of its own.
//   lock_peer FILE KEY HOLD [WAIT_MS [KIND]]

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: lock_peer FILE KEY 0|signal [WAIT_MS [exclusive|immediate]]\n");
        return 2;
    }
    const bool untilSignal = std::strcmp(argv[3], "signal") == 0;
    // Blocked from the start: a SIGTERM sent as soon as "held" is read is
    // waited for, not lost.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    if (argv[2][0] != '\0' && sqlite3_key(db, argv[2], int(std::strlen(argv[2]))) != SQLITE_OK) {
        std::fprintf(stderr, "cannot key: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    // The program under test may be reading at this moment.
    sqlite3_busy_timeout(db, argc > 4 ? std::atoi(argv[4]) : 10000);
    const bool immediate = argc > 5 && std::strcmp(argv[5], "immediate") == 0;
    const char* begin = immediate ? "BEGIN IMMEDIATE; SELECT count(*) FROM sqlite_master;"
                                  : "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master;";
    if (sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot lock: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::fprintf(stderr, "held\n");
    std::fflush(stderr);
    if (untilSignal) {
        int got = 0;
        sigwait(&term, &got);
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::fprintf(stderr, "released\n");
    return 0;
}
