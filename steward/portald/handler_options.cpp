/*
 * Answers the option requests of the web pages. Handle splits GETs by substrings of the raw query:
 * a range request, the front-panel text, lists of several parameters, the captions state, or else
 * one parameter named by the whole query. A POST either saves or sets one parameter and answers
 * with its list. Each parameter is fetched as a new object from the process-wide configurator,
 * which may be null, and is owned by a unique_ptr. A failed fetch answers 500. Every list goes out
 * as uncached JavaScript.
 */
#include "steward/portald/handler_options.h"

#include "params/param_descriptor.h"
#include "params/param_ids.h"
#include "platform/httpd/js_escape.h"
#include "platform/process.h"
#include "steward/portald/handler_forms.h"
#include "steward/portald/portald_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The one parameter whose value Selected reads as a bit set of options rather than as a single
// option index.
constexpr eParam_t kAlarm = 0xFE020000;

// The Safari rule: a POST from Safari closes its connection after the answer.
void SafariRule(HttpdRequest& request)
{
    // The method test is a substring match, so any method text containing "POST" counts.
    const char* agent = request.Header("User-Agent");
    if (agent && std::strstr(agent, "Safari") && std::strstr(request.Method(), "POST"))
        request.SetLastReq();
}

// Headers shared by every JavaScript answer; the Safari rule is applied before the status and
// headers are set.
void StartScriptAnswer(HttpdRequest& request)
{
    SafariRule(request);
    request.SetStatus(200);
    request.AddHeader("Cache-Control", "no-cache");
    request.AddHeader("Content-Type", "text/javascript");
}

// Used for the refusals of HandleSetOptions: they go out with status 200 and the message as the
// whole body, so the page gets text where it expects a list.
void PlainAnswer(HttpdRequest& request, const char* text)
{
    request.SetStatus(200);
    request.AddHeader("Content-Type", "text/plain");
    request.Write(text);
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// For most parameters an option is selected when its index equals the value.
bool Selected(eParam_t paramID, int value, int option)
{
    if (paramID != kAlarm)
        return option == value;
    // For the alarm parameter option 0 stands for "no bits set", and option N for bit N-1.
    // Example: value 5 (binary 101) selects options 1 and 3 but not 0 or 2.
    if (option == 0)
        return value == 0;
    // Options past 32 have no bit and are never selected, which also keeps the shift inside 32
    // bits.
    return option <= 32 && (uint32_t(value) >> (option - 1) & 1u) != 0;
}

// The failure answer when frontd does not answer a fetch: no list rather than a wrong selection.
bool FetchFailed(HttpdRequest& request)
{
    // The status goes out with no body; the caller still returns true because the request has been
    // answered.
    request.SendStatus(500, {{"Cache-Control", "no-cache"}});
    return true;
}

}  // namespace

QEV_DeviceConfigHandler::QEV_DeviceConfigHandler(const char* prefix) : HttpdHandler(prefix) {}

QEV_DeviceConfigHandler::~QEV_DeviceConfigHandler() = default;

bool QEV_DeviceConfigHandler::ParseNewValue(const std::string& text, int* value)
{
    // digits counts the characters after an optional leading '-'. Example: "-12" has size 3,
    // digits 2, and the digit check starts at index 1. Both "" and "-" give 0 and are refused.
    const size_t digits = text.size() - (text.empty() || text[0] != '-' ? 0 : 1);
    if (digits == 0 || digits > 10 || text.find_first_not_of("0123456789", text.size() - digits) != std::string::npos)
        return false;
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    // At most 10 digits fit easily in long long, so strtoll cannot overflow here. Example:
    // "4294967295" passes and becomes -1 through its 32-bit pattern, while "4294967296" and
    // "-2147483649" are refused.
    if (n < -2147483648LL || n > 4294967295LL)
        return false;
    *value = int(uint32_t(n));
    return true;
}

std::string QEV_DeviceConfigHandler::OptionItems(const KX9_WebConfigParam& param)
{
    // The options row is a null-terminated array of texts; each item's value is its index in that
    // row.
    const char* const* options = param.Options();
    if (options == nullptr)
        return "{value:\"0\", text:\"BOGUS_VALUE_FOR_NON_PARAM\", selected:\"true\"}\n";
    std::string out;
    for (int i = 0; options[i] != nullptr; ++i) {
        if (i > 0)
            out += ", ";
        out += "{value:\"" + std::to_string(i) + "\", text:\"" + JsEscape(options[i]) + "\", selected:\"" +
               (Selected(param.ID(), param.Value(), i) ? "true" : "false") + "\"}";
    }
    return out;
}

