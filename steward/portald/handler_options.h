// "/options": the web pages build every selection control from here. A GET answers the option
// list of one parameter (the texts of its options row, the value in force selected), the lists
// of several parameters, the range of a numeric parameter or the captions-present state; a POST
// sets one parameter and answers its list, or presses "save". Every answer is JavaScript that the
// page evaluates; each text in it passes JsEscape.
#pragma once

#include "platform/httpd/httpd.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/qev_httpd_authenticator.h"

#include <string>

class QEV_DeviceConfigHandler : public HttpdHandler {
public:
    explicit QEV_DeviceConfigHandler(const char* prefix);
    ~QEV_DeviceConfigHandler() override;

    bool Handle(HttpdRequest& request) override;

    // The option list of one fetched parameter; false (after a 404) without one.
    bool HandleOptions_JSON(HttpdRequest& request, KX9_WebConfigParam* param);
    // The option lists of the parameters named by the query's "param" fields, each fetched from
    // the configuration of the "configid" field before it.
    bool HandleGetOptions_JSON(HttpdRequest& request);
    // Sets the parameter (its new value filled in) in configuration 0 and answers its list (a
    // text parameter's as read back after the set, which frontd may have refused).
    bool HandleSetOptions(KX9_WebConfigParam* param, HttpdRequest& request);
    // The minimum and maximum of the parameter from frontd's descriptor.
    bool HandleHWOutputFormat_JSON(HttpdRequest& request, eParam_t paramID);

    // The items of one option list: "{value:"N", text:"...", selected:"true|false"}" joined by
    // ", ", or the BOGUS line for a parameter without an options row.
    static std::string OptionItems(const KX9_WebConfigParam& param);
    // A posted numeric value: a whole decimal number within 32 bits (an optional '-' and digits,
    // -2147483648 to 4294967295, the upper half taken as its 32-bit pattern).
    static bool ParseNewValue(const std::string& text, int* value);

private:
    bool HandleCaptions(HttpdRequest& request);
    bool HandleDisplayText(HttpdRequest& request);

    QEV_HttpdAuthenticator _authenticator;
};
