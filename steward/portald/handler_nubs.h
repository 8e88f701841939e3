// "/nubs": the network page asks for the other units of the network
// (action=discover_nubs&board_type=N); the answer is a JavaScript array of their boards, this
// product's units named by their serial numbers read from the units themselves. One discovery runs
// at a time (Semaphore2); the list holds the latest run's boards until the next run clears it.
#pragma once

#include "platform/httpd/httpd.h"
#include "qrb6projects/classes/qrb6types.h"

#include <semaphore.h>

#include <string>

// Lets one discovery run at a time: constructing waits on the process-wide semaphore (count 1),
// destroying posts it.
class Semaphore2 {
public:
    Semaphore2();
    virtual ~Semaphore2();
    Semaphore2(const Semaphore2&) = delete;
    Semaphore2& operator=(const Semaphore2&) = delete;

private:
    bool _held = false;
};

struct NubEntry {
    ULWord boardNumber;
    ULWord boardType;
    ULWord boardID;
    char description[32];
    char address[16];
};

class QEV_NubsHandler : public HttpdHandler {
public:
    static constexpr int kMaxNubs = 52;
    static constexpr int kMaxUnits = 400;  // units one pass takes
    static constexpr int kPasses = 8;
    static constexpr int kQueriesPerPass = 15;
    static constexpr ULWord kDefaultBoardType = 64;
    // The header the unit's pages set on every request of their scripts (js/http.js); a
    // discovery request without it is refused with 403.
    static constexpr const char* kPageScriptHeader = "X-Requested-With";

    // Hands the remote_port setting to the remote register client.
    explicit QEV_NubsHandler(const char* prefix);
    ~QEV_NubsHandler() override;

    bool Handle(HttpdRequest& request) override;
    bool HandleDiscoverNubs(HttpdRequest& request);

    // The caller holds a Semaphore2 until it has written the list out.
    static void RunNubDiscovery(ULWord boardType);
    static void ClearNubList();
    static bool IsNubListed(const NubEntry& entry);
    static void FixNubDescription(NubEntry* entry);
    static std::string GetRemoteSerialNumber(const char* host);
    static int CompareNubDescriptions(const NubEntry& a, const NubEntry& b);
    static bool GetQueryValue(const char* query, const char* name, std::string* value);
    static bool GetQueryInt(const char* query, const char* name, int* number);

    // The list as it stands (for the answer and for tests; read under Semaphore2).
    static int NubCount();
    static const NubEntry& Nub(int index);
};
