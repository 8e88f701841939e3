#include "platform/queues.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace plat {

namespace {

// A claim gives up after this many tries (keys taken by other roots, queues gone between two looks).
constexpr int kClaimAttempts = 256;

std::string Errno(int err) { return std::strerror(err); }

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The host's boot, as the kernel names it. Queues do not outlive a boot, and after a reboot the
// kernel hands out the same identifiers again: a record line of another boot names no queue of the
// root, whatever queue its key and identifier name now.
const std::string& BootId()
{
    static const std::string boot = [] {
        std::string text;
        if (!ReadSmallFile("/proc/sys/kernel/random/boot_id", &text, 64))
            text.clear();
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text.empty() || text.find(' ') != std::string::npos ? std::string("unknown") : text;
    }();
    return boot;
}

// The queues of the root at rootDir created in this boot: its record holds one "KEY ID BOOT" line
// per queue the root created (a line without the boot is of an older boot).
std::vector<std::pair<key_t, int>> ReadRecord(const std::string& rootDir)
{
    std::vector<std::pair<key_t, int>> entries;
    std::string text;
    if (!ReadSmallFile(rootDir + kQueueRecordPath, &text, 1u << 20))
        return entries;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        long long key = 0;
        int id = 0;
        char boot[64] = {};
        if (std::sscanf(text.substr(pos, end - pos).c_str(), "%lld %d %63s", &key, &id, boot) == 3 && BootId() == boot)
            entries.emplace_back(key_t(key), id);
        pos = end + 1;
    }
    return entries;
}

bool Recorded(key_t key, int id)
{
    for (const auto& [k, i] : ReadRecord(RootPrefix()))
        if (k == key && i == id)
            return true;
    return false;
}

