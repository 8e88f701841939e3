/*
 * Builds a unit's files so that they appear complete or not at all, and serialises work on the
 * unit. CUnitBuilder writes each file as a temporary ".NAME.PID.XXXXXX" beside its target. It
 * reserves the space, fills the file with an erased byte or through a shared mapping, and Commit
 * renames each file into place. RemoveStaleTemporaryFiles deletes temporaries whose creating
 * process has ended. The open helpers refuse anything but a regular file of the expected size.
 * CUnitLock holds an exclusive flock on unit.lock until it is destroyed.
 */
#include "platform/sim/unit_files.h"

#include "platform/paths.h"
#include "platform/program_pid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace plat::sim {

namespace {

// Checks an open descriptor: a regular file of `size` bytes (any when 0), then back to blocking I/O.
int CheckRegular(int fd, size_t size)
{
    struct stat st;
    // The function takes ownership of fd: on every failure it closes it and returns -1 with errno
    // set.
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode) || (size != 0 && size_t(st.st_size) != size)) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
    // The open used O_NONBLOCK so that a FIFO at the path could not hang it; once the file is
    // known to be regular, blocking I/O is restored.
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

std::string Errno(int err) { return std::strerror(err); }

// ".NAME." in DIR: the start of the name of a temporary file of NAME, followed by the creator's
// pid and six random characters.
std::string TemporaryPrefix(const std::string& dir, const std::string& name) { return dir + "/." + name + "."; }

// Fills the file with the byte, 1 MiB a write.
bool WriteErased(int fd, size_t size, uint8_t erased)
{
    // The buffer is capped at the file size, so a 100-byte file needs no 1 MiB buffer. A 3 MiB +
    // 100 file takes three full writes and then one of 100 bytes; a short write simply continues
    // from done.
    const size_t piece = std::min<size_t>(size, 1u << 20);
    std::vector<uint8_t> bytes(piece, erased);
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, bytes.data(), std::min(piece, size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it fails as EIO.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace

int OpenStateFile(const std::string& path, bool writable, size_t size)
{
    const int fd = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    return CheckRegular(fd, size);
}

void* MapStateFile(const std::string& path, size_t size)
{
    const int fd = OpenStateFile(path, true, size);
    if (fd < 0)
        return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int err = errno;
    close(fd);
    if (p == MAP_FAILED) {
        errno = err;
        return nullptr;
    }
    return p;
}

int OpenLockFile(const std::string& path)
{
    // O_CREAT makes the lock file when it is missing, and a size of 0 accepts any length.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660);
    if (fd < 0)
        return -1;
    return CheckRegular(fd, 0);
}

// ---- building a fresh unit ----

CUnitBuilder::~CUnitBuilder()
{
    // Entries remain only when Commit was not called or stopped part-way; their temporaries are
    // removed, so no half-built file is left behind.
    for (const File& f : _files)
        unlink(f.temp.c_str());
}

bool CUnitBuilder::Add(const std::string& name, size_t size, const Fill& fill, std::string* error)
{
    return AddPath(UnitDir() + "/" + name, size, fill, error);
}

bool CUnitBuilder::AddPath(const std::string& path, size_t size, const Fill& fill, std::string* error)
{
    return Make(path, size, 0, fill, error);
}

bool CUnitBuilder::AddErased(const std::string& name, size_t size, uint8_t erased, std::string* error)
{
    return Make(UnitDir() + "/" + name, size, erased, nullptr, error);
}

bool CUnitBuilder::Make(const std::string& path, size_t size, uint8_t erased, const Fill& fill, std::string* error)
{
    const size_t slash = path.rfind('/');
    // A path without a slash gives npos + 1 == 0. For example, "a.bin" yields the directory "."
    // and the name "a.bin".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // The creator's pid in the name lets a later create tell the files of a create that was
    // killed from those of one still at work.
    std::string temp = TemporaryPrefix(dir, name) + std::to_string(getpid()) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *error = "cannot create a file in " + dir + ": " + Errno(errno);
        return false;
    }
    // The entry is recorded before any later step can fail, so the destructor removes a partial
    // temporary.
    _files.push_back({temp, path});
    // The same mode as a file created with 0660 under the process's umask.
    const mode_t mask = umask(0);
    // The umask can only be read by setting it, so it is restored at once. mkostemp created the
    // file 0600.
    umask(mask);
    fchmod(fd, 0660 & ~mask);
    // Reserve the space first: a sparse file filled through a mapping dies with SIGBUS when the
    // filesystem runs out. The reserved space reads as zero without being written.
    if (size > 0) {
        const int err = posix_fallocate(fd, 0, off_t(size));
        if (err != 0) {
            close(fd);
            *error = err == ENOSPC ? "no space in " + dir + " for " + name + " (" + std::to_string(size) + " bytes)"
                                   : "cannot reserve " + std::to_string(size) + " bytes for " + name + " in " + dir +
                                         ": " + Errno(err);
            return false;
        }
    }
    // An erased byte of 0 needs no writes, because the reserved space already reads as zero.
    if (size > 0 && erased != 0 && !WriteErased(fd, size, erased)) {
        const int err = errno;
        close(fd);
        *error = "cannot write " + temp + ": " + Errno(err);
        return false;
    }
    // The fill runs after the erase, so it sees erased bytes. With a size of 0 the fill is never
    // called.
    if (size > 0 && fill) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            const int err = errno;
            close(fd);
            *error = "cannot map " + temp + ": " + Errno(err);
            return false;
        }
        // The pages stay in the page cache, where every process that maps the file sees them;
        // their space is reserved, so writing them back cannot fail for want of it.
        fill(static_cast<uint8_t*>(p));
        munmap(p, size);
    }
    // close can report a delayed write error, so its failure fails the file.
    if (close(fd) != 0) {
        *error = "cannot write " + temp + ": " + Errno(errno);
        return false;
    }
    return true;
}

