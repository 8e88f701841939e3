/*
 * Handles the fixed-width time that heads some log lines. A line counts as timed when its first 24
 * characters have digits and separators in the right places. WithoutLogTimes cuts that head off,
 * and LinesWithoutLogTime keeps only untimed lines; both walk the text line by line and keep each
 * newline.
 */
#include "tests/support/log_time.h"

#include <cctype>

namespace kx9test {

namespace {

// Calls each(line) for every line of text, its newline included.
template <typename Each>
void ForEachLine(const std::string& text, Each each)
{
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line with no newline still counts: "a\nb" gives "a\n" then "b". Empty text gives
        // no call.
        end = end == std::string::npos ? text.size() : end + 1;
        each(text.substr(at, end - at));
        at = end;
    }
}

}  // namespace

bool StartsWithLogTime(const std::string& line)
{
    // "2026-12-15 09:13:06.123 ": digits everywhere but at the separators.
    const std::string form = "dddd-dd-dd dd:dd:dd.ddd ";
    if (line.size() < form.size())
        return false;
    for (size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != form[i])
            return false;
    return true;
}

std::string WithoutLogTimes(const std::string& text)
{
    std::string out;
    ForEachLine(text,
                [&](const std::string& line) { out += StartsWithLogTime(line) ? line.substr(kLogTimeLength) : line; });
    return out;
}

std::string LinesWithoutLogTime(const std::string& text)
{
    std::string out;
    ForEachLine(text, [&](const std::string& line) {
        if (!StartsWithLogTime(line))
            out += line;
    });
    return out;
}

}  // namespace kx9test
