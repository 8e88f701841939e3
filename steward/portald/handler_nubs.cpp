#include "steward/portald/handler_nubs.h"

#include "platform/httpd/js_escape.h"
#include "qrb6projects/classes/status.h"
#include "steward/portald/nub_discovery.h"
#include "steward/portald/portald_settings.h"

#include <arpa/inet.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The semaphore is made when the program starts; without it no discovery could ever run.
struct DiscoverySemaphore {
    sem_t sem;
    DiscoverySemaphore()
    {
        if (sem_init(&sem, 0, 1) != 0) {
            std::fprintf(stderr, "Semaphore2 call to sem_init failed: %s\n", std::strerror(errno));
            std::exit(-1);
        }
    }
};

DiscoverySemaphore gSemaphore;

NubEntry gNubs[QEV_NubsHandler::kMaxNubs];
int gNubCount = 0;

// Copies text into a field of `size` bytes: at most size-1 characters and a NUL.
void CopyText(char* field, size_t size, const char* text)
{
    const size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

}  // namespace

Semaphore2::Semaphore2()
{
    while (!(_held = sem_wait(&gSemaphore.sem) == 0)) {
        if (errno != EINTR) {
            std::fprintf(stderr, "Semaphore2(): call to sem_wait failed: %s\n", std::strerror(errno));
            break;
        }
    }
}

Semaphore2::~Semaphore2()
{
    if (_held && sem_post(&gSemaphore.sem) != 0)
        std::fprintf(stderr, "~Semaphore2(): call to sem_post failed: %s\n", std::strerror(errno));
}

QEV_NubsHandler::QEV_NubsHandler(const char* prefix) : HttpdHandler(prefix)
{
    QRB6SetRemotePort(uint16_t(PortaldCurrentSettings().remotePort));
}

QEV_NubsHandler::~QEV_NubsHandler() = default;

int QEV_NubsHandler::NubCount() { return gNubCount; }
const NubEntry& QEV_NubsHandler::Nub(int index) { return gNubs[index]; }

bool QEV_NubsHandler::Handle(HttpdRequest& request)
{
    if (!IsMe(request) || request.Query() == nullptr || std::strstr(request.Query(), "discover_nubs") == nullptr)
        return false;
    return HandleDiscoverNubs(request);
}

bool QEV_NubsHandler::HandleDiscoverNubs(HttpdRequest& request)
{
    // A discovery sends queries on the network and replaces the list: not for a page of
    // another site. Browsers send no Fetch metadata to a unit's plain-HTTP address, and a
    // navigation under the "no-referrer" policy neither Origin nor Referer: the request must
    // also carry the header the unit's own pages set on their scripts' requests. No navigation
    // or form can send it, and a script of another site only after a cross-origin preflight,
    // which the unit never grants.
    if (request.RefuseFromOtherSite())
        return true;
    if (request.Header(kPageScriptHeader) == nullptr) {
        request.SendStatus(403);
        return true;
    }
    int boardType = int(kDefaultBoardType);
    const char* query = request.Query();
    if (std::strstr(query, "board_type") != nullptr && !GetQueryInt(query, "board_type", &boardType))
        boardType = int(kDefaultBoardType);

    // One lock from the start of the run until its list is written: a second request waits and
    // then runs a discovery of its own.
    Semaphore2 lock;
    RunNubDiscovery(ULWord(boardType));

    const char* agent = request.Header("User-Agent");
    if (agent != nullptr && std::strstr(agent, "Safari") != nullptr && std::strstr(request.Method(), "POST") != nullptr)
        request.SetLastReq();
    request.SetStatus(200);
    request.AddHeader("Cache-Control", "no-cache");
    request.AddHeader("Content-Type", "text/javascript");
    std::string body = "[\n";
    bool first = true;
    for (int i = 0; i < gNubCount; ++i) {
        const NubEntry& e = gNubs[i];
        if (e.description[0] == '\0')
            continue;
        if (!first)
            body += ",\n";
        first = false;
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, "\", boardType:\"%d\", boardNumber:\"%d\", boardID:\"%d\"  }",
                      int(e.boardType), int(e.boardNumber), int(e.boardID));
        body += "{hostname:\"" + JsEscape(e.address) + "\", description:\"" + JsEscape(e.description) + numbers;
    }
    body += "];\n";
    request.Write(body);
    return true;
}

