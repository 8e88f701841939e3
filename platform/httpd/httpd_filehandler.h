// A handler that serves the files of a file system under its URL prefix. A request passes two
// phases: the URI phase turns the request path into a path of the file system (the part after
// the prefix, under the root; a directory means its index.html), the file phase delivers the
// file found. Subclasses replace either phase. Only GET and HEAD are served; other methods are
// declined.
#pragma once

#include "platform/httpd/httpd.h"
#include "platform/httpd/httpd_fs.h"

#include <string>

class HttpdFileHandler : public HttpdHandler {
public:
    HttpdFileHandler(HttpdFileSystem* fs, const char* prefix, const char* root);
    ~HttpdFileHandler() override;

    bool Handle(HttpdRequest& request) override;

    // URI phase: the file-system path of the request; false to answer 404.
    virtual bool UriPhase(HttpdRequest& request, std::string* fsPath);
    // File phase: delivers the file (the kit's delivery by default). Returns true.
    virtual bool FilePhase(HttpdRequest& request, const HttpdFile& file);

    // Delivers a file: status 200, its MIME type, its length and its bytes. Files of the
    // template type are never delivered as they are (404).
    bool SendFile(HttpdRequest& request, const HttpdFile& file);

    HttpdFileSystem* FileSystem() const { return _fs; }
    const std::string& Root() const { return _root; }

private:
    HttpdFileSystem* _fs;
    std::string _root;
};
