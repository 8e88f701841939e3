/*
 * Handles the /bitfile paths: uploading FPGA bitfiles into the program directory, uploading and
 * validating a firmware image, erasing flash and burning that image, rebooting, and answering
 * progress polls with JavaScript. QEV_BinaryUploader reads one multipart file part straight into
 * the process-wide UploadRecord buffer. It then runs the write, digest, erase and burn stages on
 * that buffer and updates the record's stage percent. The handler's POST methods hold the record's
 * operation lock for a whole operation and step its state number, while the status GETs read the
 * record's progress without that lock. A burn needs an earlier upload that ValidateFirmwareImage
 * marked as validated.
 */
#include "steward/portald/qev_video_bitfile_handler.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/httpd/js_escape.h"
#include "platform/httpd/md5_hex.h"
#include "platform/paths.h"
#include "qrb6projects/classes/xilinxprogram.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/kx9_upgrader.h"
#include "steward/portald/portald_settings.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr const char* kUploadBitfilePath = "/bitfile/upload";
constexpr const char* kUploadFirmwarePath = "/bitfile/upload-fw";
constexpr const char* kBurnFirmwarePath = "/bitfile/burn-fw";
constexpr const char* kRebootPath = "/bitfile/reboot";
constexpr const char* kBitfileStatusPath = "/bitfile/upload/status";
constexpr const char* kFirmwareStatusPath = "/bitfile/upload/firmware-status";
constexpr const char* kBitfilePage = "/update_bitfile.html";
constexpr const char* kConfirmPage = "/firmware_confirm.thtm";
constexpr const char* kResultsPage = "/firmware_results.thtm";
constexpr const char* kDefaultFileName = "DEFAULT_UPLOAD_FILENAME";
// The number of bytes written or digested between stage-percent updates.
constexpr size_t kWritePiece = 2048;
constexpr size_t kDigestPiece = 2048;
// The number of bytes asked of BurnImageSection per call.
constexpr uint32_t kBurnSection = 40960;
// The number of sectors asked of EraseSectors per erase pass.
constexpr int kErasePass = 4;

void SleepSeconds(unsigned seconds) { plat::SleepMs(uint64_t(seconds) * 1000); }
// The pause used between stages, which SetPauseForTest can swap. It is atomic because request
// threads call it while a test may store a new one.
std::atomic<QEV_VideoBitfileHandler::PauseFunction> g_pause{&SleepSeconds};

void Pause(unsigned seconds) { g_pause.load()(seconds); }

// A whole percent, rounded down; for example, 1500 of 2048 gives 73. A total of 0 counts as
// complete (100) instead of dividing by zero.
int Percent(uint64_t done, uint64_t total) { return total ? static_cast<int>(done * 100 / total) : 100; }

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    // Compares the last strlen(tail) characters; a string shorter than tail never matches.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Status 200 with the headers of a progress poll's JavaScript answer.
void StartScriptAnswer(HttpdRequest& request)
{
    request.SetStatus(200);
    request.AddHeader("Cache-Control", "no-cache");
    request.AddHeader("Content-Type", "text/javascript");
}

// The text after the last '/' or '\' of an uploaded file name (browsers on Windows send the path).
std::string BaseName(const std::string& name)
{
    // For example, "C:\dir\a.bit" gives "a.bit", and a name without any separator is returned
    // unchanged.
    const size_t at = name.find_last_of("/\\");
    return at == std::string::npos ? name : name.substr(at + 1);
}

}  // namespace

// ---------------------------------------------------------------- QEV_BinaryUploader

QEV_BinaryUploader::QEV_BinaryUploader(HttpdRequest& request, UploadRecord& record, uint64_t maxBytes)
    : HttpdMultipartCgiParser(request), _record(record), _maxBytes(maxBytes)
{}

QEV_BinaryUploader::~QEV_BinaryUploader() = default;

