// The handler of "/bitfile": FPGA bitfile upload into the program directory, firmware upload into
// memory with its validation, the burn of the validated image into flash, the reboot, and the
// progress polls of the pages. QEV_BinaryUploader reads the one file of a multipart form body and
// carries the steps that work on the uploaded bytes.
#pragma once

#include "platform/httpd/httpd_filehandler.h"
#include "platform/httpd/httpd_multipart.h"
#include "steward/portald/upload_record.h"

#include <cstdint>
#include <string>

// Parse results besides the kit's connection codes.
constexpr int kUploadEmptyFile = 666;

class QEV_BinaryUploader : public HttpdMultipartCgiParser {
public:
    static constexpr size_t kMaxFileName = 127;
    static constexpr int kFramingWaitMs = 200000;
    static constexpr int kHeaderLineWaitMs = 1000;
    static constexpr int kDataWaitMs = 10000;

    // Over one request; the file's data may be at most maxBytes long.
    QEV_BinaryUploader(HttpdRequest& request, UploadRecord& record, uint64_t maxBytes);
    ~QEV_BinaryUploader() override;

    const std::string& GetFileName() const { return _fileName; }
    // Reads the file part into the record's buffer: 0, 9 (not multipart, or other framing than one
    // file part), 3 (timeout), 666 (no data), 7 (no buffer, or more than maxBytes), or another
    // code of the connection.
    int Parse() override;
    // Writes the buffer to a temporary file beside the path and renames it over the path when all
    // is written (mode 0644).
    bool WriteToFile(const std::string& path);
    bool ValidateFirmwareImage();
    bool EraseFlash();
    bool BurnFirmwareImage();

private:
    int ReadFraming();
    UploadRecord& _record;
    uint64_t _maxBytes;
    std::string _fileName;
};

class QEV_VideoBitfileHandler : public HttpdFileHandler {
public:
    // Largest firmware image: region B's room.
    static constexpr uint64_t kMaxFirmwareBytes = 287ull * 131072;

    QEV_VideoBitfileHandler(HttpdFileSystem* fs, const char* root, const char* prefix);
    ~QEV_VideoBitfileHandler() override;

    bool Handle(HttpdRequest& request) override;
    virtual int UpdateOverallProgress();
    virtual bool ProcessPost(HttpdRequest& request);
    virtual bool RespondBitfileUploadStatus(HttpdRequest& request);
    virtual bool RespondFirmwareUploadStatus(HttpdRequest& request);

    // The pauses between the steps (seconds); tests replace them. Null restores the real wait.
    using PauseFunction = void (*)(unsigned seconds);
    static void SetPauseForTest(PauseFunction pause);

    // A base name the program directory takes as a bitfile: letters, digits, '.', '_', '-', not
    // starting with '.' or '-', ending in ".bit", ".bit.gz" or ".bit.bz2".
    static bool IsBitfileName(const std::string& name);
    // Whether the bytes begin as a file of that name's form does (.bit preamble, gzip or bzip2).
    static bool HasBitfileContent(const std::string& name, const uint8_t* data, size_t size);

private:
    bool UploadBitfile(HttpdRequest& request);
    bool UploadFirmware(HttpdRequest& request);
    bool BurnFirmware(HttpdRequest& request);
};
