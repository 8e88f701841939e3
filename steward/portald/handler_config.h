// "/config": the whole parameter set of one configuration as a JavaScript object literal
// (GET action=config&configid=N), and the reset of one parameter or of a whole configuration to
// factory values (POST action=reset), refused while Remote Control is Local Only.
#pragma once

#include "platform/httpd/httpd.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/qev_httpd_authenticator.h"

#include <string>

class QEV_ConfigHandler : public HttpdHandler {
public:
    explicit QEV_ConfigHandler(const char* prefix);
    ~QEV_ConfigHandler() override;

    bool Handle(HttpdRequest& request) override;
    virtual bool HandleGet(HttpdRequest& request);
    virtual bool HandlePost(HttpdRequest& request);
    virtual bool HandleConfig(HttpdRequest& request, const HttpdFields& fields);
    virtual bool HandleStatus(HttpdRequest& request, const HttpdFields& fields);
    virtual bool HandleReset(HttpdRequest& request, const HttpdFields& fields);
    // "configid" read as a signed decimal number (0 when it does not start with one); false and 0
    // without the field.
    virtual bool GetConfigID(const HttpdFields& fields, int* configID);
    // "paramid" as an eParamID name (kNoSuchParamID for a name not in the table); false without it.
    virtual bool GetParamID(const HttpdFields& fields, eParam_t* paramID);
    // The text of "action"; false (empty) without it.
    virtual bool GetAction(const HttpdFields& fields, std::string* action);

    // The dump of one configuration: a header, then one item per options-table row. Empty when
    // frontd did not answer a fetch: the dump stops at the first failure.
    std::string GetConfigJSON(int configID);
    // One item of the dump; empty when the parameter could not be fetched.
    std::string GetParamJSON(int configID, eParam_t paramID);

private:
    QEV_HttpdAuthenticator _authenticator;
};
