// The template symbols of the firmware pages: the version and kind of the image in the upload
// buffer, the message of the upgrade state, the release of the buffer, and the condition that the
// last burn succeeded. Chained in front of the template shell: names it does not own go there.
#pragma once

#include "platform/httpd/httpd_template.h"

class QEV_SymbolTable : public HttpdFSTemplateShell {
public:
    explicit QEV_SymbolTable(HttpdFileSystem* fs) : HttpdFSTemplateShell(fs) {}
    int Evaluate(const char* name, HttpdRequest& request) override;
    int Condition(const char* name, HttpdRequest& request, bool* value) override;
};
