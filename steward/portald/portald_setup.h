// portald's server set-up: the kit, the server, the page image and its file system, the
// handlers. Each step is checked; a failed step prints "%s:%d Call to %s failed" and ends the
// process with status 1.
#pragma once

#include "platform/httpd/httpd.h"
#include "steward/portald/portald_settings.h"

#include <cstddef>

// Ends the process with the set-up message when the condition fails.
#define PORTALD_SETUP_CHECK(condition, text) \
    PortaldSetupCheck(static_cast<bool>(condition), __FILE_NAME__, __LINE__, text)
void PortaldSetupCheck(bool ok, const char* file, int line, const char* text);

// The host text of the server.
constexpr const char* kPortaldHost = "QEV KX9";

// Builds the server over the page image with every handler installed, stopped. Never returns
// null: a failed step ends the process.
Httpd* PortaldServerSetup(const PortaldSettings& settings, const unsigned char* image, size_t imageSize);

// Starts the server with the options for the settings ("bind:ADDRESS" when one is set, then
// the end mark) and prints "Server started on host %s port %d" with the port it listens on once
// the acceptor and every request thread run; otherwise prints why it did not start and answers
// false.
bool PortaldStartServer(Httpd* server, const PortaldSettings& settings);

// The port of the server the set-up built (after the start, the port it listens on); 80 before.
int PortaldServerPort();

// The page image built into the program.
extern const unsigned char kPortaldPageImage[];
extern const size_t kPortaldPageImage_size;
