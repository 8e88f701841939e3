/*
 * Answers the value handler. A GET fetches one parameter through the configurator by the raw query
 * string and writes its label and value as a JavaScript variable assignment. A POST sets one
 * parameter from the form fields and, when the request also has a query string, echoes the name
 * with the value read back. Both answers share StartPlainAnswer and WriteParamValue, so status,
 * headers and body shape match; only the GET adds the change stamp header. A missing configurator,
 * a failed fetch or a failed set answers 500 with no body.
 */
#include "steward/portald/handler_config_values.h"

#include "platform/httpd/js_escape.h"
#include "steward/portald/handler_forms.h"

#include <memory>

namespace {

void StartPlainAnswer(HttpdRequest& request)
{
    request.SetStatus(200);
    request.AddHeader("Content-Type", "text/plain");
    request.AddHeader("Cache-Control", "no-cache");
}

void WriteParamValue(HttpdRequest& request, const std::string& name, const std::string& value)
{
    // The body is a statement, not bare JSON: name Gain with value 3 gives var param_val = {
    // name:"Gain", value:"3" };
    request.Write("var param_val = { name:\"" + JsEscape(name) + "\", value:\"" + JsEscape(value) + "\" };\n");
}

}  // namespace

QEV_DeviceConfigValueHandler::QEV_DeviceConfigValueHandler(const char* prefix) : HttpdHandler(prefix) {}

QEV_DeviceConfigValueHandler::~QEV_DeviceConfigValueHandler() = default;

bool QEV_DeviceConfigValueHandler::Handle(HttpdRequest& request)
{
    if (!IsMe(request))
        return false;
    // May be null; each branch checks it before calling through it.
    KX9_Configurator* configurator = TheConfigurator();

    if (request.IsMethod("GET")) {
        // A GET without a query names no parameter, so it gets 404.
        if (request.Query() == nullptr) {
            request.SendStatus(404);
            return true;
        }
        // The whole query string, undecoded, is the parameter's name.
        std::unique_ptr<KX9_WebConfigParam> param(configurator ? configurator->GetConfigParam(request.Query())
                                                               : nullptr);
        if (!param) {
            // frontd did not answer: no value to show.
            request.SendStatus(500, {{"Cache-Control", "no-cache"}});
            return true;
        }
        return HandleGetValue_JSON(param.get(), request);
    }

    if (request.IsMethod("POST")) {
        HttpdFields fields;
        if (!ReadFormFields(request, &fields))
            return true;
        const std::string* newValue = HttpdFindField(fields, "newValue");
        const std::string* paramName = HttpdFindField(fields, "paramName");
        // A missing field returns false with nothing sent, unlike a failed form read, which
        // ReadFormFields has already answered.
        if (newValue == nullptr || paramName == nullptr)
            return false;
        // The echo shows the value the unit holds after the set, which frontd may have refused.
        KX9_WebConfigParam param(paramName->c_str());
        // substr keeps at most kMaxNewValueChars characters, so a 25-character value is sent as
        // its first 20.
        if (!configurator || !configurator->SetTextAndReadBack(&param, newValue->substr(0, kMaxNewValueChars))) {
            request.SendStatus(500, {{"Cache-Control", "no-cache"}});
            return true;
        }
        // The echo needs a query string on the POST; without one the set has still been made, but
        // the answer is 404.
        if (request.Query() != nullptr)
            return HandleGetValue_JSON(*paramName, param.ValueAsText(), request);
        request.SendStatus(404);
        return true;
    }

    request.SendStatus(405);
    return true;
}

bool QEV_DeviceConfigValueHandler::HandleGetValue_JSON(KX9_WebConfigParam* param, HttpdRequest& request)
{
    if (param == nullptr)
        return false;
    StartPlainAnswer(request);
    KX9_Configurator* configurator = TheConfigurator();
    // Without a configurator the stamp header is "0".
    request.AddHeader("KX9-Last-Modified", configurator ? configurator->GetLastModified().c_str() : "0");
    WriteParamValue(request, param->Label(), param->ValueAsText());
    return true;
}

bool QEV_DeviceConfigValueHandler::HandleGetValue_JSON(const std::string& name, const std::string& value,
                                                       HttpdRequest& request)
{
    StartPlainAnswer(request);
    WriteParamValue(request, name, value);
    return true;
}