bool QEV_DeviceConfigHandler::Handle(HttpdRequest& request)
{
    // A request for another prefix is left to the next handler.
    if (!IsMe(request))
        return false;
    // May be null; every branch below checks before using it.
    KX9_Configurator* configurator = TheConfigurator();

    if (request.IsMethod("GET")) {
        const char* query = request.Query();
        if (query == nullptr) {
            request.SendStatus(404);
            return true;
        }
        // The order of these substring tests decides the route. A query containing "get_range"
        // goes to the range answer even if it also contains a later keyword.
        if (Contains(query, "get_range")) {
            std::string name;
            // A query without a paramID field passes kNoSuchParamID on to the range fetch.
            const eParam_t paramID =
                HttpdGetQueryValue(query, "paramID", &name) ? ParamIDFromName(name.c_str()) : kNoSuchParamID;
            return HandleHWOutputFormat_JSON(request, paramID);
        }
        if (Contains(query, "beergoggles"))
            return HandleDisplayText(request);
        if (Contains(query, "multiple_params") || Contains(query, "configid"))
            return HandleGetOptions_JSON(request);
        if (Contains(query, "eParamID_ClosedCaptioningPresent"))
            return HandleCaptions(request);
        // The whole query string, undecoded, is the parameter's name.
        std::unique_ptr<KX9_WebConfigParam> param(configurator ? configurator->GetConfigParam(query) : nullptr);
        // GetConfigParam returns a new object or null; the unique_ptr frees it on every path out.
        if (!param)
            return FetchFailed(request);
        return HandleOptions_JSON(request, param.get());
    }

    if (request.IsMethod("POST")) {
        HttpdFields fields;
        // A form that cannot be read ends the request here.
        if (!ReadFormFields(request, &fields))
            return true;
        // Checked before paramName, so a post that carries both only saves.
        if (HttpdFindField(fields, "save_button")) {
            if (configurator)
                configurator->SourceMemSave_AFV();
            // Only a page of this server (Redirect keeps a Referer naming the request's own host).
            request.Redirect(request.Header("Referer"));
            return true;
        }
        const std::string* paramName = HttpdFindField(fields, "paramName");
        const std::string* newValue = HttpdFindField(fields, "newValue");
        // 417 answers a post that lacks either field, and also a numeric value that does not
        // parse.
        if (paramName == nullptr || newValue == nullptr) {
            request.SendStatus(417);
            return true;
        }
        std::unique_ptr<KX9_WebConfigParam> param(configurator ? configurator->GetConfigParam(paramName->c_str())
                                                               : nullptr);
        if (!param)
            return FetchFailed(request);
        std::fprintf(stderr, "XXX setting param %s (%d) to value %s\n", paramName->c_str(), int(param->ID()),
                     newValue->c_str());
        // Types ordered below eParamType_String are numeric, the same test IsNumeric uses.
        const int kind = GetParamType(param->ID());
        if (kind < eParamType_String) {
            // "abc" or "12x" must not become a value nobody typed.
            int value = 0;
            if (!ParseNewValue(*newValue, &value)) {
                request.SendStatus(417);
                return true;
            }
            // Only the pending value is filled. The value in force changes when SetConfigParam
            // succeeds.
            param->SetNewValue(value);
        } else if (kind == eParamType_String) {
            // The text is sent by SetTextAndReadBack, which then replaces it with what frontd
            // reads back.
            param->SetStringValue(*newValue);
        } else {
            // A parameter of any other type goes on to HandleSetOptions without a new value.
            std::fprintf(stderr, "Invalid KX9_WebConfigParam datatype\n");
        }
        return HandleSetOptions(param.get(), request);
    }

    request.SendStatus(405);
    return true;
}

bool QEV_DeviceConfigHandler::HandleSetOptions(KX9_WebConfigParam* param, HttpdRequest& request)
{
    KX9_Configurator* configurator = TheConfigurator();
    // Name, then value, then the set itself: the first check that fails gives its text answer and
    // stops.
    if (!configurator || !configurator->IsValidParamName(param)) {
        PlainAnswer(request, "Illegal Configuration Parameter Name");
        return true;
    }
    if (!configurator->IsValidParamValue(param)) {
        PlainAnswer(request, "Illegal Configuration Parameter Value");
        return true;
    }
    // Always configuration 0, whatever configuration the parameter was fetched from.
    if (!configurator->SetConfigParam(param, 0)) {
        PlainAnswer(request, "BOO!!");
        return true;
    }
    return HandleOptions_JSON(request, param);
}

