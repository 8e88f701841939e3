#include "steward/portald/portald_setup.h"

#include "platform/httpd/httpd_fs.h"
#include "steward/portald/handler_config.h"
#include "steward/portald/handler_config_values.h"
#include "steward/portald/handler_network.h"
#include "steward/portald/handler_nubs.h"
#include "steward/portald/handler_options.h"
#include "steward/portald/qev_inclusive_file_handler.h"
#include "steward/portald/qev_video_bitfile_handler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The handlers of the server besides the root, in the order they are made: the prefix, the text
// named when one cannot be made, and how it is made (over the page image's file system). A
// handler joins with its row, for example
//   {"/values", "QEV_DeviceConfigValueHandler::DeviceConfigHandler()",
//    [](HttpdFileSystem*) -> HttpdHandler* { return new (std::nothrow) QEV_DeviceConfigValueHandler("/values"); }},
// and is installed in the place its prefix has in kInstallOrder.
struct HandlerRow {
    const char* prefix;
    const char* failText;
    HttpdHandler* (*make)(HttpdFileSystem* fs);
};

const HandlerRow kHandlerRows[] = {
    {"/bitfile", "QEV_VideoBitfileHandler::QEV_VideoBitfileHandler()",
     [](HttpdFileSystem* fs) -> HttpdHandler* {
         return new (std::nothrow) QEV_VideoBitfileHandler(fs, "/", "/bitfile");
     }},
    {"/options", "QEV_DeviceConfigHandler::DeviceConfigHandler()",
     [](HttpdFileSystem*) -> HttpdHandler* { return new (std::nothrow) QEV_DeviceConfigHandler("/options"); }},
    {"/values", "QEV_DeviceConfigValueHandler::DeviceConfigHandler()",
     [](HttpdFileSystem*) -> HttpdHandler* { return new (std::nothrow) QEV_DeviceConfigValueHandler("/values"); }},
    {"/network", "QEV_NetworkUpdateHandler::NetworkUpdateHandler()",
     [](HttpdFileSystem*) -> HttpdHandler* { return new (std::nothrow) QEV_NetworkUpdateHandler("/network"); }},
    {"/snmp", "QEV_SNMPUpdateHandler::SNMPUpdateHandler()",
     [](HttpdFileSystem*) -> HttpdHandler* { return new (std::nothrow) QEV_SNMPUpdateHandler("/snmp"); }},
    {"/nubs", "QEV_NubsHandler::QEVNubsHandler()",
     [](HttpdFileSystem*) -> HttpdHandler* { return new (std::nothrow) QEV_NubsHandler("/nubs"); }},
    {"/config", "QEV_ConfigHandler::QEVConfigHandler()",
     [](HttpdFileSystem*) -> HttpdHandler* { return new (std::nothrow) QEV_ConfigHandler("/config"); }},
    {nullptr, nullptr, nullptr},
};

// The order the handlers are installed in (the server sorts them by prefix length).
const char* const kInstallOrder[] = {"/options", "/values", "/bitfile", "/", "/network", "/snmp", "/nubs", "/config"};

// Handlers, file system and data source live as long as the process.
std::vector<HttpdHandler*>& Handlers()
{
    static std::vector<HttpdHandler*> handlers;
    return handlers;
}

std::atomic<Httpd*> gServer{nullptr};

}  // namespace

int PortaldServerPort()
{
    Httpd* server = gServer.load();
    return server ? server->Port() : 80;
}

void PortaldSetupCheck(bool ok, const char* file, int line, const char* text)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s:%d Call to %s failed\n", file, line, text);
    std::fflush(stderr);
    std::exit(1);
}

Httpd* PortaldServerSetup(const PortaldSettings& settings, const unsigned char* image, size_t imageSize)
{
    PORTALD_SETUP_CHECK(HttpdOpSys::Init() == 0, "HttpdOpSys::Init()");
    auto* server = new (std::nothrow) Httpd(kPortaldHost, static_cast<uint16_t>(settings.port));
    PORTALD_SETUP_CHECK(server, "Httpd::Httpd()");
    server->SetThreads(settings.threads);

    static std::once_flag once;
    static HttpdMemoryDataSource* source = nullptr;
    std::call_once(once, [&] { source = new HttpdMemoryDataSource(image, imageSize); });
    auto* fs = new HttpdRomFileSystem;
    auto* root = new QEV_InclusiveFileHandler(fs, "/", "/");
    PORTALD_SETUP_CHECK(fs->Mount(source) == 0, "HttpdFileSystem::Mount()");
    std::fprintf(stderr, "HTTP Configurator starting with ROM filesystem (Production Mode)\n");

    std::vector<HttpdHandler*>& made = Handlers();
    made.push_back(root);
    for (const HandlerRow* row = kHandlerRows; row->prefix; ++row) {
        HttpdHandler* h = row->make(fs);
        PORTALD_SETUP_CHECK(h, row->failText);
        made.push_back(h);
    }
    for (const char* prefix : kInstallOrder)
        for (HttpdHandler* h : made)
            if (h->Prefix() == prefix)
                server->Install(h);

    gServer.store(server);
    return server;
}

bool PortaldStartServer(Httpd* server, const PortaldSettings& settings)
{
    std::string bind = settings.bind.empty() ? std::string() : "bind:" + settings.bind;
    const char* options[] = {bind.c_str(), ""};
    if (!server->Start(settings.bind.empty() ? options + 1 : options)) {
        // Nothing is announced for a server that would not answer; the reason names the thread
        // that could not be created when the pool (the setting threads) did not fit.
        std::fprintf(stderr, "portald: the server did not start: %s (settings: port %d, threads %d)\n",
                     server->StartError().c_str(), settings.port, settings.threads);
        return false;
    }
    // Once the socket is bound, so that the message names the port taken (a free one for
    // port 0), as /var/run/portald.port does.
    std::printf("Server started on host %s port %d\n", server->Host(), server->Port());
    std::fflush(stdout);
    return true;
}
