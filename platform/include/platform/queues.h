// The System V message queues of a unit. Each queue's key is ftok (project ID 0) of a key file
// under the root prefix, so a program, a test or an outside client finds it from the path alone.
//
// ftok keeps only 16 bits of the key file's inode, so two roots alive on one machine can name the
// same key. A unit therefore claims its keys when it is made (ClaimQueue): each queue is created
// exclusively, and when its key is already taken by a queue of another root, the key file gets a
// new inode and the claim tries again. Every queue a root creates is written into the root's
// record (/var/run/kx9_queues), and a root removes only the queues of its record.
#pragma once

#include <sys/types.h>
#include <string>

namespace plat {

// The key of the key file at the unit path. A missing key file is made by a claim (see OpenQueue).
// -1 with errno set on failure; the key IPC_PRIVATE (0) is a failure too (EINVAL).
key_t QueueKey(const std::string& unitPath);

// Opens the queue of the key file, creating it (with `mode`) when missing, as a program does at
// start. A queue this call creates goes into the root's record. When the key file is missing (a
// root that never ran `kx9sim create`), it is made and claimed as ClaimQueue does. Opens and
// claims of one root take turns (a lock file beside the record), so the processes of a root that
// start together agree on the key file. -1 with errno set on failure.
int OpenQueue(const std::string& unitPath, int mode);

// Claims the key of the key file for this root: afterwards a queue of this root exists under the
// key. A key taken by a queue that is not in this root's record gives the key file a new inode
// (its contents kept) until a free key is found. False with *error set.
bool ClaimQueue(const std::string& unitPath, int mode, std::string* error);

// Removes the queues of the record of the root at rootDir (a host directory) that still exist
// under the key recorded; queues of other roots are left alone. Returns how many were removed.
int RemoveRecordedQueues(const std::string& rootDir);

// The key files of the unit's three queues (ConfigMgrQ, WebUIQ, CaptioningQ), claimed by
// `kx9sim create`.
constexpr const char* kUnitQueueKeyFiles[] = {"/usr/local/bin/frontd.elf", "/usr/local/bin/tetherd.elf",
                                              "/usr/local/bin/glossd.elf"};

// The unit path of the record.
constexpr const char* kQueueRecordPath = "/var/run/kx9_queues";

}  // namespace plat