bool QEV_DeviceConfigHandler::HandleOptions_JSON(HttpdRequest& request, KX9_WebConfigParam* param)
{
    // Returns false after answering, unlike the other paths, so the caller learns that no list was
    // written.
    if (param == nullptr) {
        request.SendStatus(404);
        return false;
    }
    KX9_Configurator* configurator = TheConfigurator();
    StartScriptAnswer(request);
    // The configurator's change stamp, or "0" without a configurator.
    request.AddHeader("KX9-Last-Modified", configurator ? configurator->GetLastModified().c_str() : "0");
    std::string body = "[\n";
    // A text parameter that has an options row is answered as one item: its current text,
    // selected.
    if (param->Options() != nullptr && param->IsString()) {
        const std::string text = JsEscape(param->StringValue());
        body += "{value:\"" + text + "\", text:\"" + text + "\", selected:\"true\" }\n";
    } else {
        body += OptionItems(*param);
    }
    body += "\n];\n";
    request.Write(body);
    return true;
}

bool QEV_DeviceConfigHandler::HandleGetOptions_JSON(HttpdRequest& request)
{
    KX9_Configurator* configurator = TheConfigurator();
    HttpdFields fields;
    // A request without a query is parsed as an empty one and gives an empty list.
    HttpdParseQuery(request.Query() ? request.Query() : "", &fields);
    std::string body = "[\n";
    int configID = 0;
    bool seenParam = false;
    for (const HttpdField& f : fields) {
        // A configid applies to every param after it until the next configid. Example:
        // "configid=2&param=A&configid=0&param=B" fetches A from 2 and B from 0. A non-numeric
        // configid gives 0.
        if (f.name == "configid") {
            configID = int(std::strtol(f.value.c_str(), nullptr, 10));
        } else if (f.name == "param") {
            // The separator comes before every param after the first, including one with an empty
            // value that adds no item.
            if (seenParam)
                body += ", \n";
            seenParam = true;
            if (f.value.empty())
                continue;
            std::unique_ptr<KX9_WebConfigParam> param(
                configurator ? configurator->GetConfigParam(f.value.c_str(), configID) : nullptr);
            // One failed fetch answers 500 for the whole request, and the items built so far are
            // dropped.
            if (!param)
                return FetchFailed(request);
            body += "{ configID: \"" + std::to_string(configID) + "\", paramID: \"" + JsEscape(f.value) +
                    "\", options: [\n" + OptionItems(*param) + "\n]\n}\n";
        }
    }
    body += "];\n";
    StartScriptAnswer(request);
    request.Write(body);
    return true;
}

bool QEV_DeviceConfigHandler::HandleHWOutputFormat_JSON(HttpdRequest& request, eParam_t paramID)
{
    KX9_Configurator* configurator = TheConfigurator();
    int minimum = 0, maximum = 0;
    // The range is read from configuration 0.
    if (!configurator || !configurator->GetParamRange(paramID, &minimum, &maximum, 0))
        return FetchFailed(request);
    StartScriptAnswer(request);
    // Both bounds are written as quoted strings, the same way the option lists write their values.
    request.Printf("var param_range = {range_min:\"%d\", range_max:\"%d\"}\n", minimum, maximum);
    return true;
}

bool QEV_DeviceConfigHandler::HandleCaptions(HttpdRequest& request)
{
    KX9_Configurator* configurator = TheConfigurator();
    StartScriptAnswer(request);
    request.AddHeader("Last-Modified", configurator ? configurator->GetLastModified().c_str() : "0");
    // With no configurator the state reads as not present.
    const bool present = configurator && configurator->IsCaptioningPresent();
    // "Present" is the first item and is selected when present is true.
    request.Write(present ? "[\n{value:\"true\", text:\"Present\", selected:\"true\" }, "
                            "{value:\"true\", text:\"Not Present\", selected:\"false\" }\n\n];\n"
                          : "[\n{value:\"true\", text:\"Present\", selected:\"false\" }, "
                            "{value:\"true\", text:\"Not Present\", selected:\"true\" }\n\n];\n");
    return true;
}

bool QEV_DeviceConfigHandler::HandleDisplayText(HttpdRequest& request)
{
    // Showing a text on the front panel changes the unit: not for the reader.
    if (request.User() != PortaldCurrentSettings().adminUser) {
        request.SendStatus(403);
        return true;
    }
    // It starts a program: not for a page of another site.
    if (request.RefuseFromOtherSite())
        return true;
    // The connection closes after this answer.
    request.SetLastReq();
    request.Redirect("/beergoggles.html");
    // The tool reads the text file on its standard input and runs on in the background.
    plat::RunDetached({"/usr/local/bin/splashtext"}, "/usr/local/bin/beergoggles.txt");
    return true;
}
