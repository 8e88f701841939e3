// The files of the simulated unit under UnitDir(): how every model opens its state files, how a
// fresh unit's files are made, and the unit lock.
//
// A state file is opened without following a symbolic link and without blocking, and it must be a
// regular file of the size its model expects; a FIFO, a device or a short file planted there is
// refused at once. New files are made as unique temporary files in UnitDir() (O_EXCL|O_NOFOLLOW, so
// a link planted at any name is never written through), their space is reserved before they are
// filled (no SIGBUS on a full filesystem), and only then renamed into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::sim {

// Opens an existing state file: read-write or read-only, O_NOFOLLOW, never blocking. Refuses (-1,
// errno ENODEV) anything but a regular file of exactly `size` bytes (any size when size is 0).
int OpenStateFile(const std::string& path, bool writable, size_t size);

// Maps a whole state file of `size` bytes shared, read-write. Null with errno on failure.
void* MapStateFile(const std::string& path, size_t size);

// Opens a lock file of the unit (creating it when missing), with the same checks; -1 with errno.
int OpenLockFile(const std::string& path);

// Makes the files of a fresh unit. Each Add() makes one file as a unique temporary file in
// UnitDir() with its space reserved, zero-filled, then passed to `fill` through a shared mapping;
// Commit() renames every file into place in the order they were added. Files not committed are
// removed when the builder goes, so a failed create leaves the old unit (or nothing) behind.
class CUnitBuilder {
public:
    using Fill = std::function<void(uint8_t* bytes)>;

    CUnitBuilder() = default;
    ~CUnitBuilder();
    CUnitBuilder(const CUnitBuilder&) = delete;
    CUnitBuilder& operator=(const CUnitBuilder&) = delete;

    // `name` is the file's name in UnitDir(). False with a message ("no space ..." when the
    // filesystem cannot hold it).
    bool Add(const std::string& name, size_t size, const Fill& fill, std::string* error);
    // The same for a file at `path` (its temporary file beside it).
    bool AddPath(const std::string& path, size_t size, const Fill& fill, std::string* error);
    // A file whose every byte is `erased` (an erased flash chip reads 0xFF), written in large
    // pieces rather than page by page through a mapping.
    bool AddErased(const std::string& name, size_t size, uint8_t erased, std::string* error);
    bool Commit(std::string* error);

private:
    bool Make(const std::string& path, size_t size, uint8_t erased, const Fill& fill, std::string* error);

    struct File {
        std::string temp;
        std::string path;
    };
    std::vector<File> _files;
};

// Removes the temporary files that a builder killed before it finished left in `dir`: only
// regular files of this user named as a builder names them, whose creator is gone. Returns how
// many were removed.
int RemoveStaleTemporaryFiles(const std::string& dir);

// One model's files made on their own, outside `kx9sim create`: the unit folder is made when
// missing, `add` puts the model's files into a builder, and they are committed together. False with
// *error set (error may be null).
bool CreateModelFiles(const std::function<bool(CUnitBuilder&, std::string*)>& add, std::string* error);

// One state file made on its own: a builder with that one file, committed. False with *error set.
bool CreateStateFile(const std::string& path, size_t size, const std::function<void(void*)>& init, std::string* error);

// The unit lock (UnitDir()/unit.lock): held by the control tool across `create` and around every
// change it makes to the unit's state, so two invocations never interleave their read-modify-writes.
// The wait for it is bounded.
class CUnitLock {
public:
    explicit CUnitLock(unsigned timeoutMs = 10000);
    ~CUnitLock();
    CUnitLock(const CUnitLock&) = delete;
    CUnitLock& operator=(const CUnitLock&) = delete;

    bool Ok() const { return _fd >= 0; }
    const std::string& Error() const { return _error; }

private:
    int _fd = -1;
    std::string _error;
};

}  // namespace plat::sim