// "--" and the boundary, then white space and line ends up to the part's headers: 0, 666 for the
// closing boundary (a form without a file part), or an error code.
int QEV_BinaryUploader::ReadFraming()
{
    HttpdRequest& r = Request();
    const std::string& boundary = Boundary();
    unsigned char c = 0, last = 0;
    // Any preamble before the first "--" pair is skipped. Every byte read waits at most
    // kFramingWaitMs.
    for (;;) {
        int rc = r.ReadByte(&c, kFramingWaitMs);
        if (rc != HTTPD_OK)
            return rc;
        if (last == '-' && c == '-')
            break;
        last = c;
    }
    // The boundary text must follow byte for byte; any other byte is a format error.
    for (char expected : boundary) {
        int rc = r.ReadByte(&c, kFramingWaitMs);
        if (rc != HTTPD_OK)
            return rc;
        if (c != static_cast<unsigned char>(expected))
            return HTTPD_ERR_FORMAT;
    }
    for (;;) {
        int rc = r.ReadByte(&c, kFramingWaitMs);
        if (rc != HTTPD_OK)
            return rc;
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        if (c == '\n')
            return HTTPD_OK;
        if (c == '-') {
            rc = r.ReadByte(&c, kFramingWaitMs);
            if (rc != HTTPD_OK)
                return rc;
            return c == '-' ? kUploadEmptyFile : HTTPD_ERR_FORMAT;
        }
        return HTTPD_ERR_FORMAT;
    }
}

// Reads the single file part's data into the record buffer, sizing it from Content-Length instead
// of scanning for the boundary. The record is released first, and every later failure releases it
// again, so a failed Parse leaves no buffer. On success the buffer holds exactly the data and the
// stage percent is 100.
int QEV_BinaryUploader::Parse()
{
    HttpdRequest& r = Request();
    _record.Release();
    _record.SetStagePercent(0);
    if (!FindBoundary())
        return HTTPD_ERR_FORMAT;
    const uint64_t blen = Boundary().size();
    const long long contentLength = std::max(0LL, r.ContentLength());
    // Nothing is read or allocated for a body longer than the largest file plus its framing.
    if (uint64_t(contentLength) > _maxBytes + 2 * blen + 3 * kMaxHeaderLine + 12) {
        r.SetLastReq();
        return HTTPD_ERR_NOMEM;
    }
    int rc = ReadFraming();
    if (rc != HTTPD_OK)
        return rc;

    std::string disposition, type, blank;
    // The lines keep their line ends, as the comparison with "\r\n" shows. The length arithmetic
    // below counts those line ends.
    for (std::string* line : {&disposition, &type, &blank}) {
        rc = r.ReadLine(line, kMaxHeaderLine, kHeaderLineWaitMs);
        if (rc != HTTPD_OK)
            return rc;
    }
    // Exactly the two header lines of a browser's file field, then the empty line.
    if (strncasecmp(disposition.c_str(), "Content-Disposition:", 20) != 0 ||
        strncasecmp(type.c_str(), "Content-Type:", 13) != 0 || (blank != "\r\n" && blank != "\n"))
        return HTTPD_ERR_FORMAT;

    // The file name is the text between the last two double quotes (the filename parameter).
    _fileName.clear();
    // For example, form-data; name="f"; filename="a.bit" yields a.bit, cut to kMaxFileName
    // characters. The close > 0 test keeps close - 1 from wrapping around.
    const size_t close = disposition.rfind('"');
    if (close != std::string::npos && close > 0) {
        const size_t open = disposition.rfind('"', close - 1);
        if (open != std::string::npos)
            _fileName = disposition.substr(open + 1, std::min(close - open - 1, kMaxFileName));
    }
    if (_fileName.empty())
        _fileName = kDefaultFileName;

    // The body holds: "--", the boundary and a line end, the three lines, the data, then a line
    // end, "--", the boundary, "--" and a line end.
    const int64_t dataLength =
        int64_t(contentLength) - int64_t(2 * blen + disposition.size() + type.size() + blank.size() + 12);
    // Zero or fewer data bytes is reported as the empty-file case, not as an error.
    if (dataLength <= 0)
        return kUploadEmptyFile;
    if (uint64_t(dataLength) > _maxBytes) {
        r.SetLastReq();
        return HTTPD_ERR_NOMEM;
    }
    // Allocation comes only after both size checks, so at most _maxBytes is ever taken.
    if (!_record.Allocate(static_cast<size_t>(dataLength)))
        return HTTPD_ERR_NOMEM;
    rc = r.ReadN(_record.MutableBuffer(), static_cast<size_t>(dataLength), kDataWaitMs);
    // A timeout is only printed here; it still fails below, since rc is not HTTPD_OK.
    if (rc == HTTPD_ERR_TIMEOUT)
        std::fprintf(stderr, "  ReadN timeout error %d\n", rc);
    // The written data length only holds for one file part closed by the closing boundary: the
    // body must end with exactly that, and the data must hold no further delimiter.
    const std::string delimiter = "\r\n--" + Boundary();
    const std::string closing = delimiter + "--\r\n";
    if (rc == HTTPD_OK) {
        std::string tail(closing.size(), '\0');
        // The tail is the last closing.size() bytes that Content-Length leaves. A connection
        // closed before them is also turned into a format error.
        rc = r.ReadN(tail.data(), tail.size(), kDataWaitMs);
        if (rc == HTTPD_OK && (tail != closing ||
                               memmem(_record.Buffer(), _record.Size(), delimiter.data(), delimiter.size()) != nullptr))
            rc = HTTPD_ERR_FORMAT;
        else if (rc == HTTPD_ERR_CLOSED)
            rc = HTTPD_ERR_FORMAT;
    }
    if (rc != HTTPD_OK) {
        _record.Release();
        r.SetLastReq();
        return rc;
    }
    _record.SetStagePercent(100);
    return HTTPD_OK;
}

