/*
 * Checks and forwards the network and SNMP forms. Each Handle reads the posted form, pulls four
 * named fields with TakeFields and tests their text with the static checks. On success it hands
 * the fields to the configurator and redirects the browser to the page at the unit's address;
 * otherwise it writes a plain-text page echoing the fields. The SNMP checks reuse the network
 * handler's dotted-number, dotted-quad and first-octet tests. RedirectToUnit adds the server's
 * port to the host whenever that port is not 80.
 */
#include "steward/portald/handler_network.h"

#include "steward/portald/handler_forms.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/portald_settings.h"
#include "steward/portald/portald_setup.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr eParam_t kIPConfig = 0x32010000;
constexpr const char* kBackLine = "\nPRESS YOUR BROWSER'S BACK BUTTON TO CONTINUE\n";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The four fields of a form, in order; *present is false when any of them is absent.
struct FourFields {
    std::string text[4];
    // Starts true and turns false on any absent field; an absent field's text stays empty.
    bool present = true;
};

// The array-reference parameter makes a list of anything other than four names a compile error.
FourFields TakeFields(const HttpdFields& fields, const char* const (&names)[4])
{
    FourFields out;
    for (int i = 0; i < 4; ++i) {
        const std::string* value = HttpdFindField(fields, names[i]);
        if (value)
            out.text[i] = *value;
        else
            out.present = false;
    }
    return out;
}

void StartPlainText(HttpdRequest& request)
{
    request.SetStatus(200);
    request.AddHeader("Content-Type", "text/plain");
}

// Redirects to the page at the address: "http://", the address, ":port" when the server does not
// listen on 80, then the page.
void RedirectToUnit(HttpdRequest& request, const std::string& address, const char* page)
{
    std::string host = address;
    const int port = PortaldServerPort();
    if (port != 80)
        host += ":" + std::to_string(port);
    request.RedirectToHost(host.c_str(), page);
}

}  // namespace

// ---- QEV_NetworkUpdateHandler ---------------------------------------------------------------

QEV_NetworkUpdateHandler::QEV_NetworkUpdateHandler(const char* prefix) : HttpdHandler(prefix) {}

QEV_NetworkUpdateHandler::~QEV_NetworkUpdateHandler() = default;

bool QEV_NetworkUpdateHandler::IsDottedNumber(const std::string& text)
{
    // Characters past the 20th are not looked at here; IsDottedQuad, which every caller also runs,
    // checks the whole text.
    const std::string head = text.substr(0, 20);
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '.') {
            // A dot at index 0 or right after another dot fails: ".1" and "1..2" are refused,
            // while "1.2." passes.
            if (i == 0 || head[i - 1] == '.')
                return false;
        } else if (!IsDigit(head[i])) {
            return false;
        }
    }
    return true;
}