// Appends one line in one write, so records of processes that create at the same time never mix.
void Record(key_t key, int id)
{
    const std::string unitDir = Parent(kQueueRecordPath);
    MakeUnitDirs(unitDir, 0755);
    const int fd = open(HostPath(kQueueRecordPath).c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string line = std::to_string(key) + " " + std::to_string(id) + " " + BootId() + "\n";
    if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
        std::fprintf(stderr, "cannot record queue %d in %s\n", id, HostPath(kQueueRecordPath).c_str());
    close(fd);
}

// Gives the key file at hostPath a new inode with the same contents and mode. The old inode stays
// linked under `*spare` (a name made here) until the claim ends, so the search never gets it back.
bool NewInode(const std::string& hostPath, std::string* spare, std::string* error)
{
    const std::string stem = Parent(hostPath) + "/." + Name(hostPath) + "." + std::to_string(ProcessId()) + ".XXXXXX";
    std::string fresh = stem;
    const int out = mkostemp(fresh.data(), O_CLOEXEC | O_NOFOLLOW);
    if (out < 0) {
        *error = "cannot create a key file beside " + hostPath + ": " + Errno(errno);
        return false;
    }
    bool ok = true;
    const int in = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (in >= 0 && fstat(in, &st) == 0 && S_ISREG(st.st_mode)) {
        fchmod(out, st.st_mode & 07777);
        std::string text;
        ok = ReadAll(in, &text, size_t(st.st_size) + 1);
        for (size_t done = 0; ok && done < text.size();) {
            const ssize_t n = write(out, text.data() + done, text.size() - done);
            ok = n > 0 || (n < 0 && errno == EINTR);
            done += n > 0 ? size_t(n) : 0;
        }
    } else {
        fchmod(out, 0644);
    }
    if (in >= 0)
        close(in);
    if (close(out) != 0)
        ok = false;
    *spare = stem;
    const int held = ok ? mkostemp(spare->data(), O_CLOEXEC | O_NOFOLLOW) : -1;
    if (held >= 0)
        close(held);
    if (held < 0 || rename(hostPath.c_str(), spare->c_str()) != 0 || rename(fresh.c_str(), hostPath.c_str()) != 0) {
        *error = "cannot give " + hostPath + " a new inode: " + Errno(errno);
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The root's queue lock: held around every open and claim, so that the processes of one root that
// start together agree on the key file's inode. Its holder is another process of the root, so the
// wait for it is bounded (kLockWaitMs), or left out where the caller must go on (QueueLockWait::kTry);
// a lock that is not had fails the open or claim, and says why.
constexpr uint64_t kLockWaitMs = 10000;

class QueueLock {
public:
    explicit QueueLock(QueueLockWait mode = QueueLockWait::kBounded)
    {
        const std::string path = HostPath(kQueueRecordPath) + ".lock";
        MakeUnitDirs(Parent(kQueueRecordPath), 0755);
        _fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (_fd < 0) {
            _err = errno;
            _error = "cannot open the queue lock " + path + ": " + Errno(_err);
            return;
        }
        std::optional<CPeerWait> wait;
        while (flock(_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                _err = errno;
                _error = "cannot take the queue lock " + path + ": " + Errno(_err);
                return;
            }
            if (mode == QueueLockWait::kTry) {
                _err = EBUSY;
                _error = "the queue lock " + path + " is held by another process of the unit";
                return;
            }
            if (!wait)
                wait.emplace(kLockWaitMs * 1000000u);
            if (wait->Expired()) {
                _err = ETIMEDOUT;
                _error = "the queue lock " + path + " was not free within " + std::to_string(kLockWaitMs / 1000) +
                         " s (another process of the unit holds it)";
                return;
            }
            wait->Pause(2000000);
        }
        _held = true;
    }
    ~QueueLock()
    {
        if (_fd >= 0)
            close(_fd);
    }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

    // False when the lock is not held: error() says why and errno is set to match.
    bool Held() const
    {
        if (!_held)
            errno = _err;
        return _held;
    }
    const std::string& error() const { return _error; }

private:
    int _fd = -1;
    bool _held = false;
    int _err = 0;
    std::string _error;
};

// The key of the key file, made (empty) when missing.
key_t KeyOf(const std::string& unitPath)
{
    const std::string path = HostPath(unitPath);
    if (access(path.c_str(), F_OK) != 0) {
        MakeUnitDirs(Parent(unitPath), 0755);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
    const key_t key = ftok(path.c_str(), 0);
    if (key == IPC_PRIVATE) {
        // A key of 0 would make every msgget create a fresh private queue, so the programs would
        // never meet; treat it as a failure.
        errno = EINVAL;
        return -1;
    }
    return key;
}

// The claim, with the queue lock held: the queue's identifier, or -1 with *error and errno set.
int ClaimLocked(const std::string& unitPath, int mode, std::string* error)
{
    const std::string hostPath = HostPath(unitPath);
    std::vector<std::string> spares;
    int id = -1;
    int err = EAGAIN;  // no free key found
    for (int attempt = 0; attempt < kClaimAttempts && error->empty(); ++attempt) {
        const key_t key = KeyOf(unitPath);
        if (key == -1 && errno != EINVAL) {
            err = errno;
            *error = "cannot make the key file " + hostPath + ": " + Errno(err);
            break;
        }
        if (key != -1) {
            const int made = msgget(key, IPC_CREAT | IPC_EXCL | mode);
            if (made >= 0) {
                Record(key, made);
                id = made;
                break;
            }
            if (errno != EEXIST) {
                err = errno;
                *error = "cannot create the queue of " + hostPath + ": " + Errno(err);
                break;
            }
            const int existing = msgget(key, 0);
            if (existing >= 0 && Recorded(key, existing)) {
                id = existing;  // this root's own queue, from an earlier create or start
                break;
            }
            if (existing < 0 && errno == ENOENT)
                continue;  // removed since: the key may be free now
        }
        // The key is another root's (or 0): try another inode.
        std::string spare;
        if (!NewInode(hostPath, &spare, error)) {
            err = errno;
            break;
        }
        spares.push_back(spare);
    }
    for (const std::string& s : spares)
        unlink(s.c_str());
    if (id < 0 && error->empty())
        *error = "no free queue key for " + hostPath + " after " + std::to_string(kClaimAttempts) + " attempts";
    if (id < 0)
        errno = err;
    return id;
}

}  // namespace

int OpenQueue(const std::string& unitPath, int mode, QueueLockWait wait)
{
    const QueueLock lock(wait);
    if (!lock.Held()) {
        // A busy lock that was only tried is the caller's to report: it tries again, and would
        // otherwise print a line at every try.
        const int err = errno;
        if (err != EBUSY || wait != QueueLockWait::kTry)
            std::fprintf(stderr, "%s; the queue of %s is not opened\n", lock.error().c_str(), unitPath.c_str());
        errno = err;
        return -1;
    }
    // Claimed at every open, as at create: a queue under the key that is not in this root's record
    // (another root's, made on the same key while this root's queue was gone after a reboot or an
    // ipcrm) is never used; the key file gets a new inode instead. The caller reports a failed
    // claim in its own words; errno tells why.
    std::string error;
    return ClaimLocked(unitPath, mode, &error);
}

key_t QueueKey(const std::string& unitPath)
{
    // A missing key file is made by the claim, which leaves the root's queue behind it.
    if (access(HostPath(unitPath).c_str(), F_OK) != 0)
        OpenQueue(unitPath, 0660);
    return KeyOf(unitPath);
}

bool ClaimQueue(const std::string& unitPath, int mode, std::string* error)
{
    const QueueLock lock;
    if (!lock.Held()) {
        *error = lock.error();
        return false;
    }
    return ClaimLocked(unitPath, mode, error) >= 0;
}

int RemoveRecordedQueues(const std::string& rootDir, std::vector<std::string>* leftAlone)
{
    // The keys the root's key files give now (ftok of the files as they are: nothing is made).
    std::vector<key_t> keys;
    for (const char* keyFile : kUnitQueueKeyFiles) {
        const key_t key = ftok((rootDir + keyFile).c_str(), 0);
        if (key != -1 && key != IPC_PRIVATE)
            keys.push_back(key);
    }
    struct stat record {};
    const nlink_t links = stat((rootDir + kQueueRecordPath).c_str(), &record) == 0 ? record.st_nlink : 1;
    int removed = 0;
    for (const auto& [key, id] : ReadRecord(rootDir)) {
        struct msqid_ds ds {};
        if (msgctl(id, IPC_STAT, &ds) != 0 || ds.msg_perm.__key != key)
            continue;  // gone, or the identifier now names another root's queue
        std::string why;
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            why =
                "none of this unit's key files gives its key now (a copy's record names the queues of the unit it "
                "was copied from)";
        else if (links > 1)
            why = "the queue record " + std::string(kQueueRecordPath) + " has " + std::to_string(links) +
                  " links: another folder (a copy made with hard links) names this queue too";
        if (!why.empty()) {
            if (leftAlone) {
                char head[64];
                std::snprintf(head, sizeof head, "queue %d (key 0x%08x)", id, unsigned(key));
                leftAlone->push_back(std::string(head) + " left alone: " + why);
            }
            continue;
        }
        if (msgctl(id, IPC_RMID, nullptr) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace plat
