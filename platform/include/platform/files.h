// Small files of the unit (settings, pid files, the SNMP agent's configuration, state text) are
// written and read the same way everywhere: written whole beside the file and renamed into place,
// so a reader sees the old text or the new one, never half of it, and a link planted at the
// temporary name is never written through.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <functional>
#include <string>

namespace plat {

// Makes the unit directory unitPath ("/root/.snmp") and its missing parents under the root prefix,
// each new one with mode. False with errno set.
bool MakeUnitDirs(const std::string& unitPath, mode_t mode);

// Replaces the file at hostPath with text through a unique temporary file beside it (O_EXCL,
// O_NOFOLLOW, given mode) and a rename. False with errno set; the old file is then unchanged.
bool ReplaceFile(const std::string& hostPath, const std::string& text, mode_t mode);
// The same for size bytes at data, written in pieces of at most piece bytes; progress (when given)
// is called with 0 once the temporary file exists and with the bytes written after each piece.
bool ReplaceFile(const std::string& hostPath, const void* data, size_t size, mode_t mode, size_t piece,
                 const std::function<void(size_t written)>& progress);

// Writes all size bytes to fd, again after a write cut short or interrupted. It takes no memory
// from the heap and throws nothing (the log lines' stream calls it). False on a failed write.
bool WriteAll(int fd, const void* data, size_t size);

// Reads fd to its end into *text, keeping at most maxBytes (the rest is read and dropped).
bool ReadAll(int fd, std::string* text, size_t maxBytes);

// Reads a whole small file (a setting, a pid file, a record, state text, a file of /proc) into
// *text, keeping at most maxBytes. Only a regular file is read: it is opened without following a
// symbolic link and without blocking, so a link, a FIFO or a device planted there is refused at
// once. *mode (when given) gets the file's mode bits. False with errno set (ENOENT when it is
// missing, ELOOP for a link, ENODEV for anything but a regular file).
bool ReadSmallFile(const std::string& hostPath, std::string* text, size_t maxBytes, mode_t* mode = nullptr);

}  // namespace plat
