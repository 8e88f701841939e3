// The base of multipart/form-data parsers. It knows the request and the form's boundary and
// reads the body part by part, handing each part's bytes to a destination that subclasses open
// and close; subclasses that read the body their own way use the request's timed reads.
#pragma once

#include "platform/httpd/httpd_request.h"

#include <string>

class HttpdMultipartCgiParser {
public:
    static constexpr int kPartTimeoutMs = 10000;
    static constexpr size_t kMaxHeaderLine = 1023;

    explicit HttpdMultipartCgiParser(HttpdRequest& request);
    // Slot 0: a part begins (its field name and file name, empty for plain fields).
    virtual bool OpenDestination(const std::string& field, const std::string& fileName);
    // Slot 1: the part has ended.
    virtual bool CloseDestination();
    virtual ~HttpdMultipartCgiParser();
    // Slot 3: the bytes of the open part.
    virtual bool WriteToDestination(const void* data, size_t size);
    // Slot 4: how many bytes the open part has received.
    virtual size_t DestinationSize() const { return _partSize; }

    // The boundary of the request's "Content-type" (false when it has none).
    bool FindBoundary();
    const std::string& Boundary() const { return _boundary; }
    HttpdRequest& Request() { return _request; }

    // Reads the whole body part by part: HTTPD_OK, HTTPD_ERR_FORMAT for a body that is not
    // multipart (or broken framing), or the read's code.
    virtual int Parse();

private:
    HttpdRequest& _request;
    std::string _boundary;
    size_t _partSize = 0;
};
