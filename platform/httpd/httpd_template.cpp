/*
 * Compiles template text with "<%=name%>", "<%if name%>", "<%else%>" and "<%endif%>" tags into
 * byte code, and runs that code against a request. Running writes the literal text and asks a
 * chain of symbol tables to write values or answer conditions. Each command is an op byte, a
 * little-endian 16-bit payload length and the payload; only the 0x00 end mark has no length. The
 * compiler and the runner share this framing and the kMaxNesting bound, and the runner checks
 * every length against the code it is given. HttpdFSTemplateShell answers "include_file path" by
 * writing a file, or by running it as a nested template.
 */
#include "platform/httpd/httpd_template.h"

#include "platform/httpd/httpd_fs.h"

#include <cstring>

namespace {

constexpr int kMaxNesting = 16;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Tables are asked in Next() order; the first that does not answer kHttpdSymbolNotMine has written
// the value, and a name no table claims writes nothing.
int EvaluateChain(HttpdSymbolTable* table, const std::string& name, HttpdRequest& request)
{
    for (HttpdSymbolTable* t = table; t; t = t->Next())
        if (t->Evaluate(name.c_str(), request) != kHttpdSymbolNotMine)
            return kHttpdSymbolOk;
    return kHttpdSymbolNotMine;
}

// The first table that claims the name gives the value; a name no table claims counts as false.
bool ConditionChain(HttpdSymbolTable* table, const std::string& name, HttpdRequest& request)
{
    for (HttpdSymbolTable* t = table; t; t = t->Next()) {
        bool value = false;
        if (t->Condition(name.c_str(), request, &value) != kHttpdSymbolNotMine)
            return value;
    }
    return false;
}

// Runs commands from *pos until a 0x00 (consumed) or the end of the code.
int RunSequence(const uint8_t* code, size_t size, size_t* pos, HttpdSymbolTable* symbols, HttpdRequest& request,
                bool emit, int depth)
{
    // depth counts nested conditions; beyond 16 the code is refused instead of recursing further.
    if (depth > kMaxNesting)
        return HTTPD_ERR_FORMAT;
    // p is the caller's position, so on return the caller knows where this sequence stopped.
    size_t& p = *pos;
    while (p < size) {
        uint8_t op = code[p++];
        if (op == 0x00)
            return HTTPD_OK;
        // The checks subtract from size rather than adding to p, so a bad length cannot overflow
        // the position.
        if (size - p < 2)
            return HTTPD_ERR_FORMAT;
        size_t len = Get16(code + p);
        p += 2;
        if (len > size - p)
            return HTTPD_ERR_FORMAT;
        size_t end = p + len;
        switch (op) {
            case 0x01:
                if (emit)
                    request.Write(code + p, len);
                p = end;
                break;
            case 0x02: {
                // Symbol payload: a name-length byte, then the name, which must fill the payload
                // exactly; "ab" is 02 03 00 02 'a' 'b'.
                if (len < 1 || code[p] != len - 1)
                    return HTTPD_ERR_FORMAT;
                std::string name(reinterpret_cast<const char*>(code + p + 1), code[p]);
                if (emit)
                    EvaluateChain(symbols, name, request);
                p = end;
                break;
            }
            case 0x05: {
                // Condition payload: a name-length byte, the name, the 16-bit length of the true
                // branch, the true branch, then the false branch up to end. Each branch ends with
                // its own 0x00.
                if (len < 1 || code[p] > len - 1)
                    return HTTPD_ERR_FORMAT;
                std::string name(reinterpret_cast<const char*>(code + p + 1), code[p]);
                size_t q = p + 1 + code[p];
                if (end - q < 2)
                    return HTTPD_ERR_FORMAT;
                size_t trueLen = Get16(code + q);
                q += 2;
                if (trueLen > end - q)
                    return HTTPD_ERR_FORMAT;
                // Inside an untaken branch emit is off, so no table is asked about conditions
                // there.
                bool value = emit && ConditionChain(symbols, name, request);
                // Both branches are walked, so their framing is checked whichever is taken.
                size_t branch = q;
                // The true branch is bounded at q + trueLen and must end exactly there; the false
                // branch runs on from that point to end.
                int r = RunSequence(code, q + trueLen, &branch, symbols, request, emit && value, depth + 1);
                if (r != HTTPD_OK || branch != q + trueLen)
                    return HTTPD_ERR_FORMAT;
                r = RunSequence(code, end, &branch, symbols, request, emit && !value, depth + 1);
                if (r != HTTPD_OK || branch != end)
                    return HTTPD_ERR_FORMAT;
                p = end;
                break;
            }
            // Any other op stops the run with a format error.
            default: return HTTPD_ERR_FORMAT;
        }
    }
    // Running off the end without a 0x00 is accepted, so the outermost sequence needs no end mark.
    return HTTPD_OK;
}

// Writes x little-endian into the two bytes at position at, which must already exist.
void Put16(std::vector<uint8_t>* v, size_t at, size_t x)
{
    (*v)[at] = static_cast<uint8_t>(x);
    (*v)[at + 1] = static_cast<uint8_t>(x >> 8);
}

struct Compiler {
    const std::string& src;
    size_t pos = 0;
    std::string* error;

