/*
 * Reads a multipart/form-data body byte by byte from the request. Parse finds the boundary and
 * checks the opening boundary line. For each part it reads the header lines for the field and file
 * names, then streams the part's bytes to the destination hooks. Those hooks are OpenDestination,
 * WriteToDestination and CloseDestination, which the base class implements as a byte counter for
 * the open part.
 */
#include "platform/httpd/httpd_multipart.h"

#include <strings.h>
#include <cstring>

HttpdMultipartCgiParser::HttpdMultipartCgiParser(HttpdRequest& request) : _request(request) {}

HttpdMultipartCgiParser::~HttpdMultipartCgiParser() = default;

bool HttpdMultipartCgiParser::OpenDestination(const std::string&, const std::string&)
{
    // Each part's count starts at zero.
    _partSize = 0;
    return true;
}

bool HttpdMultipartCgiParser::CloseDestination() { return true; }

bool HttpdMultipartCgiParser::WriteToDestination(const void*, size_t size)
{
    _partSize += size;
    return true;
}

bool HttpdMultipartCgiParser::FindBoundary()
{
    _boundary.clear();
    const char* type = _request.Header("Content-type");
    if (!type)
        return false;
    // The boundary parameter is looked for, case-insensitively, only after the first ';'. From
    // multipart/form-data; boundary="ab c" the quoted form gives "ab c"; an unquoted value stops
    // at ';', space or tab.
    const char* semi = std::strchr(type, ';');
    if (!semi)
        return false;
    const char* b = strcasestr(semi, "boundary=");
    if (!b)
        return false;
    b += 9;
    std::string value;
    if (*b == '"') {
        ++b;
        while (*b && *b != '"')
            value.push_back(*b++);
    } else {
        while (*b && *b != ';' && *b != ' ' && *b != '\t')
            value.push_back(*b++);
    }
    // An empty value or one over 200 characters means no boundary.
    if (value.empty() || value.size() > 200)
        return false;
    _boundary = value;
    return true;
}

namespace {

// The value of a parameter (name="value") in a Content-Disposition line.
std::string DispositionParam(const std::string& line, const char* name)
{
    std::string key = std::string(name) + "=\"";
    size_t at = 0;
    // A match counts only at the start or after a space or ';', so a search for name skips the
    // inside of filename=. In form-data; filename="a"; name="f" the first hit follows an 'e', and
    // the search goes on to find "f".
    while ((at = line.find(key, at)) != std::string::npos) {
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == ';')
            break;
        at += key.size();
    }
    if (at == std::string::npos)
        return {};
    size_t start = at + key.size();
    size_t end = line.find('"', start);
    return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

}  // namespace

int HttpdMultipartCgiParser::Parse()
{
    if (!FindBoundary())
        return HTTPD_ERR_FORMAT;
    // The line break before a boundary belongs to the delimiter, not to the part's data.
    const std::string delimiter = "\r\n--" + _boundary;
    std::string line;
    // The first line is the opening boundary.
    int r = _request.ReadLine(&line, kMaxHeaderLine, kPartTimeoutMs);
    if (r != HTTPD_OK)
        return r;
    if (line.rfind("--" + _boundary, 0) != 0)
        return HTTPD_ERR_FORMAT;
    // When the opening boundary is directly followed by "--", the form has no parts.
    if (line.compare(2 + _boundary.size(), 2, "--") == 0)
        return HTTPD_OK;  // a form without parts
    for (;;) {
        std::string field, fileName;
        for (;;) {
            r = _request.ReadLine(&line, kMaxHeaderLine, kPartTimeoutMs);
            if (r != HTTPD_OK)
                return r;
            if (line == "\r\n" || line == "\n")
                break;
            if (strncasecmp(line.c_str(), "Content-Disposition:", 20) == 0) {
                field = DispositionParam(line, "name");
                fileName = DispositionParam(line, "filename");
            }
        }
        if (!OpenDestination(field, fileName))
            return HTTPD_ERR_FORMAT;
        // The part's bytes run up to the delimiter; a window of its length is held back.
        std::string window;
        // Bytes leave the window only once they can no longer be the start of a delimiter.
        for (;;) {
            unsigned char c;
            r = _request.ReadByte(&c, kPartTimeoutMs);
            if (r != HTTPD_OK)
                return r;
            window.push_back(static_cast<char>(c));
            if (window.size() >= delimiter.size() &&
                window.compare(window.size() - delimiter.size(), delimiter.size(), delimiter) == 0) {
                window.resize(window.size() - delimiter.size());
                if (!window.empty() && !WriteToDestination(window.data(), window.size()))
                    return HTTPD_ERR_FORMAT;
                break;
            }
            // Once the window holds 4096 bytes more than the delimiter, all but the last
            // delimiter-length bytes go out. With boundary "xyz" the delimiter is 7 bytes, so at
            // 4103 bytes 4096 are written and 7 kept.
            if (window.size() >= 4096 + delimiter.size()) {
                size_t flush = window.size() - delimiter.size();
                if (!WriteToDestination(window.data(), flush))
                    return HTTPD_ERR_FORMAT;
                window.erase(0, flush);
            }
        }
        if (!CloseDestination())
            return HTTPD_ERR_FORMAT;
        // After the delimiter comes either "--" and a line end, closing the form, or a bare line
        // end before the next part.
        r = _request.ReadLine(&line, kMaxHeaderLine, kPartTimeoutMs);
        if (r != HTTPD_OK)
            return r;
        if (line.rfind("--", 0) == 0)
            return HTTPD_OK;  // the closing boundary
        if (line != "\r\n" && line != "\n")
            return HTTPD_ERR_FORMAT;
    }
}