// Writes the buffer through plat::ReplaceFile with mode 0644 in kWritePiece steps, and the
// callback turns bytes written into the stage percent. Whether the callback ever ran decides which
// failure text is printed.
bool QEV_BinaryUploader::WriteToFile(const std::string& path)
{
    _record.SetStagePercent(0);
    bool opened = false;
    const size_t size = _record.Size();
    const bool ok = plat::ReplaceFile(path, _record.Buffer(), size, 0644, kWritePiece, [&](size_t written) {
        opened = true;
        _record.SetStagePercent(Percent(written, size));
    });
    if (!ok) {
        std::fprintf(stderr, opened ? "write() failed\n" : "fopen() failed\n");
        return false;
    }
    _record.SetStagePercent(100);
    return true;
}

// A KX9Upgrader that throws on construction rejects the image; otherwise it reports the sector
// count, which is stored in the record. The MD5 covers everything after the kImageHeaderSize
// header, and its hex text must pass CheckMD5. Only then is the record marked validated, which
// BurnFirmware requires.
bool QEV_BinaryUploader::ValidateFirmwareImage()
{
    _record.SetStagePercent(0);
    const uint8_t* image = _record.Buffer();
    const size_t size = _record.Size();
    if (!image || size < kImageHeaderSize)
        return false;
    try {
        uint32_t sectors = 0;
        KX9Upgrader upgrader(image, size, &sectors);
        _record.SetSectorsRequired(sectors);
        HttpdMD5 md5;
        const size_t total = size - kImageHeaderSize;
        // For example, a total of 5000 is digested in pieces of 2048, 2048 and 904, with the stage
        // percent at 40, 81 and 100.
        for (size_t done = 0; done < total;) {
            const size_t piece = std::min(kDigestPiece, total - done);
            md5.Update(image + kImageHeaderSize + done, piece);
            done += piece;
            _record.SetStagePercent(Percent(done, total));
        }
        const std::string digest = md5.HexDigest();
        std::fprintf(stderr, "  MD5 sig of firmware (%d) in memory >>%s<<\n", static_cast<int>(total), digest.c_str());
        if (!upgrader.CheckMD5(digest.c_str())) {
            std::fprintf(stderr, "  image failed validation\n");
            return false;
        }
    } catch (const UpgraderException&) {
        return false;
    }
    _record.SetStagePercent(100);
    _record.SetValidated(true);
    return true;
}

// Runs ceil(required / kErasePass) passes; for example, 10 required sectors give 3 passes. A
// negative count stops with failure. The percent uses the passes finished before each update, so
// it reads 0, 33 and 66, and reaches 100 only after the loop.
bool QEV_BinaryUploader::EraseFlash()
{
    _record.SetStagePercent(0);
    try {
        KX9Upgrader upgrader(_record.Buffer(), _record.Size(), nullptr);
        const uint32_t required = upgrader.SectorsRequired();
        const uint32_t passes = (required + kErasePass - 1) / kErasePass;
        for (uint32_t i = 0; i < passes; ++i) {
            const int count = upgrader.EraseSectors(kErasePass);
            if (count < 0) {
                std::cout << "Sectors from " << i * kErasePass << " do not read blank after their erase" << std::endl;
                return false;
            }
            if (count > 0)
                std::cout << "Erased sectors " << i * kErasePass << " to " << i * kErasePass + count - 1 << std::endl;
            _record.SetStagePercent(Percent(i, passes));
        }
    } catch (const UpgraderException&) {
        return false;
    }
    _record.SetStagePercent(100);
    return true;
}

