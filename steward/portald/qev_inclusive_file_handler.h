// The handler of "/": serves the page image's files with "Cache-control: no-cache", runs the
// compiled page templates, and holds the authenticator of the unit's users, which the server
// uses as its gate for every request.
#pragma once

#include "platform/httpd/httpd_filehandler.h"
#include "steward/portald/qev_httpd_authenticator.h"

class QEV_InclusiveFileHandler : public HttpdFileHandler {
public:
    QEV_InclusiveFileHandler(HttpdFileSystem* fs, const char* prefix, const char* root);
    ~QEV_InclusiveFileHandler() override;

    bool UriPhase(HttpdRequest& request, std::string* fsPath) override;
    bool FilePhase(HttpdRequest& request, const HttpdFile& file) override;
    HttpdAuthenticator* GateAuthenticator() override { return &_authenticator; }

private:
    QEV_HttpdAuthenticator _authenticator;
};
