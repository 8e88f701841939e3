#include "standin.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace plat::standin {

namespace {

std::string SettingsDir() { return plat::UnitDir() + "/programs"; }

// A setting's file name: the role's base name and the key, each reduced to [A-Za-z0-9._-].
std::string SettingPath(const std::string& role, const std::string& key)
{
    // Any character outside [A-Za-z0-9._-], '/' included, becomes '_', so a role or key never
    // names a path outside the settings folder; e.g. role "fpgaloadd.elf" with key "status" gives
    // programs/fpgaloadd.elf@status.
    auto clean = [](const std::string& s) {
        std::string out;
        for (char c : s)
            out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
        return out;
    };
    return SettingsDir() + "/" + clean(role) + "@" + clean(key);
}

// One argv word as the log shows it: bare when it is plain, else in double quotes with C escapes.
std::string Quote(const std::string& word)
{
    // An empty word is never plain, so it shows as "" instead of vanishing from the line; a space,
    // quote, backslash or any byte outside 0x21..0x7E also forces quoting.
    bool plain = !word.empty();
    for (unsigned char c : word)
        plain = plain && c > 0x20 && c < 0x7F && c != '"' && c != '\\';
    if (plain)
        return word;
    std::string out = "\"";
    for (unsigned char c : word) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            // Control and non-ASCII bytes become \x with two lowercase hex digits, e.g. a newline
            // becomes \x0a, while a space inside the quotes stays as it is.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    return out + "\"";
}

// A regular file only: a FIFO or a link planted there is not read.
std::string FileText(const std::string& path, size_t max)
{
    std::string out;
    // Any failed read, a missing file included, yields "" and never a partial text.
    if (!plat::ReadSmallFile(path, &out, max))
        out.clear();
    return out;
}

// One write under the log's lock, so records of parallel runs never interleave.
bool AppendToLog(const std::string& text)
{
    // O_APPEND puts each write at the current end even across processes; O_NOFOLLOW refuses a link
    // at the log's path and O_NONBLOCK keeps a FIFO there from stalling the open.
    const int fd = open(LogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The lock is held until the close below, after the whole record is written.
    flock(fd, LOCK_EX);
    const bool ok = WriteAll(fd, text.data(), text.size());
    close(fd);
    return ok;
}

}  // namespace

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const Role* FindRole(const std::string& argv0)
{
    const std::string name = BaseName(argv0);
    // The first role in table order whose base name matches wins; the directory part of argv0
    // plays no part.
    for (const Role& r : Roles()) {
        if (BaseName(r.unitPath) == name)
            return &r;
    }
    return nullptr;
}

std::string LogPath() { return plat::UnitDir() + "/programs.log"; }

bool LogRun(const Call& call)
{
    std::string record;
    for (size_t i = 0; i < call.argv.size(); ++i)
        record += (i ? " " : "") + Quote(call.argv[i]);
    record += '\n';
    size_t start = 0;
    // Each input line gets its own "  < " line, and a final newline adds no empty one: "a\nb\n"
    // logs two lines, and empty input logs only the argv line.
    while (start < call.input.size()) {
        size_t end = call.input.find('\n', start);
        if (end == std::string::npos)
            end = call.input.size();
        std::string line;
        for (size_t i = start; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(call.input[i]);
            // Everything but printable ASCII and tab shows as '?', so input cannot break the
            // one-record-per-line layout.
            line += (c >= 0x20 && c < 0x7F) || c == '\t' ? char(c) : '?';
        }
        record += "  < " + line + "\n";
        start = end + 1;
    }
    return AppendToLog(record);
}

bool LogNote(const std::string& line) { return AppendToLog(line + "\n"); }

void DetachOutput()
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    close(null);
}

std::string ReadLog() { return FileText(LogPath(), size_t(64) << 20); }

std::string Setting(const std::string& role, const std::string& key)
{
    // The value is capped at 4096 bytes, and the trailing newline SetSetting appends (or a
    // carriage return) is stripped.
    std::string v = FileText(SettingPath(role, key), 4096);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

bool SetSetting(const std::string& role, const std::string& key, const std::string& value)
{
    std::error_code ec;
    std::filesystem::create_directories(SettingsDir(), ec);
    return plat::ReplaceFile(SettingPath(role, key), value + "\n", 0644);  // readers see the old or the new value
}

bool ClearSetting(const std::string& role, const std::string& key)
{
    // A setting that was already absent counts as cleared.
    return unlink(SettingPath(role, key).c_str()) == 0 || errno == ENOENT;
}

bool InstallAll(const std::string& binary, std::string* error)
{
    std::error_code ec;
    for (const Role& r : Roles()) {
        const std::filesystem::path target = plat::HostPath(r.unitPath);
        std::filesystem::create_directories(target.parent_path(), ec);
        // create_symlink does not replace an existing path, so the old entry goes first; the check
        // below sees the outcome of create_symlink.
        std::filesystem::remove(target, ec);
        std::filesystem::create_symlink(binary, target, ec);
        if (ec) {
            *error = "cannot install " + target.string() + ": " + ec.message();
            return false;
        }
    }
    // Settings and log are reset only once every role link is in place, so a failed install leaves
    // them as they were.
    std::filesystem::remove_all(SettingsDir(), ec);
    const int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + LogPath() + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

int Main(int argc, char** argv)
{
    Call call;
    for (int i = 0; i < argc; ++i)
        call.argv.emplace_back(argv[i]);
    const Role* role = call.argv.empty() ? nullptr : FindRole(call.argv[0]);
    if (role && role->readsInput) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Input past kMaxInput is dropped but still read to its end: with 65530 bytes held, a
            // 4096-byte read adds only 6 and later reads add 0.
            call.input.append(buf, std::min(size_t(n), kMaxInput - std::min(kMaxInput, call.input.size())));
        }
    }
    // The unit is checked after the input is read but before anything is logged, so a run without
    // a unit leaves no record.
    if (!plat::UnitExists()) {
        std::fprintf(stderr, "kx9standin: no unit under '%s'\n", plat::RootPrefix().c_str());
        return 127;
    }
    if (!LogRun(call))
        std::fprintf(stderr, "kx9standin: cannot write %s: %s\n", LogPath().c_str(), std::strerror(errno));
    // An unknown name is still logged, then ends with status 127.
    if (!role) {
        std::fprintf(stderr, "kx9standin: no role for '%s'\n", call.argv.empty() ? "" : call.argv[0].c_str());
        return 127;
    }
    return role->run(call);
}

}  // namespace plat::standin
