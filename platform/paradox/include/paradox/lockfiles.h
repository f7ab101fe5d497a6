// Lock files of the original database engine, and how our writers treat them.
//
// What is publicly known about the engine's protocol:
//   - PDOXUSRS.NET lives in the shared "network control directory" (NetFileDir). Every session
//     of the engine registers in it; it may sit in any folder, often permanently, and its
//     presence alone says nothing about which tables are open.
//   - PDOXUSRS.LCK is created in every folder whose tables a session has open; it records the
//     sessions and their table and record locks, and the engine arbitrates them with byte-range
//     locks on these files. PARADOX.LCK is created beside it (exclusive use of a private
//     directory, and the locks of older engines). Older engines also wrote <TABLE>.LCK next to a
//     locked table. The engine removes these files when the last session leaves the folder; a
//     crash can leave them behind.
//   - The record layout of these files is not publicly documented, and the byte-range locks of
//     a Windows client on a shared folder are not visible to us on Linux.
//
// Our policy (conservative: we never guess whether another program is done):
//   - We never create, change or delete any of these files: writing them wrongly could break
//     the engine's own locking for its users.
//   - A write to a table is refused with Error(Locked), before anything changes, while
//     PDOXUSRS.LCK or PARADOX.LCK lies in the table's folder, or <TABLE>.LCK beside the table:
//     the course application may have the table open and would not see our change in its
//     buffers, or could overwrite it. The message names the file, so a user who knows the
//     application is closed can remove a stale file.
//   - PDOXUSRS.NET alone in the folder does not refuse a write (it is the engine's network
//     registry, not a sign of open tables) but is reported by inspectLockFiles().
//   - Reading is always allowed: a reader sees whole records because our writers and readers
//     take the OS lock on the table family (see table.h), and the engine writes whole blocks.
//   - Among our own processes the OS-level lock on the table family (fcntl, taken by the
//     table writer) serialises writes; the engine's lock files play no part in that.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace paradox {

struct LockFileReport {
    std::vector<std::filesystem::path>
        blocking;  // files that make a write wait (PDOXUSRS.LCK, PARADOX.LCK, <TABLE>.LCK)
    std::vector<std::filesystem::path> other;  // files seen that do not block (PDOXUSRS.NET)
};

// Looks for the engine's lock files next to the table `dbFile` (names matched without case).
LockFileReport inspectLockFiles(const std::filesystem::path& dbFile);

// Throws Error(Locked) naming the first blocking file when a write to `dbFile` must not happen.
void checkNoForeignLocks(const std::filesystem::path& dbFile);

}  // namespace paradox
