/*
 * Serves the configuration handler. Handle sends GET and POST down their own paths and answers any
 * other method with 405. A GET chooses by the query's action field between an empty status answer
 * and a dump built row by row from the options table. A POST reads the form and resets one
 * parameter or a whole configuration. Every fetch and reset goes through the configurator from
 * TheConfigurator(), which may be null: a null configurator makes each fetch fail and each reset
 * be skipped. A false result means nothing was sent for the request here.
 */
#include "steward/portald/handler_config.h"

#include "platform/httpd/js_escape.h"
#include "steward/portald/handler_forms.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Rows of the options table a dump visits at most.
constexpr int kMaxDumpRows = 1024;

}  // namespace

QEV_ConfigHandler::QEV_ConfigHandler(const char* prefix) : HttpdHandler(prefix) {}

QEV_ConfigHandler::~QEV_ConfigHandler() = default;

bool QEV_ConfigHandler::Handle(HttpdRequest& request)
{
    if (!IsMe(request))
        return false;
    if (request.IsMethod("GET"))
        return HandleGet(request);
    if (request.IsMethod("POST"))
        return HandlePost(request);
    // Answered here rather than passed on, so true tells the caller the request was handled.
    request.SendStatus(405);
    return true;
}

bool QEV_ConfigHandler::HandleGet(HttpdRequest& request)
{
    HttpdFields fields;
    // Without a query string the fields stay empty and the request gets 417.
    if (request.Query() != nullptr)
        HttpdParseQuery(request.Query(), &fields);
    if (fields.empty()) {
        request.SendStatus(417);
        return true;
    }
    std::string action;
    GetAction(fields, &action);
    if (action == "status")
        return HandleStatus(request, fields);
    if (action == "config")
        return HandleConfig(request, fields);
    // An unknown or missing action returns false with nothing sent.
    return false;
}

bool QEV_ConfigHandler::HandlePost(HttpdRequest& request)
{
    HttpdFields fields;
    // ReadFormFields has already answered when it fails, so true ends here without a second
    // answer.
    if (!ReadFormFields(request, &fields))
        return true;
    std::string action;
    GetAction(fields, &action);
    if (action == "reset")
        return HandleReset(request, fields);
    return false;
}

bool QEV_ConfigHandler::HandleConfig(HttpdRequest& request, const HttpdFields& fields)
{
    int configID = 0;
    // Without configid nothing is sent here; a configid that is not a number still dumps
    // configuration 0.
    if (!GetConfigID(fields, &configID))
        return false;
    const std::string dump = GetConfigJSON(configID);
    if (dump.empty()) {
        // frontd did not answer: one wait, not one per row, and no dump of failure values.
        request.SendStatus(500, {{"Cache-Control", "no-cache"}});
        return true;
    }
    request.SetStatus(200);
    request.AddHeader("Cache-Control", "no-cache");
    request.AddHeader("Content-Type", "text/javascript");
    request.Write(dump);
    request.Write("\n");
    return true;
}

bool QEV_ConfigHandler::HandleStatus(HttpdRequest& request, const HttpdFields&)
{
    // Nothing to report yet; an empty answer still ends the client's request.
    request.SetStatus(200);
    request.AddHeader("Cache-Control", "no-cache");
    return true;
}

bool QEV_ConfigHandler::HandleReset(HttpdRequest& request, const HttpdFields& fields)
{
    KX9_Configurator* configurator = TheConfigurator();
    int configID = 0;
    // The result is not checked: without configid the reset applies to configuration 0.
    GetConfigID(fields, &configID);
    eParam_t paramID = 0;
    // A present paramid, even a name not in the table, makes this a single-parameter reset.
    const bool oneParam = GetParamID(fields, &paramID);
    // Folding a null configurator into forbidden keeps both branches below from calling through
    // it.
    const bool forbidden = configurator == nullptr || configurator->IsLocalOnly();
    if (oneParam) {
        // ResetParamToFactory is called only when allowed; a refused reset and a failed one both
        // answer 500 with no body.
        const bool queued = !forbidden && configurator->ResetParamToFactory(paramID, configID);
        request.SetStatus(queued ? 200 : 500);
        request.AddHeader("Cache-Control", "no-cache");
        return true;
    }
    // The whole-configuration reset gives no result to report: the answer is the same redirect
    // whether it ran or was refused.
    if (!forbidden)
        configurator->InitToFactory(1, configID);
    // Back to the page that asked, when it is a page of this server.
    request.Redirect(request.Header("Referer"));
    return true;
}

bool QEV_ConfigHandler::GetConfigID(const HttpdFields& fields, int* configID)
{
    *configID = 0;
    const std::string* field = HttpdFindField(fields, "configid");
    if (field == nullptr)
        return false;
    *configID = int(std::strtol(field->c_str(), nullptr, 10));
    return true;
}

bool QEV_ConfigHandler::GetParamID(const HttpdFields& fields, eParam_t* paramID)
{
    const std::string* field = HttpdFindField(fields, "paramid");
    if (field == nullptr)
        return false;
    *paramID = ParamIDFromName(field->c_str());
    return true;
}

bool QEV_ConfigHandler::GetAction(const HttpdFields& fields, std::string* action)
{
    // Cleared first so that a missing field leaves the caller comparing against an empty action.
    action->clear();
    const std::string* field = HttpdFindField(fields, "action");
    if (field == nullptr)
        return false;
    *action = *field;
    return true;
}

std::string QEV_ConfigHandler::GetConfigJSON(int configID)
{
    // Unquoted keys make this a JavaScript object literal, not strict JSON; configID 3 starts the
    // dump with { configid:"3".
    std::string dump = "{ configid:\"" + std::to_string(configID) + "\", origin:\"localhost\", \nparams: [\n";
    for (int row = 0; row < kMaxDumpRows; ++row) {
        // A zero ID marks the end of the options table; kMaxDumpRows caps the walk when no zero
        // comes.
        const eParam_t paramID = WebOptionsRowID(row);
        if (paramID == 0)
            break;
        const std::string item = GetParamJSON(configID, paramID);
        // One failed fetch throws away everything built so far, so the caller sees an empty string
        // and answers 500 once.
        if (item.empty())
            return std::string();
        // The separator goes before each item after the first, so there is no trailing comma
        // before the closing bracket.
        if (row > 0)
            dump += ", \n";
        dump += item;
    }
    dump += "]\n}\n";
    return dump;
}

std::string QEV_ConfigHandler::GetParamJSON(int configID, eParam_t paramID)
{
    KX9_Configurator* configurator = TheConfigurator();
    // The returned parameter is owned here and freed on return; a null configurator or a failed
    // fetch gives an empty item.
    std::unique_ptr<KX9_WebConfigParam> param(configurator ? configurator->GetConfigParam(paramID, configID) : nullptr);
    if (!param)
        return std::string();
    char id[16];
    // Written as lower-case hex without a prefix: an ID of 255 becomes "ff", and a 32-bit value
    // needs at most eight digits plus the NUL.
    std::snprintf(id, sizeof id, "%x", unsigned(paramID));
    return std::string("{ paramid: \"") + id + "\", name: \"" + JsEscape(ParamNameFromID(paramID)) + "\", value: \"" +
           JsEscape(param->ValueAsText()) + "\" }";
}
