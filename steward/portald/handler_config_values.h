// "/values": the web pages poll the current value of one parameter at a time (GET with the
// eParamID name as the whole query string) and post single changes (POST with the form fields
// paramName and newValue). Every value comes from frontd through the web configurator.
#pragma once

#include "platform/httpd/httpd.h"
#include "steward/portald/kx9_configurator.h"

#include <string>

class QEV_DeviceConfigValueHandler : public HttpdHandler {
public:
    // A posted value is cut to this many characters.
    static constexpr size_t kMaxNewValueChars = 20;

    explicit QEV_DeviceConfigValueHandler(const char* prefix);
    ~QEV_DeviceConfigValueHandler() override;

    bool Handle(HttpdRequest& request) override;
    // The answer to a GET: the parameter's label and value, and the change stamp header.
    // False only without a parameter.
    bool HandleGetValue_JSON(KX9_WebConfigParam* param, HttpdRequest& request);
    // The echo of a POST: the posted name and the value the unit holds after the set.
    bool HandleGetValue_JSON(const std::string& name, const std::string& value, HttpdRequest& request);
};