// Burns the image in sections of up to kBurnSection bytes until the bytes written cover the buffer
// size, then finalizes it. A failed section, or one that writes zero bytes, stops the loop so it
// cannot spin without progress. Every failure, including an exception, releases the buffer.
bool QEV_BinaryUploader::BurnFirmwareImage()
{
    const uint64_t total = _record.Size();
    uint64_t remaining = total;
    _record.SetStagePercent(0);
    try {
        KX9Upgrader upgrader(_record.Buffer(), _record.Size(), nullptr);
        while (remaining > 0) {
            uint32_t written = 0;
            if (!upgrader.BurnImageSection(kBurnSection, &written) || written == 0) {
                std::cout << "Error burning image near byte # " << (total - remaining) << " . Exiting." << std::endl;
                _record.Release();
                return false;
            }
            remaining -= written;
            // For example, a total of 100000 with 59040 remaining gives 100 - 59 = 41.
            const int percent = static_cast<int>(100 - (100 * remaining / total));
            _record.SetStagePercent(percent);
            std::cout << percent << "% complete: " << (total - remaining) << "/" << total << std::endl;
        }
        if (!upgrader.FinalizeImage()) {
            std::cout << "Error finalizing upgraded image.  Exiting." << std::endl;
            _record.Release();
            return false;
        }
    } catch (const UpgraderException&) {
        _record.Release();
        return false;
    }
    _record.SetStagePercent(100);
    std::cout << "Burn of application code complete." << std::endl;
    return true;
}

// ---------------------------------------------------------------- QEV_VideoBitfileHandler

QEV_VideoBitfileHandler::QEV_VideoBitfileHandler(HttpdFileSystem* fs, const char* root, const char* prefix)
    : HttpdFileHandler(fs, prefix, root)
{}

QEV_VideoBitfileHandler::~QEV_VideoBitfileHandler() = default;

// A null pause restores SleepSeconds.
void QEV_VideoBitfileHandler::SetPauseForTest(PauseFunction pause) { g_pause.store(pause ? pause : &SleepSeconds); }

// Accepts only letters, digits, '.', '_' and '-', with no leading '.' or '-', ending in .bit,
// .bit.gz or .bit.bz2 with something before that ending. So "../x.bit" and ".bit" are refused, and
// "top_1.bit.gz" is accepted.
bool QEV_VideoBitfileHandler::IsBitfileName(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name[0] == '-')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    for (const char* tail : {".bit", ".bit.gz", ".bit.bz2"})
        if (EndsWith(name, tail) && name.size() > std::strlen(tail))
            return true;
    return false;
}

// The leading bytes must match the form the ending names: CQRB6XilinxProgram::kPreamble for .bit,
// or the gzip or bzip2 signature for the compressed forms. A buffer shorter than that signature
// fails.
bool QEV_VideoBitfileHandler::HasBitfileContent(const std::string& name, const uint8_t* data, size_t size)
{
    auto startsWith = [&](const uint8_t* magic, size_t n) { return size >= n && std::memcmp(data, magic, n) == 0; };
    static const uint8_t kGzip[2] = {0x1F, 0x8B};
    static const uint8_t kBzip2[3] = {'B', 'Z', 'h'};
    if (EndsWith(name, ".bit"))
        return startsWith(CQRB6XilinxProgram::kPreamble, sizeof CQRB6XilinxProgram::kPreamble);
    if (EndsWith(name, ".bit.gz"))
        return startsWith(kGzip, sizeof kGzip);
    if (EndsWith(name, ".bit.bz2"))
        return startsWith(kBzip2, sizeof kBzip2);
    return false;
}

int QEV_VideoBitfileHandler::UpdateOverallProgress() { return TheUploadRecord().UpdateOverallProgress(); }

