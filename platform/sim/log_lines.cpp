#include "platform/log_lines.h"

#include "platform/clock.h"
#include "platform/files.h"

#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <streambuf>
#include <string>

namespace plat {

namespace {

// One stamped stream: the descriptor it writes to, and whether the next byte begins a line.
struct StampedStream {
    int fd;
    bool atLineStart = true;
};

// "2026-12-15 09:13:06.123 ": the wall clock of the seam, local time, to the millisecond. Its
// length.
size_t Stamp(char (&text)[48])
{
    struct timeval tv {};
    GetTimeOfDay(&tv);
    const time_t seconds = tv.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return n + size_t(std::snprintf(text + n, sizeof text - n, ".%03d ", int(tv.tv_usec / 1000)));
}

// The stream's write: the bytes with the stamp before each line they begin, gathered in a buffer
// on the stack and written in one write(2) when they fit (4 KiB), so that lines of different
// threads do not mix. It takes no memory from the heap and throws nothing: it is called inside
// the C library, and also writes the line that says memory ran out.
ssize_t WriteStamped(void* cookie, const char* data, size_t size) noexcept
{
    auto* stream = static_cast<StampedStream*>(cookie);
    char stamp[48];
    size_t stampSize = 0;
    char out[4096];
    size_t used = 0;
    auto put = [&](const char* bytes, size_t n) {
        while (n > 0) {
            if (used == sizeof out) {
                if (!WriteAll(stream->fd, out, used))
                    return false;
                used = 0;
            }
            const size_t take = std::min(n, sizeof out - used);
            std::memcpy(out + used, bytes, take);
            used += take;
            bytes += take;
            n -= take;
        }
        return true;
    };
    for (size_t at = 0; at < size;) {
        if (stream->atLineStart) {
            if (stampSize == 0)
                stampSize = Stamp(stamp);
            if (!put(stamp, stampSize))
                return -1;
        }
        const void* newline = std::memchr(data + at, '\n', size - at);
        const size_t end = newline ? size_t(static_cast<const char*>(newline) - data) + 1 : size;
        if (!put(data + at, end - at))
            return -1;
        stream->atLineStart = newline != nullptr;
        at = end;
    }
    return WriteAll(stream->fd, out, used) ? ssize_t(size) : -1;
}

// std::cout, std::cerr and std::clog write through the C stream they stand for.
class CStreamBuf : public std::streambuf {
public:
    explicit CStreamBuf(FILE* stream) : _stream(stream) {}

protected:
    int overflow(int c) override { return c == EOF ? 0 : std::fputc(c, _stream); }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        return std::streamsize(std::fwrite(s, 1, size_t(n), _stream));
    }
    int sync() override { return std::fflush(_stream) == 0 ? 0 : -1; }

private:
    FILE* _stream;
};

FILE* OpenStamped(StampedStream* stream, int mode)
{
    FILE* file = fopencookie(stream, "w", cookie_io_functions_t{nullptr, &WriteStamped, nullptr, nullptr});
    if (file != nullptr)
        std::setvbuf(file, nullptr, mode, BUFSIZ);
    return file;
}

}  // namespace

void StampOutputLines()
{
    static StampedStream out{STDOUT_FILENO};
    static StampedStream err{STDERR_FILENO};
    FILE* stampedOut = OpenStamped(&out, _IOLBF);
    FILE* stampedErr = OpenStamped(&err, _IONBF);
    if (stampedOut == nullptr || stampedErr == nullptr) {
        std::fprintf(stderr, "cannot stamp the output lines with the time: %s\n", std::strerror(errno));
        if (stampedOut != nullptr)
            std::fclose(stampedOut);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    stdout = stampedOut;
    stderr = stampedErr;
    // Never destroyed: the C++ streams flush through them while the program exits.
    auto* coutBuf = new CStreamBuf(stampedOut);
    auto* cerrBuf = new CStreamBuf(stampedErr);
    std::cout.rdbuf(coutBuf);
    std::cerr.rdbuf(cerrBuf);
    std::clog.rdbuf(cerrBuf);
}

}  // namespace plat
