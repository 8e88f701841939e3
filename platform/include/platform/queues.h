// The System V message queues of a unit. Each queue's key is ftok (project ID 0) of a key file
// under the root prefix, so a program, a test or an outside client finds it from the path alone.
//
// ftok keeps only 16 bits of the key file's inode, so two roots alive on one machine can name the
// same key. A root therefore claims its key at every open, as `kx9sim create` does (ClaimQueue):
// the queue is created exclusively, or the one under the key is used when the root's record lists
// it; a key whose queue is not in the record is another root's (made while this root's queue was
// gone: after a host reboot, which keeps the key files but not the queues, or an ipcrm), and the
// key file gets a new inode until a free key is found. Every queue a root creates is written into
// the root's record (/var/run/kx9_queues) with the host's boot, and a root uses and removes only
// the queues its record lists for this boot (and removes them only while its key files name them).
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace plat {

// The key of the key file at the unit path. A missing key file is made by a claim (see OpenQueue).
// -1 with errno set on failure; the key IPC_PRIVATE (0) is a failure too (EINVAL).
key_t QueueKey(const std::string& unitPath);

// How an open waits for the root's queue lock (see OpenQueue).
enum class QueueLockWait {
    kBounded,  // up to 10 s: a program's start, `kx9sim create`, a request that may wait
    kTry,      // not at all: a loop that must go on (frontd's frame loop) tries again later
};

// Opens the root's queue of the key file: claims the key as ClaimQueue does (the key file is made
// when missing), so the queue is this root's own, created (with `mode`) when missing. Opens and
// claims of one root take turns under a lock file beside the record, so the processes of a root
// that start together agree on the key file. With kBounded a lock not had within 10 s fails the
// open with a line on standard error (errno ETIMEDOUT); with kTry a lock that another process
// holds fails it at once, without a line (errno EBUSY): the caller says so and tries again later.
// -1 with errno set on failure.
int OpenQueue(const std::string& unitPath, int mode, QueueLockWait wait = QueueLockWait::kBounded);

// Claims the key of the key file for this root: afterwards a queue of this root exists under the
// key. A key taken by a queue that is not in this root's record gives the key file a new inode
// (its contents kept) until a free key is found. False with *error set (a lock not had within
// 10 s included).
bool ClaimQueue(const std::string& unitPath, int mode, std::string* error);

// Removes the queues of the record of the root at rootDir (a host directory) that are the root's
// own: made in this boot, still there under the key recorded, that key the one a key file of the
// root (kUnitQueueKeyFiles) gives now, and the record no other folder's. A copy of a unit has its
// record too: one made with `cp -a` has key files of its own (new inodes), which give other keys,
// and one made with `cp -al` shares the record file itself (a hard link), and with it the queues
// of the unit it was copied from. Such queues are left alone, and so are those of other roots;
// each queue of the record that is left alone adds one line to *leftAlone (when given), saying
// which and why. Returns how many were removed.
int RemoveRecordedQueues(const std::string& rootDir, std::vector<std::string>* leftAlone = nullptr);

// The key files of the unit's three queues (ConfigMgrQ, WebUIQ, CaptioningQ), claimed by
// `kx9sim create`.
constexpr const char* kUnitQueueKeyFiles[] = {"/usr/local/bin/frontd.elf", "/usr/local/bin/tetherd.elf",
                                              "/usr/local/bin/glossd.elf"};

// The unit path of the record.
constexpr const char* kQueueRecordPath = "/var/run/kx9_queues";

}  // namespace plat
