// Another program that holds a history file as a database tool would: it
// opens the file (with the key unless it is empty), takes an exclusive lock,
// says "held" on stderr, and lets go after SECONDS (a fraction is kept),
// saying "released", or when it is ended. Nothing is written. It waits
// WAIT_MS for the lock (10 s unless given), then says "cannot lock".
//   lock_peer FILE KEY SECONDS [WAIT_MS]

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: lock_peer FILE KEY SECONDS [WAIT_MS]\n");
        return 2;
    }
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
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "cannot lock: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::fprintf(stderr, "held\n");
    std::fflush(stderr);
    const double seconds = std::strtod(argv[3], nullptr);
    timespec left{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::fprintf(stderr, "released\n");
    return 0;
}
