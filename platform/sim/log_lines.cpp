#include "platform/log_lines.h"

#include "platform/clock.h"

#include <sys/time.h>
#include <unistd.h>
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

// "2026-12-15 09:13:06.123 ": the wall clock of the seam, local time, to the millisecond.
std::string Stamp()
{
    struct timeval tv {};
    GetTimeOfDay(&tv);
    const time_t seconds = tv.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[48];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d ", int(tv.tv_usec / 1000));
    return text;
}

// The stream's write: the bytes with the stamp before each line they begin, in one write(2).
ssize_t WriteStamped(void* cookie, const char* data, size_t size)
{
    auto* stream = static_cast<StampedStream*>(cookie);
    std::string out;
    std::string stamp;
    for (size_t at = 0; at < size;) {
        if (stream->atLineStart) {
            if (stamp.empty())
                stamp = Stamp();
            out += stamp;
        }
        const void* newline = std::memchr(data + at, '\n', size - at);
        const size_t end = newline ? size_t(static_cast<const char*>(newline) - data) + 1 : size;
        out.append(data + at, end - at);
        stream->atLineStart = newline != nullptr;
        at = end;
    }
    for (size_t done = 0; done < out.size();) {
        const ssize_t n = write(stream->fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += size_t(n);
    }
    return ssize_t(size);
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