    // A payload holds at most 0xFFFF bytes, so long text becomes several 0x01 commands: 70000
    // bytes become 65535 and 4465. Empty text emits nothing.
    bool Literal(std::vector<uint8_t>* out, std::string_view text)
    {
        while (!text.empty()) {
            size_t n = text.size() > 0xFFFF ? 0xFFFF : text.size();
            out->push_back(0x01);
            out->push_back(static_cast<uint8_t>(n));
            out->push_back(static_cast<uint8_t>(n >> 8));
            out->insert(out->end(), text.begin(), text.begin() + static_cast<long>(n));
            text.remove_prefix(n);
        }
        return true;
    }

    // Compiles until the end of the source or a tag in stops (its name is returned in *stop).
    bool Sequence(std::vector<uint8_t>* out, std::string* stop, int depth)
    {
        if (depth > kMaxNesting) {
            *error = "conditions nested too deep";
            return false;
        }
        for (;;) {
            // Text before each "<%" becomes a literal. With no tag left, the rest of the source
            // does, and the sequence ends with an empty stop.
            size_t open = src.find("<%", pos);
            Literal(out, std::string_view(src).substr(pos, open == std::string::npos ? std::string::npos : open - pos));
            if (open == std::string::npos) {
                pos = src.size();
                stop->clear();
                return true;
            }
            size_t close = src.find("%>", open + 2);
            if (close == std::string::npos) {
                *error = "unclosed <% at byte " + std::to_string(open);
                return false;
            }
            std::string tag = src.substr(open + 2, close - open - 2);
            pos = close + 2;
            auto trim = [](std::string s) {
                size_t a = s.find_first_not_of(" \t\r\n");
                size_t b = s.find_last_not_of(" \t\r\n");
                return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
            };
            // '=' must follow "<%" directly. The trimmed name is limited to 255 bytes because its
            // length is stored in one byte; the payload is that byte plus the name.
            if (!tag.empty() && tag[0] == '=') {
                std::string name = trim(tag.substr(1));
                if (name.empty() || name.size() > 255) {
                    *error = "bad symbol name";
                    return false;
                }
                out->push_back(0x02);
                out->push_back(static_cast<uint8_t>(name.size() + 1));
                out->push_back(static_cast<uint8_t>((name.size() + 1) >> 8));
                out->push_back(static_cast<uint8_t>(name.size()));
                out->insert(out->end(), name.begin(), name.end());
                continue;
            }
            tag = trim(tag);
            // These end the current sequence; the caller decides whether they belong there.
            if (tag == "else" || tag == "endif") {
                *stop = tag;
                return true;
            }
            // Any other tag must start with "if" and a blank.
            if (tag.rfind("if ", 0) != 0) {
                *error = "unknown tag <%" + tag + "%>";
                return false;
            }
            std::string name = trim(tag.substr(3));
            if (name.empty() || name.size() > 255) {
                *error = "bad condition name";
                return false;
            }
            std::vector<uint8_t> yes, no;
            std::string end;
            // The true branch runs to else or endif; after else, the false branch must end at
            // endif.
            if (!Sequence(&yes, &end, depth + 1))
                return false;
            if (end == "else") {
                if (!Sequence(&no, &end, depth + 1))
                    return false;
                if (end != "endif") {
                    *error = "<%else%> without <%endif%>";
                    return false;
                }
            } else if (end != "endif") {
                *error = "<%if " + name + "%> without <%endif%>";
                return false;
            }
            yes.push_back(0x00);
            no.push_back(0x00);
            // rest is the payload length. For name "x", a true branch with literal "ab" (5 bytes +
            // 0x00 = 6) and an empty false branch (1): 1 + 1 + 2 + 6 + 1 = 11.
            size_t rest = 1 + name.size() + 2 + yes.size() + no.size();
            if (rest > 0xFFFF || yes.size() > 0xFFFF) {
                *error = "condition too long";
                return false;
            }
            size_t at = out->size();
            out->push_back(0x05);
            // The two length bytes after the op are reserved, then filled in place by Put16.
            out->resize(at + 3);
            Put16(out, at + 1, rest);
            out->push_back(static_cast<uint8_t>(name.size()));
            out->insert(out->end(), name.begin(), name.end());
            size_t y = out->size();
            out->resize(y + 2);
            Put16(out, y, yes.size());
            out->insert(out->end(), yes.begin(), yes.end());
            out->insert(out->end(), no.begin(), no.end());
        }
    }
};

}  // namespace

