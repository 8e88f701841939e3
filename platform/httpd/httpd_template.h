// Page templates: compiled command sequences run against a chain of symbol tables.
//   0x01 literal      u16 length, the text
//   0x02 evaluate     u16 length of the rest, a length byte and the symbol name
//   0x05 condition    u16 length of the rest, a length byte and the condition name,
//                     u16 length of the true branch, the true branch ended by 0x00,
//                     then the false branch ended by 0x00
//   0x00 end of the template (or of a branch)
// (16-bit lengths little-endian.) The source form the image tool compiles:
//   <%= name %>                       evaluate a symbol
//   <%if name%> ... <%else%> ... <%endif%>   a condition (the else part may be left out)
#pragma once

#include "platform/httpd/httpd_request.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class HttpdFileSystem;

// What a symbol table answers for a name it does not own: the engine asks the next table.
constexpr int kHttpdSymbolNotMine = -1;
constexpr int kHttpdSymbolOk = 0;

class HttpdSymbolTable {
public:
    virtual ~HttpdSymbolTable() = default;
    // Writes the symbol's text into the page: kHttpdSymbolOk, or kHttpdSymbolNotMine.
    virtual int Evaluate(const char* name, HttpdRequest& request) = 0;
    // Sets *value for a condition it owns: kHttpdSymbolOk, or kHttpdSymbolNotMine.
    virtual int Condition(const char* name, HttpdRequest& request, bool* value) = 0;

    void SetNext(HttpdSymbolTable* next) { _next = next; }
    HttpdSymbolTable* Next() const { return _next; }

private:
    HttpdSymbolTable* _next = nullptr;
};

// The template shell of a file system: the symbol "include_file PATH" writes that file of the
// file system into the page (a template included this way is run, not copied). Subclasses add
// their symbols and hand the names they do not own to this class.
class HttpdFSTemplateShell : public HttpdSymbolTable {
public:
    explicit HttpdFSTemplateShell(HttpdFileSystem* fs) : _fs(fs) {}
    int Evaluate(const char* name, HttpdRequest& request) override;
    int Condition(const char* name, HttpdRequest& request, bool* value) override;

private:
    HttpdFileSystem* _fs;
    int _depth = 0;
};

// Runs a compiled template, writing the page into the request. Symbols and conditions no
// table owns write nothing and count as false. HTTPD_OK, or HTTPD_ERR_FORMAT for a damaged
// template (what came before the damage has been written).
int HttpdRunTemplate(const uint8_t* code, size_t size, HttpdSymbolTable* symbols, HttpdRequest& request);

// Compiles the source form; false with a reason for an unbalanced or overlong construct.
bool HttpdCompileTemplate(const std::string& source, std::vector<uint8_t>* code, std::string* error);
