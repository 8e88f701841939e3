// The form reading every POST handler of portald starts with.
#pragma once

#include "platform/httpd/httpd_request.h"

// The fields of the request's urlencoded body. Without any (no body, another content type, or a
// body the reader refused with 413) the request is answered 417 unless already answered, and
// the result is false.
bool ReadFormFields(HttpdRequest& request, HttpdFields* fields);
