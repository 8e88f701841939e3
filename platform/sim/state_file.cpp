/*
 * Creates a fixed-size shared state file and maps an existing one. CreateStateFile builds the file
 * under the name PATH.new, sizes it with ftruncate, lets init write through a shared mapping, and
 * then renames it over PATH, so PATH is either absent or complete. MapStateFile maps an existing
 * file read-write only when its size equals the size asked for.
 */
#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::sim {

bool CreateStateFile(const std::string& path, size_t size, const std::function<void(void*)>& init,
                     std::string* error)
{
    // The message reads errno when fail is called; a null error only drops the message.
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        return false;
    };
    const std::string tmp = path + ".new";
    const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    if (fd < 0)
        return fail("cannot create " + tmp);
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return fail("cannot size " + tmp);
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return fail("cannot map " + tmp);
    if (init)
        init(p);
    munmap(p, size);
    // The rename replaces PATH in one step because the temporary file sits in the same directory.
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        return fail("cannot rename " + tmp);
    return true;
}

void* MapStateFile(const std::string& path, size_t size)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) != size) {
        ::close(fd);
        // A size mismatch is reported as ENODEV.
        errno = ENODEV;
        return nullptr;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // errno is saved before close, which could overwrite it.
    const int err = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        errno = err;
        return nullptr;
    }
    return p;
}

}  // namespace plat::sim
