/*
 * Checks logins against the administrator and reader names and passwords held in
 * PortaldCurrentSettings. GetPassword copies the matching user's password into the caller's buffer
 * and refuses unknown users and empty passwords. If both names are the same, the administrator
 * entry wins. Permits then lets the administrator use any method, and any other user only GET and
 * HEAD.
 */
#include "steward/portald/qev_httpd_authenticator.h"

#include "steward/portald/portald_settings.h"

#include <cstdio>
#include <cstring>

QEV_HttpdAuthenticator::~QEV_HttpdAuthenticator() = default;

bool QEV_HttpdAuthenticator::GetPassword(const char* user, HttpdRequest&, char* password)
{
    const PortaldSettings& s = PortaldCurrentSettings();
    const std::string* secret = nullptr;
    if (s.adminUser == user) {
        if (s.adminPassword.empty()) {
            std::fprintf(stderr, "QEV_HttpdAuthenticator::() Decoded password is null!?!\n");
            return false;
        }
        secret = &s.adminPassword;
    } else if (s.readerUser == user) {
        // An empty password would let anyone in: that user cannot log in.
        if (s.readerPassword.empty())
            return false;
        secret = &s.readerPassword;
    } else {
        return false;
    }
    // A password that would not fit kBufferSize together with its terminator is refused rather
    // than cut short.
    if (secret->size() > kBufferSize - 1)
        return false;
    std::memcpy(password, secret->c_str(), secret->size() + 1);
    return true;
}

void QEV_HttpdAuthenticator::GetRealm(HttpdRequest&, char* realm) { std::snprintf(realm, kBufferSize, "%s", kRealm); }

bool QEV_HttpdAuthenticator::Permits(const std::string& user, HttpdRequest& request)
{
    if (user == PortaldCurrentSettings().adminUser)
        return true;
    return request.IsMethod("GET") || request.IsMethod("HEAD");
}