bool CUnitBuilder::Commit(std::string* error)
{
    for (File& f : _files) {
        // Files are installed in the order they were added. If one fails, the earlier files stay
        // installed and the later temporaries are left for the destructor to unlink.
        if (rename(f.temp.c_str(), f.path.c_str()) != 0) {
            *error = "cannot install " + f.path + ": " + Errno(errno);
            return false;
        }
        f.temp.clear();
    }
    _files.clear();
    return true;
}

int RemoveStaleTemporaryFiles(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (const struct dirent* e = readdir(d)) {
        // ".NAME.PID.XXXXXX"
        const std::string name = e->d_name;
        const size_t last = name.rfind('.');
        // The last dot must be followed by exactly six characters. In ".state.bin.1234.a1B2c3",
        // last is the dot before "a1B2c3", and the dot before "1234" becomes before.
        if (name.size() < 2 || name[0] != '.' || last == std::string::npos || name.size() - last != 7)
            continue;
        const size_t before = name.rfind('.', last - 1);
        // before < 2 rejects an empty NAME, and before + 1 == last rejects an empty pid.
        if (before == std::string::npos || before < 2 || before + 1 == last)
            continue;
        const std::string digits = name.substr(before + 1, last - before - 1);
        // The cap of nine digits keeps std::stol and the pid_t cast in range.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        // lstat does not follow links, so only regular files owned by this user are candidates.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            continue;
        // The pid counts as gone when no such process runs, or when the one running started more
        // than a second after the file was last written, which means the pid was reused.
        if (!ProcessGoneSince(pid_t(std::stol(digits)), st.st_mtime))
            continue;
        if (unlink(path.c_str()) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}

bool CreateModelFiles(const std::function<bool(CUnitBuilder&, std::string*)>& add, std::string* error)
{
    std::string message;
    std::string* out = error ? error : &message;
    std::error_code ec;
    // The error_code overload does not throw, and an existing directory is not an error.
    std::filesystem::create_directories(UnitDir(), ec);
    if (ec) {
        *out = "cannot create " + UnitDir() + ": " + ec.message();
        return false;
    }
    CUnitBuilder unit;
    // Commit runs only when add succeeds; otherwise the builder's destructor removes whatever add
    // created.
    return add(unit, out) && unit.Commit(out);
}

bool CreateStateFile(const std::string& path, size_t size, const std::function<void(void*)>& init, std::string* error)
{
    std::string message;
    std::string* out = error ? error : &message;
    CUnitBuilder unit;
    // The lambda adapts init's void* signature to the builder's uint8_t* fill.
    return unit.AddPath(
               path, size, [&init](uint8_t* p) { init(p); }, out) &&
           unit.Commit(out);
}

// ---- the unit lock ----

CUnitLock::CUnitLock(unsigned timeoutMs)
{
    const std::string path = UnitDir() + "/unit.lock";
    const int fd = OpenLockFile(path);
    if (fd < 0) {
        _error = "cannot open the unit lock " + path + ": " + Errno(errno);
        return;
    }
    // A steady clock keeps the deadline immune to wall-clock changes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A timeout of 0 gives a single try. The message rounds down, so 1500 ms reads "1 s".
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            _error = errno == EWOULDBLOCK
                         ? "the unit is busy: " + path + " stayed locked for " + std::to_string(timeoutMs / 1000) + " s"
                         : "cannot lock " + path + ": " + Errno(errno);
            close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The lock lasts as long as this descriptor stays open.
    _fd = fd;
}

CUnitLock::~CUnitLock()
{
    // Closing the descriptor releases the flock.
    if (_fd >= 0)
        close(_fd);
}

}  // namespace plat::sim