bool QEV_NetworkUpdateHandler::IsFirstOctetValid(const std::string& text)
{
    // With no dot, find gives npos and substr takes the whole text, so "10" is read as a first
    // octet of 10.
    const std::string first = text.substr(0, text.find('.'));
    if (first.empty() || first.size() > 3 || first.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::atoi(first.c_str());
    return n >= 1 && n <= 223;
}

bool QEV_NetworkUpdateHandler::IsDottedQuad(const std::string& text)
{
    int groups = 0;
    size_t pos = 0;
    for (;;) {
        const size_t dot = text.find('.', pos);
        // The last group runs to the end of the text; an empty group from a leading, doubled or
        // trailing dot fails.
        const std::string group = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        // Each group has one to three digits and is at most 255: "256" and "0001" fail, while
        // "010" passes as 10.
        if (group.empty() || group.size() > 3 || group.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(group.c_str()) > 255)
            return false;
        ++groups;
        if (dot == std::string::npos)
            break;
        pos = dot + 1;
    }
    // "1.2.3.4.5" passes every group test but fails the count.
    return groups == 4;
}

bool QEV_NetworkUpdateHandler::ValidateNetwork(const std::string& address, const std::string& mask,
                                               const std::string& gateway)
{
    for (const std::string* text : {&address, &mask, &gateway})
        if (text->empty() || !IsDottedNumber(*text) || !IsDottedQuad(*text))
            return false;
    return IsFirstOctetValid(address) && IsFirstOctetValid(gateway);
}

bool QEV_NetworkUpdateHandler::Handle(HttpdRequest& request)
{
    if (!IsMe(request) || !request.IsMethod("POST"))
        return false;
    HttpdFields fields;
    if (!ReadFormFields(request, &fields))
        return true;
    // An absent field gives an empty text, which ValidateNetwork refuses.
    const FourFields f = TakeFields(fields, {"new_ip_type", "new_ip", "new_mask", "new_gw"});
    const std::string& type = f.text[0];
    const std::string& address = f.text[1];
    const std::string& mask = f.text[2];
    const std::string& gateway = f.text[3];
    // The type field must exist. Type "0" skips validation altogether; any other type needs a
    // valid address, mask and gateway, and a failure falls through to the plain-text page.
    if (HttpdFindField(fields, "new_ip_type") && (type == "0" || ValidateNetwork(address, mask, gateway))) {
        // The answer first: the unit may move away from the address the browser used.
        HandleNetworkUpdate(request, type == "0" ? PortaldCurrentSettings().fallbackAddress : address);
        if (KX9_Configurator* configurator = TheConfigurator())
            configurator->SetNetwork(type, address, mask, gateway);
        return true;
    }
    return HandleMissingNetworkParams(request, address, mask, gateway);
}

bool QEV_NetworkUpdateHandler::HandleNetworkUpdate(HttpdRequest& request, const std::string& address)
{
    RedirectToUnit(request, address, "/network.html");
    return true;
}

bool QEV_NetworkUpdateHandler::HandleMissingNetworkParams(HttpdRequest& request, const std::string& address,
                                                          const std::string& mask, const std::string& gateway)
{
    StartPlainText(request);
    request.Write("Somethings missing\nIP: " + address + "\nMask: " + mask + "\nGW: " + gateway + "\n" + kBackLine);
    return true;
}

// ---- QEV_SNMPUpdateHandler ------------------------------------------------------------------

QEV_SNMPUpdateHandler::QEV_SNMPUpdateHandler(const char* prefix) : HttpdHandler(prefix) {}

QEV_SNMPUpdateHandler::~QEV_SNMPUpdateHandler() = default;

bool QEV_SNMPUpdateHandler::IsTrapAddress(const std::string& text)
{
    // Empty text passes without the other checks, meaning there is no trap destination.
    return text.empty() || (IsDottedNumber(text) && QEV_NetworkUpdateHandler::IsDottedQuad(text) &&
                            QEV_NetworkUpdateHandler::IsFirstOctetValid(text));
}

bool QEV_SNMPUpdateHandler::IsPortNumber(const std::string& text)
{
    // strtoll reads a leading number and ignores the rest, so "161x" passes as 161 and "abc" as 0,
    // while "-1" and "70000" fail.
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    return n >= 0 && n < 65536;
}

bool QEV_SNMPUpdateHandler::ValidateSNMP(const std::string& address1, const std::string& port1,
                                         const std::string& address2, const std::string& port2)
{
    return IsTrapAddress(address1) && IsTrapAddress(address2) && IsPortNumber(port1) && IsPortNumber(port2);
}

bool QEV_SNMPUpdateHandler::Handle(HttpdRequest& request)
{
    if (!IsMe(request) || !request.IsMethod("POST"))
        return false;
    HttpdFields fields;
    if (!ReadFormFields(request, &fields))
        return true;
    const FourFields f = TakeFields(fields, {"new_ip1", "new_port1", "new_ip2", "new_port2"});
    const std::string& address1 = f.text[0];
    const std::string& port1 = f.text[1];
    const std::string& address2 = f.text[2];
    const std::string& port2 = f.text[3];
    // An absent field goes to the plain-text page; an empty port field that is present reads as 0
    // and passes.
    if (!f.present || !ValidateSNMP(address1, port1, address2, port2))
        return HandleMissingSNMPParams(request, address1, port1, address2, port2);

    KX9_Configurator* configurator = TheConfigurator();
    // SetSNMP runs before the redirect address is read back; without a configurator nothing is
    // sent.
    if (configurator)
        configurator->SetSNMP(address1, port1, address2, port2);

    // The unit's current address: the address parameter of the IP Config in force.
    int ipConfig = 0;
    int address = 0;
    // The address stays 0 when the IP Config cannot be read or lies outside 0 to 2, which gives a
    // redirect to 0.0.0.0.
    if (configurator && configurator->GetConfigParamValue(kIPConfig, &ipConfig, 0)) {
        if (ipConfig >= 0 && ipConfig <= 2)
            configurator->GetConfigParamValue(0x32020100 + 0x100 * eParam_t(ipConfig), &address, 0);
        else
            std::fprintf(stderr, "TODO: ADD ERROR HANDLING FOR bad IPConfig 0x%X \n\n", unsigned(ipConfig));
    }
    const uint32_t a = uint32_t(address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, a >> 16 & 0xFF, a >> 8 & 0xFF, a & 0xFF);
    RedirectToUnit(request, text, "/snmp.html");
    return true;
}

bool QEV_SNMPUpdateHandler::HandleMissingSNMPParams(HttpdRequest& request, const std::string& address1,
                                                    const std::string& port1, const std::string& address2,
                                                    const std::string& port2)
{
    StartPlainText(request);
    request.Write("Something is missing or out of range\ntrap IP 1: " + address1 + "\nport 1: " + port1 +
                  "\ntrap IP 2: " + address2 + "\nport 2: " + port2 + "\n" + kBackLine);
    return true;
}