bool QEV_VideoBitfileHandler::Handle(HttpdRequest& request)
{
    if (!IsMe(request))
        return false;
    const std::string& path = request.Path();
    if (request.IsMethod("POST")) {
        const bool known = path == kUploadFirmwarePath || path == kBurnFirmwarePath || path == kUploadBitfilePath ||
                           path == kRebootPath;
        // On success, each upload path redirects to its next page. The reboot path has already set
        // its redirect to "/" in ProcessPost.
        if (ProcessPost(request)) {
            if (path == kUploadFirmwarePath)
                request.Redirect(kConfirmPage);
            else if (path == kBurnFirmwarePath)
                request.Redirect(kResultsPage);
            else if (path == kUploadBitfilePath)
                request.Redirect(kBitfilePage);
            return true;
        }
        // After one of the four known POSTs fails, the overall percent is set to 100, Pause waits
        // 10 seconds, and the browser goes to the results page. An unknown POST path already got
        // its 500 from ProcessPost.
        if (known) {
            TheUploadRecord().SetOverallPercent(100);
            Pause(10);
            request.Redirect(kResultsPage);
        }
        return true;
    }
    if (request.IsMethod("GET") && path == kBitfileStatusPath) {
        // The bitfile poll needs a query string and answers 400 without one.
        if (!request.Query())
            request.SendStatus(400);
        else
            RespondBitfileUploadStatus(request);
        return true;
    }
    if (request.IsMethod("GET") && path == kFirmwareStatusPath) {
        RespondFirmwareUploadStatus(request);
        return true;
    }
    // Any other method or path is sent to the bitfile page.
    request.Redirect(kBitfilePage);
    return true;
}

bool QEV_VideoBitfileHandler::ProcessPost(HttpdRequest& request)
{
    const std::string& path = request.Path();
    if (path == kUploadBitfilePath)
        return UploadBitfile(request);
    if (path == kUploadFirmwarePath)
        return UploadFirmware(request);
    if (path == kBurnFirmwarePath)
        return BurnFirmware(request);
    // The redirect is set before Reboot is called. Without a configurator nothing reboots, but
    // true is still returned.
    if (path == kRebootPath) {
        request.Redirect("/");
        if (KX9_Configurator* configurator = TheConfigurator())
            configurator->Reboot("2");
        return true;
    }
    request.SendStatus(500);
    return false;
}

bool QEV_VideoBitfileHandler::UploadBitfile(HttpdRequest& request)
{
    UploadRecord& record = TheUploadRecord();
    std::lock_guard<std::mutex> operation(record.OperationLock());
    QEV_BinaryUploader uploader(request, record, uint64_t(PortaldCurrentSettings().maxBitfileBytes));
    const int rc = uploader.Parse();
    // An empty form is not an error: it sets overall 100 and state 3 and returns true, so Handle
    // redirects back to the bitfile page.
    if (rc == kUploadEmptyFile) {
        record.SetOverallPercent(100);
        record.SetState(3);
        return true;
    }
    // Only a bitfile of a plain name and of its form goes into the program directory, written
    // whole before it replaces the old one: frontd never finds a truncated or foreign file there.
    const std::string name = BaseName(uploader.GetFileName());
    if (rc != HTTPD_OK || !IsBitfileName(name) || !HasBitfileContent(name, record.Buffer(), record.Size())) {
        if (rc == HTTPD_OK)
            std::fprintf(stderr, "QEV_VideoBitfileHandler: \"%s\" is no bitfile; not saved\n", JsEscape(name).c_str());
        record.SetState(3);
        return false;
    }
    KX9_Configurator* configurator = TheConfigurator();
    // Without a configurator the directory is /usr/local/bin/; either way the path goes through
    // plat::HostPath.
    const std::string directory = configurator ? configurator->BitfileDirectory() : "/usr/local/bin/";
    if (!uploader.WriteToFile(plat::HostPath(directory + name))) {
        record.SetState(3);
        return false;
    }
    return true;
}

