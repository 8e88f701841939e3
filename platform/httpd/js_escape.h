// The one escaper for every text the server writes into a JavaScript or JSON string literal.
// The result is safe between double or single quotes, in JSON, and inside an HTML <script>
// element: quotes, backslashes, control characters, '<', '>', '&' and the two Unicode line
// separators are written as escapes.
#pragma once

#include <string>
#include <string_view>

std::string JsEscape(std::string_view text);
void JsEscapeAppend(std::string* out, std::string_view text);
