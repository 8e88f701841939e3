/*
 * Serves GET and HEAD requests from a mounted file system. Handle maps the request path through
 * UriPhase to a file-system path and looks it up there, swapping a directory for its index.html.
 * It then hands the file to FilePhase, whose default sends it through SendFile. Anything not found
 * ends in a 404.
 */
#include "platform/httpd/httpd_filehandler.h"

HttpdFileHandler::HttpdFileHandler(HttpdFileSystem* fs, const char* prefix, const char* root)
    : HttpdHandler(prefix), _fs(fs), _root(root && *root ? root : "/")
{}

HttpdFileHandler::~HttpdFileHandler() = default;

bool HttpdFileHandler::UriPhase(HttpdRequest& request, std::string* fsPath)
{
    // The part after the prefix. With prefix "/static", root "/www" and path "/static/css/a.css",
    // rest is "/css/a.css" and the joined path is "/www/css/a.css".
    std::string rest = request.Path().substr(Prefix().size());
    std::string path = _root;
    if (path.back() != '/')
        path.push_back('/');
    path += rest[0] == '/' ? rest.substr(1) : rest;
    // A trailing slash is dropped before cleaning because HttpdCleanPath keeps one. "/static/"
    // gives "/www/" and then "/www".
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    *fsPath = HttpdCleanPath(path);
    // Cleaning puts a slash back for paths ending in "/." or "/..", so it is trimmed again, except
    // for the root itself.
    if (fsPath->size() > 1 && fsPath->back() == '/')
        fsPath->pop_back();
    return true;
}

bool HttpdFileHandler::FilePhase(HttpdRequest& request, const HttpdFile& file) { return SendFile(request, file); }

bool HttpdFileHandler::SendFile(HttpdRequest& request, const HttpdFile& file)
{
    if (file.directory || file.mime == kHttpdTemplateMime) {
        request.SendStatus(404);
        return true;
    }
    request.SetStatus(200);
    request.AddHeader("Content-Type", file.mime.c_str());
    request.WriteStatic(file.data, file.size);
    return true;
}

bool HttpdFileHandler::Handle(HttpdRequest& request)
{
    if (!IsMe(request) || !(request.IsMethod("GET") || request.IsMethod("HEAD")))
        return false;
    std::string path;
    const HttpdFile* file = nullptr;
    if (_fs && UriPhase(request, &path)) {
        file = _fs->Find(path);
        if (file && file->directory)
            file = _fs->Find(path == "/" ? "/index.html" : path + "/index.html");
    }
    if (!file) {
        request.SendStatus(404);
        return true;
    }
    // The request counts as handled whatever the file phase returns.
    return FilePhase(request, *file) || true;
}