int HttpdRunTemplate(const uint8_t* code, size_t size, HttpdSymbolTable* symbols, HttpdRequest& request)
{
    size_t pos = 0;
    // Starts at byte 0 with output on; the result is HTTPD_OK or HTTPD_ERR_FORMAT.
    int r = RunSequence(code, size, &pos, symbols, request, true, 0);
    return r;
}

bool HttpdCompileTemplate(const std::string& source, std::vector<uint8_t>* code, std::string* error)
{
    Compiler c{source, 0, error};
    std::string stop;
    code->clear();
    if (!c.Sequence(code, &stop, 0))
        return false;
    // A top-level stop at else or endif means that tag had no matching if.
    if (!stop.empty()) {
        *error = "<%" + stop + "%> without <%if%>";
        return false;
    }
    code->push_back(0x00);
    return true;
}

int HttpdFSTemplateShell::Evaluate(const char* name, HttpdRequest& request)
{
    static constexpr char kInclude[] = "include_file ";
    // Only names starting with "include_file " are claimed, and only with a file system set; the
    // rest of the name is the path.
    if (std::strncmp(name, kInclude, sizeof kInclude - 1) != 0 || !_fs)
        return kHttpdSymbolNotMine;
    const HttpdFile* f = _fs->Find(name + sizeof kInclude - 1);
    // A missing file or a directory is still claimed, so later tables are not asked, but nothing
    // is written.
    if (!f || f->directory)
        return kHttpdSymbolOk;
    if (f->mime == kHttpdTemplateMime) {
        // _depth bounds nested template includes, so a template that includes itself stops after
        // 16 levels.
        if (_depth >= kMaxNesting)
            return kHttpdSymbolOk;
        ++_depth;
        // The nested template runs with this shell as the first table, followed by its Next()
        // chain.
        HttpdRunTemplate(f->data, f->size, this, request);
        --_depth;
    } else {
        request.Write(f->data, f->size);
    }
    return kHttpdSymbolOk;
}

// The shell answers no conditions; they pass to the next tables in the chain.
int HttpdFSTemplateShell::Condition(const char*, HttpdRequest&, bool*) { return kHttpdSymbolNotMine; }
