/*
 * Loads portald's key=value settings file into the PortaldSettings fields, creating it from the
 * current field values when it is absent. Load reads the file through plat::ReadSmallFile with a
 * 65536-byte cap and refuses it when its mode has any group or other bit. It then parses line by
 * line and stops at the first malformed line or bad value; unknown keys only print a warning. The
 * text, lines and values, which may hold passwords, are overwritten with explicit_bzero before
 * they are dropped. PortaldCurrentSettings hands out the one instance for the process.
 */
#include "steward/portald/portald_settings.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Strips spaces, tabs and carriage returns at both ends. An all-blank string gives the empty
// string, because find_first_not_of then returns npos.
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Accepts only a whole base-10 number within [lo, hi]. Trailing text such as "12x", an overflow
// reported through errno, or a value out of range fails and leaves *out unchanged; for example
// "65536" with hi 65535 fails.
bool ParseInt(const std::string& text, int lo, int hi, int* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // errno is cleared first so that an ERANGE left by an earlier call is not taken for this
    // call's overflow.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Writes every key with the given values, so a following Load reads back exactly these settings.
// O_EXCL fails the create if the file has appeared meanwhile, and O_NOFOLLOW refuses a symbolic
// link at the path. The error text names kPath, not the host path.
bool WriteDefaults(const std::string& path, const PortaldSettings& s, std::string* error)
{
    std::error_code ec;
    // A failure to create the parent directories is not checked here; it surfaces as the open's
    // failure.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = std::string("cannot create ") + PortaldSettings::kPath + ": " + std::strerror(errno);
        return false;
    }
    // The mode is set again because open's mode is reduced by the umask; this leaves the file
    // exactly 0600, which Load accepts.
    fchmod(fd, 0600);
    std::string text =
        "port=" + std::to_string(s.port) + "\nbind=" + s.bind + "\nadmin_user=" + s.adminUser +
        "\nadmin_password=" + s.adminPassword + "\nreader_user=" + s.readerUser +
        "\nreader_password=" + s.readerPassword + "\nthreads=" + std::to_string(s.threads) +
        "\nreply_wait_ms=" + std::to_string(s.replyWaitMs) + "\nfallback_address=" + s.fallbackAddress +
        "\nmax_bitfile_bytes=" + std::to_string(s.maxBitfileBytes) + "\ndiscovery_address=" + s.discoveryAddress +
        "\ndiscovery_port=" + std::to_string(s.discoveryPort) + "\nremote_port=" + std::to_string(s.remotePort) +
        "\ndiscovery_wait_ms=" + std::to_string(s.discoveryWaitMs) + "\n";
    // A short write counts as a failure. The text holding the passwords is wiped before the close
    // either way.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    explicit_bzero(text.data(), text.size());
    // close runs even after a failed write, so the descriptor is always closed; ok needs both the
    // write and the close to succeed.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        *error = std::string("cannot write ") + PortaldSettings::kPath;
    return ok;
}

}  // namespace

// Only ENOENT leads to writing the defaults and reading again. Any other read failure is reported,
// with ENODEV worded as a path that is not a plain file.
bool PortaldSettings::Load(std::string* error)
{
    std::string path = plat::HostPath(kPath);
    std::string text;
    mode_t mode = 0;
    bool read = plat::ReadSmallFile(path, &text, 65536, &mode);
    if (!read && errno == ENOENT) {
        if (!WriteDefaults(path, *this, error))
            return false;
        read = plat::ReadSmallFile(path, &text, 65536, &mode);
    }
    if (!read) {
        *error = errno == ENODEV ? std::string(kPath) + " is not a plain file"
                                 : std::string("cannot open ") + kPath + ": " + std::strerror(errno);
        return false;
    }
    // Any permission bit in mask 077 refuses the file; for example, mode 0644 fails and 0600
    // passes. The text is wiped first because it may hold passwords.
    if (mode & 077) {
        explicit_bzero(text.data(), text.size());
        *error = std::string(kPath) + " may be read by group or others; it must be mode 0600";
        return false;
    }

    bool ok = true;
    size_t pos = 0;
    int lineNo = 0;
    // Parsing stops at the first error, so values from earlier lines stay applied and later lines
    // are never read. A last line without a newline ends at the end of the text.
    while (ok && pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = Trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        ++lineNo;
        // Blank lines and '#' comment lines are skipped but still counted, so the line numbers in
        // errors match the file.
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first '=' splits the line, so a value may itself contain '='.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            *error = std::string(kPath) + " line " + std::to_string(lineNo) + ": no key=value";
            ok = false;
            break;
        }
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        explicit_bzero(line.data(), line.size());
        if (key == "port") {
            ok = ParseInt(value, 0, 65535, &port);
        } else if (key == "threads") {
            ok = ParseInt(value, 1, 1024, &threads);
        } else if (key == "reply_wait_ms") {
            ok = ParseInt(value, 1, 60000, &replyWaitMs);
        } else if (key == "max_bitfile_bytes") {
            int bytes = 0;
            // The cap is 1 << 30, which is 1073741824, because ParseInt yields an int; the field
            // itself is long long.
            ok = ParseInt(value, 0, 1 << 30, &bytes);
            maxBitfileBytes = bytes;
        } else if (key == "bind") {
            in_addr addr{};
            // An empty bind is allowed; a value that is not empty must parse as dotted IPv4. The
            // value is stored even when it is bad, but Load then returns false.
            ok = value.empty() || inet_pton(AF_INET, value.c_str(), &addr) == 1;
            bind = value;
        } else if (key == "fallback_address") {
            in_addr addr{};
            // Unlike bind, an empty value fails here, because inet_pton rejects it.
            ok = inet_pton(AF_INET, value.c_str(), &addr) == 1;
            fallbackAddress = value;
        } else if (key == "discovery_address") {
            in_addr addr{};
            ok = inet_pton(AF_INET, value.c_str(), &addr) == 1;
            discoveryAddress = value;
        } else if (key == "discovery_port") {
            ok = ParseInt(value, 1, 65535, &discoveryPort);
        } else if (key == "remote_port") {
            ok = ParseInt(value, 1, 65535, &remotePort);
        } else if (key == "discovery_wait_ms") {
            ok = ParseInt(value, 0, 10000, &discoveryWaitMs);
        } else if (key == "admin_user") {
            adminUser = value;
        } else if (key == "admin_password") {
            adminPassword = value;
        } else if (key == "reader_user") {
            readerUser = value;
        } else if (key == "reader_password") {
            readerPassword = value;
        } else {
            // Unknown keys are reported by name only and do not fail the load.
            std::fprintf(stderr, "portald: %s line %d: unknown setting \"%s\" ignored\n", kPath, lineNo, key.c_str());
        }
        // The message names the key but never the value, so a password cannot reach the error
        // text.
        if (!ok)
            *error = std::string(kPath) + " line " + std::to_string(lineNo) + ": bad value for " + key;
        explicit_bzero(value.data(), value.size());
    }
    explicit_bzero(text.data(), text.size());
    return ok;
}

// The password bytes are overwritten before the strings are cleared, because clear() does not
// overwrite the characters.
void PortaldSettings::Wipe()
{
    explicit_bzero(adminPassword.data(), adminPassword.size());
    explicit_bzero(readerPassword.data(), readerPassword.size());
    adminPassword.clear();
    readerPassword.clear();
}

// A function-local static, built with the member defaults on the first call; C++ makes that first
// initialization thread-safe.
PortaldSettings& PortaldCurrentSettings()
{
    static PortaldSettings settings;
    return settings;
}
