// "/network" and "/snmp": the network page posts a new IP address set-up, the SNMP page the two
// trap destinations. A form that passes the text tests goes to the web configurator, which sends
// it to frontd, and the browser is redirected to the page at the unit's address; a form that
// fails them gets a short plain-text page and nothing is sent.
#pragma once

#include "platform/httpd/httpd.h"
#include "steward/portald/qev_httpd_authenticator.h"

#include <string>

class QEV_NetworkUpdateHandler : public HttpdHandler {
public:
    explicit QEV_NetworkUpdateHandler(const char* prefix);
    ~QEV_NetworkUpdateHandler() override;

    bool Handle(HttpdRequest& request) override;
    bool HandleNetworkUpdate(HttpdRequest& request, const std::string& address);
    bool HandleMissingNetworkParams(HttpdRequest& request, const std::string& address, const std::string& mask,
                                    const std::string& gateway);

    // All three present and each a dotted quad (IsDottedNumber and IsDottedQuad); address and
    // gateway with a first octet of 1 to 223.
    static bool ValidateNetwork(const std::string& address, const std::string& mask, const std::string& gateway);
    // Over the first 20 characters: digits and dots, not starting with a dot, no two dots in a
    // row (a dot at the end passes); the empty text passes.
    static bool IsDottedNumber(const std::string& text);
    // The digits before the first dot read as a number from 1 to 223.
    static bool IsFirstOctetValid(const std::string& text);
    // The whole text is exactly four groups of one to three digits, none above 255.
    static bool IsDottedQuad(const std::string& text);

private:
    QEV_HttpdAuthenticator _authenticator;
};

class QEV_SNMPUpdateHandler : public HttpdHandler {
public:
    explicit QEV_SNMPUpdateHandler(const char* prefix);
    ~QEV_SNMPUpdateHandler() override;

    bool Handle(HttpdRequest& request) override;
    bool HandleMissingSNMPParams(HttpdRequest& request, const std::string& address1, const std::string& port1,
                                 const std::string& address2, const std::string& port2);

    static bool ValidateSNMP(const std::string& address1, const std::string& port1, const std::string& address2,
                             const std::string& port2);
    // Empty (no destination), or a dotted quad with a first octet of 1 to 223.
    static bool IsTrapAddress(const std::string& text);
    // Read as a decimal number (a text that is not one reads as 0): 0 to 65535.
    static bool IsPortNumber(const std::string& text);
    static bool IsDottedNumber(const std::string& text) { return QEV_NetworkUpdateHandler::IsDottedNumber(text); }

private:
    QEV_HttpdAuthenticator _authenticator;
};
