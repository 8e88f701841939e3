#include "platform/httpd/js_escape.h"

#include <cstdio>

void JsEscapeAppend(std::string* out, std::string_view text)
{
    out->reserve(out->size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': *out += "\\\""; continue;
            case '\\': *out += "\\\\"; continue;
            case '\n': *out += "\\n"; continue;
            case '\r': *out += "\\r"; continue;
            case '\t': *out += "\\t"; continue;
            case '\'':
            case '<':
            case '>':
            case '&': break;
            default:
                // U+2028 and U+2029 end a line in JavaScript source (E2 80 A8 / E2 80 A9).
                if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                    (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
                    *out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // Together with the loop's own step, this skips all three bytes of the
                    // separator.
                    i += 2;
                    continue;
                }
                if (c >= 0x20 && c != 0x7F) {
                    out->push_back(static_cast<char>(c));
                    continue;
                }
        }
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04X", c);
        *out += esc;
    }
}

std::string JsEscape(std::string_view text)
{
    std::string out;
    JsEscapeAppend(&out, text);
    return out;
}
