/*
 * Host-file helpers for the simulated unit. They create a unit's directory chain, replace a file
 * whole through a temporary file and a rename, and read or write a descriptor to its end, retrying
 * interrupted calls. ReplaceFile writes in pieces and can report progress. ReadSmallFile opens
 * without following links, refuses anything but a regular file and caps what it keeps through
 * ReadAll.
 */
#include "platform/files.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

bool MakeUnitDirs(const std::string& unitPath, mode_t mode)
{
    const std::string host = HostPath(unitPath);
    // The loop starts one character past RootPrefix(), so the host path is expected to begin with
    // that prefix, which is never created itself. Each '/' and the end of the string mark one
    // prefix to make, shortest first. EEXIST counts as success.
    for (size_t pos = RootPrefix().size() + 1; pos <= host.size(); ++pos) {
        if (pos < host.size() && host[pos] != '/')
            continue;
        if (mkdir(host.substr(0, pos).c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool ReplaceFile(const std::string& hostPath, const std::string& text, mode_t mode)
{
    return ReplaceFile(hostPath, text.data(), text.size(), mode, text.size(), {});
}

bool ReplaceFile(const std::string& hostPath, const void* data, size_t size, mode_t mode, size_t piece,
                 const std::function<void(size_t written)>& progress)
{
    std::string tmp = hostPath + ".XXXXXX";  // unique, O_EXCL: never written through a planted link
    const int fd = mkostemp(tmp.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    if (progress)
        progress(0);
    const auto* bytes = static_cast<const char*>(data);
    bool ok = fchmod(fd, mode) == 0;  // the mode as asked, whatever the process's mask
    for (size_t done = 0; ok && done < size;) {
        // A piece of zero is raised to one byte so the loop still advances. With size 10 and piece
        // 4, the writes are 4, 4 and 2 bytes and progress sees 0, 4, 8 and 10.
        const ssize_t n = write(fd, bytes + done, std::min(size - done, std::max<size_t>(piece, 1)));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? size_t(n) : 0;
        if (ok && progress)
            progress(done);
    }
    // close runs first in every case, so the descriptor is always closed. On any failure the
    // temporary is unlinked and errno is put back afterwards, falling back to EIO when none was
    // set.
    if (close(fd) != 0 || !ok || std::rename(tmp.c_str(), hostPath.c_str()) != 0) {
        const int err = errno ? errno : EIO;
        unlink(tmp.c_str());
        errno = err;
        return false;
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool ReadAll(int fd, std::string* text, size_t maxBytes)
{
    text->clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            text->append(buf, std::min(size_t(n), maxBytes - std::min(maxBytes, text->size())));
    }
    explicit_bzero(buf, sizeof buf);  // it may have held a password
    return n == 0;
}

bool ReadSmallFile(const std::string& hostPath, std::string* text, size_t maxBytes, mode_t* mode)
{
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = ENODEV;
        ok = false;
    }
    if (ok && mode != nullptr)
        *mode = st.st_mode & 07777;
    ok = ok && ReadAll(fd, text, maxBytes);
    const int err = errno;
    close(fd);
    errno = err;
    return ok;
}

}  // namespace plat
