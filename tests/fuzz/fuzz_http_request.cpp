// Arbitrary bytes as the parts of a request a client controls. The first byte picks what the
// rest is: an Authorization header, an urlencoded body, a query and path, or a multipart body.
#include "platform/httpd/httpd_auth.h"
#include "platform/httpd/httpd_multipart.h"
#include "platform/httpd/httpd_request.h"
#include "platform/httpd/js_escape.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Drives the server's client-facing parsers with fuzzer bytes: one selector byte and the rest as
// text. User stands in for a password store, so the Authorization case exercises both accepted and
// refused names. The static authenticator is built once and shared across runs; each run builds
// its own request and parsers.
class User : public HttpdAuthenticator {
public:
    User() { Init(); }
    bool GetPassword(const char* user, HttpdRequest&, char* password) override
    {
        std::snprintf(password, kBufferSize, "%s", user[0] == 'a' ? "secret" : "mint");
        // Names starting with 'x' are refused; an empty name reads its terminator and gets "mint".
        return user[0] != 'x';
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static User auth;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Low two bits choose the case, e.g. a first byte of 0x07 gives case 3.
    switch (data[0] & 3) {
        case 0: {
            HttpdRequest r("GET", "/values?eParamID_SysName", {{"Authorization", text}});
            // The challenge is added only when a failed check left the request unanswered.
            if (!auth.Authenticate(r) && !r.Answered())
                auth.NotAuthorized(r);
            // Rendering the response runs the answer's header building too.
            r.Serialize();
            break;
        }
        case 1: {
            HttpdRequest r("POST", "/options", {{"Content-type", "application/x-www-form-urlencoded"}}, text);
            HttpdFields fields;
            r.ReadForm(&fields);
            for (const HttpdField& f : fields)
                JsEscape(f.value);
            break;
        }
        case 2: {
            HttpdFields fields;
            HttpdParseQuery(text, &fields);
            std::string value;
            HttpdGetQueryValue(text.c_str(), "board_type", &value);
            // The same text serves as request path, decoded clean path and redirect target.
            HttpdRequest r("GET", "/" + text);
            HttpdCleanPath(HttpdUrlDecode(text, false));
            r.Redirect(text.c_str());
            break;
        }
        case 3: {
            HttpdRequest r("POST", "/bitfile/upload", {{"Content-type", "multipart/form-data; boundary=B"}}, text);
            HttpdMultipartCgiParser parser(r);
            parser.Parse();
            break;
        }
    }
    return 0;
}