void QEV_NubsHandler::RunNubDiscovery(ULWord boardType)
{
    const PortaldSettings& settings = PortaldCurrentSettings();
    ClearNubList();
    std::vector<struct sockaddr_in> addresses(kMaxUnits);
    std::vector<DiscoveryRecord> records(kMaxUnits);
    for (int pass = 0; pass < kPasses; ++pass) {
        std::fill(addresses.begin(), addresses.end(), sockaddr_in{});
        std::memset(records.data(), 0, records.size() * sizeof(DiscoveryRecord));
        int units = 0;
        const int rc =
            DiscoverUnits(settings.discoveryAddress.c_str(), boardType, kMaxUnits, addresses.data(), records.data(),
                          &units, 0, kQueriesPerPass, uint16_t(settings.discoveryPort), settings.discoveryWaitMs);
        if (rc == kDiscoverySocketFailed) {
            ClearNubList();  // the run fails with the message printed: the answer is the empty list
            return;
        }
        for (int u = 0; u < units; ++u) {
            char address[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &addresses[size_t(u)].sin_addr, address, sizeof address);
            const DiscoveryRecord& record = records[size_t(u)];
            for (ULWord b = 0; b < record.NumBoards(); ++b) {
                NubEntry entry{};
                entry.boardNumber = record.BoardNumber(b);
                entry.boardType = record.BoardType(b);
                entry.boardID = record.BoardID(b);
                CopyText(entry.description, sizeof entry.description, record.Description(b));
                CopyText(entry.address, sizeof entry.address, address);
                if (IsNubListed(entry))
                    continue;
                FixNubDescription(&entry);
                gNubs[gNubCount++] = entry;
                if (gNubCount == kMaxNubs)
                    return;  // a full list stays in discovery order
            }
        }
    }
    std::stable_sort(gNubs, gNubs + gNubCount,
                     [](const NubEntry& a, const NubEntry& b) { return CompareNubDescriptions(a, b) < 0; });
}

void QEV_NubsHandler::ClearNubList()
{
    gNubCount = 0;
    std::memset(gNubs, 0, sizeof gNubs);
}

bool QEV_NubsHandler::IsNubListed(const NubEntry& entry)
{
    for (int i = 0; i < gNubCount; ++i) {
        const NubEntry& e = gNubs[i];
        if (e.boardNumber == entry.boardNumber && e.boardType == entry.boardType && e.boardID == entry.boardID &&
            std::strncmp(e.address, entry.address, sizeof e.address) == 0)
            return true;
    }
    return false;
}

void QEV_NubsHandler::FixNubDescription(NubEntry* entry)
{
    std::string text;
    const char* separator = std::strstr(entry->description, ": ");
    if (std::strstr(entry->description, ": KX9") != nullptr)
        text = GetRemoteSerialNumber(entry->address);
    else if (separator != nullptr)
        text = separator + 2;
    else
        text = entry->description;
    CopyText(entry->description, sizeof entry->description, text.c_str());
}

std::string QEV_NubsHandler::GetRemoteSerialNumber(const char* host)
{
    CQRB6Status status(0, false, 64, host);
    std::string text;
    if (status.BoardOpened())
        status.GetSerialNumberString(text);
    return text;
}

int QEV_NubsHandler::CompareNubDescriptions(const NubEntry& a, const NubEntry& b)
{
    return strncasecmp(a.description, b.description, sizeof a.description);
}

bool QEV_NubsHandler::GetQueryValue(const char* query, const char* name, std::string* value)
{
    return query != nullptr && HttpdGetQueryValue(query, name, value);
}

bool QEV_NubsHandler::GetQueryInt(const char* query, const char* name, int* number)
{
    std::string value;
    if (!GetQueryValue(query, name, &value) || value.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return false;
    *number = int(v);
    return true;
}
