/*
 * Serves files from the mounted page image and adds a no-cache header to every answer. Files of
 * the template MIME type are run through HttpdRunTemplate with a fresh QEV_SymbolTable, and all
 * other files go to HttpdFileHandler. The constructor initializes the authenticator that this
 * handler exposes as the server's gate.
 */
#include "steward/portald/qev_inclusive_file_handler.h"

#include "platform/httpd/httpd_template.h"
#include "steward/portald/qev_symbol_table.h"

QEV_InclusiveFileHandler::QEV_InclusiveFileHandler(HttpdFileSystem* fs, const char* prefix, const char* root)
    : HttpdFileHandler(fs, prefix, root)
{
    _authenticator.Init();
}

QEV_InclusiveFileHandler::~QEV_InclusiveFileHandler() = default;

bool QEV_InclusiveFileHandler::UriPhase(HttpdRequest& request, std::string* fsPath)
{
    return HttpdFileHandler::UriPhase(request, fsPath);
}

bool QEV_InclusiveFileHandler::FilePhase(HttpdRequest& request, const HttpdFile& file)
{
    if (file.mime == kHttpdTemplateMime) {
        request.SetStatus(200);
        request.AddHeader("Content-Type", "text/html");
        request.AddHeader("Cache-control", "no-cache");
        // The firmware pages' symbols, in front of the template shell.
        QEV_SymbolTable symbols(FileSystem());
        HttpdRunTemplate(file.data, file.size, &symbols, request);
        return true;
    }
    request.AddHeader("Cache-control", "no-cache");
    return HttpdFileHandler::FilePhase(request, file);
}
