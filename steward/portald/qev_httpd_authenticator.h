// The authenticator of the unit's two users (administrator and reader, from portald's
// settings) in the realm "QEV KX9 Administraion". The reader may only read: any method other
// than GET and HEAD is refused for it.
#pragma once

#include "platform/httpd/httpd_auth.h"

class QEV_HttpdAuthenticator : public HttpdAuthenticator {
public:
    static constexpr const char* kRealm = "QEV KX9 Administraion";

    bool GetPassword(const char* user, HttpdRequest& request, char* password) override;
    void GetRealm(HttpdRequest& request, char* realm) override;
    ~QEV_HttpdAuthenticator() override;
    bool Permits(const std::string& user, HttpdRequest& request) override;
};