// Parses with the kMaxFirmwareBytes cap and then validates. The state steps 2, 4, 5, 7 and 10,
// with one-second pauses between them. A local-only configurator ends it after the parse with
// state 1 and overall 100. The buffer is kept for BurnFirmware.
bool QEV_VideoBitfileHandler::UploadFirmware(HttpdRequest& request)
{
    UploadRecord& record = TheUploadRecord();
    std::lock_guard<std::mutex> operation(record.OperationLock());
    record.SetState(2);
    record.SetOverallPercent(0);
    QEV_BinaryUploader uploader(request, record, kMaxFirmwareBytes);
    // Any result other than HTTPD_OK, including the empty-file case, sets state 3.
    if (uploader.Parse() != HTTPD_OK) {
        record.SetState(3);
        return false;
    }
    KX9_Configurator* configurator = TheConfigurator();
    if (configurator && configurator->IsLocalOnly()) {
        std::fprintf(stderr, "Local only, redirecting\n");
        record.SetState(1);
        record.SetOverallPercent(100);
        return false;
    }
    record.SetState(4);
    Pause(1);
    record.SetState(5);
    if (!uploader.ValidateFirmwareImage()) {
        record.SetState(6);
        return false;
    }
    record.SetState(7);
    Pause(1);
    record.SetState(10);
    record.SetOverallPercent(100);
    Pause(1);
    std::fprintf(stderr, "DONE WITH UPLOAD/VERIFY\n");
    return true;
}

bool QEV_VideoBitfileHandler::BurnFirmware(HttpdRequest& request)
{
    UploadRecord& record = TheUploadRecord();
    std::lock_guard<std::mutex> operation(record.OperationLock());
    std::fprintf(stderr, "STARTING ERASE/BURN\n");
    record.SetState(11);
    record.SetOverallPercent(0);
    // Without a buffer, or without the validated mark from ValidateFirmwareImage, it stops at
    // state 12 before erasing.
    if (!record.Buffer() || !record.Validated()) {
        record.SetState(12);
        return false;
    }
    // A cap of 0, because this uploader never parses; it only erases and burns the buffered image.
    QEV_BinaryUploader uploader(request, record, 0);
    record.SetState(13);
    Pause(1);
    record.SetState(14);
    std::fprintf(stderr, "STARTING ERASE\n");
    // The erase runs through states 13 to 16 and the burn through states 17 to 19. Each failure
    // sets its own state (15 or 18) and releases the buffer, and success releases it as well.
    if (!uploader.EraseFlash()) {
        record.SetState(15);
        record.Release();
        return false;
    }
    record.SetState(16);
    Pause(1);
    record.SetState(17);
    if (!uploader.BurnFirmwareImage()) {
        record.SetState(18);
        record.Release();
        return false;
    }
    record.SetState(19);
    record.SetOverallPercent(100);
    record.Release();
    Pause(1);
    return true;
}

// Refreshes the overall percent in the record, then answers a JavaScript object with the overall
// and stage percents and the message of the current state. The text is JsEscape'd for the string
// literals.
bool QEV_VideoBitfileHandler::RespondFirmwareUploadStatus(HttpdRequest& request)
{
    UpdateOverallProgress();
    const UploadProgress p = TheUploadRecord().Progress();
    StartScriptAnswer(request);
    request.Printf(
        "var upload_status = new Object();\n"
        "upload_status = { overall_percent:\"%d\", overall_message:\"%s\", stage_percent:\"%d\", "
        "stage_message:\"%s\" };\n",
        p.overallPercent, JsEscape("Overall Progress").c_str(), p.stagePercent,
        JsEscape(GetUpgradeState(p.state).message).c_str());
    return true;
}

bool QEV_VideoBitfileHandler::RespondBitfileUploadStatus(HttpdRequest& request)
{
    const char* query = request.Query();
    int percent = 0;
    KX9_Configurator* configurator = TheConfigurator();
    // The configurator's percent is read only when the query's first kUploadNameChars characters
    // match "new_bitfile". Otherwise the percent stays 0.
    if (query && configurator && std::strncmp(query, "new_bitfile", KX9_Configurator::kUploadNameChars) == 0)
        percent = configurator->GetUploadPercent("new_bitfile");
    StartScriptAnswer(request);
    // percent + 1 is sent, so 0 is reported as 1 and 99 as 100.
    request.Printf("var upload_status = new Object();\nupload_status = { name:\"%s\", percent:\"%d\" };\n",
                   JsEscape("new_bitfile").c_str(), percent + 1);
    return true;
}
