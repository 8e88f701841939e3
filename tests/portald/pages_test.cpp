// The page image built into portald: every file is served after a Digest login, every script
// parses, and our own scripts put no text from the unit or the network into a page as markup.
#include "portald_process.h"

#include "platform/httpd/httpd_fs.h"
#include "steward/portald/portald_setup.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace portaldtest;

namespace {

// Every file of the image, by full path.
std::vector<const HttpdFile*> FilesOf(const HttpdRomFileSystem& fs, const std::string& dir = "/")
{
    // Walks the tree depth first from dir: directories are only descended, never returned, and a
    // dir or child that Find does not know adds nothing, so an image without "/" gives an empty
    // list.
    std::vector<const HttpdFile*> out;
    const HttpdFile* d = fs.Find(dir);
    if (!d)
        return out;
    for (const std::string& name : d->children) {
        // The root joins without a second slash: child "js" of "/" becomes "/js", and "http.js"
        // under it "/js/http.js".
        std::string path = (dir == "/" ? "/" : dir + "/") + name;
        const HttpdFile* f = fs.Find(path);
        if (f && f->directory) {
            std::vector<const HttpdFile*> sub = FilesOf(fs, path);
            out.insert(out.end(), sub.begin(), sub.end());
        } else if (f) {
            out.push_back(f);
        }
    }
    return out;
}

// The body of the last answer (curl --digest -i prints the 401 challenge before it).
std::string BodyOf(const std::string& answer)
{
    // last ends at the final answer: the first search finds the opening status line at 0, and each
    // later hit is the blank line right before another status line. For "HTTP/1.1 401
    // ...\r\n\r\nHTTP/1.1 200 ...\r\n\r\nbody", last is the blank line ahead of the 200, the
    // search below starts 4 past it, finds the end of the 200's headers and returns "body".
    size_t last = 0;
    for (size_t at = answer.find("HTTP/1."); at != std::string::npos; at = answer.find("\r\n\r\nHTTP/1.", at + 1))
        last = at;
    size_t end = answer.find("\r\n\r\n", last == 0 ? 0 : last + 4);
    // An answer with no blank line after its headers gives "".
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

}  // namespace

TEST(PortaldPages, EveryFileIsServedAndEveryScriptParses)
{
    // Mounts the same image portald is built with, so the files listed here are the ones the
    // server is asked for below.
    HttpdMemoryDataSource source(kPortaldPageImage, kPortaldPageImage_size);
    HttpdRomFileSystem fs;
    ASSERT_EQ(fs.Mount(&source), 0) << fs.LastError();
    std::vector<const HttpdFile*> files = FilesOf(fs);

    std::set<std::string> paths;
    for (const HttpdFile* f : files)
        paths.insert(f->path);
    for (const char* page : {"/index.html",
                             "/avio.html",
                             "/audio.html",
                             "/convert.html",
                             "/tweak.html",
                             "/procamp.html",
                             "/caption.html",
                             "/misc.html",
                             "/network.html",
                             "/snmp.html",
                             "/alarm_config.html",
                             "/testsignals.html",
                             "/firmware.html",
                             "/firmware.thtm",
                             "/firmware_confirm.thtm",
                             "/firmware_results.thtm",
                             "/firmware_confirm.html",
                             "/update_bitfile.html",
                             "/beergoggles.html",
                             "/robots.txt",
                             "/favicon.ico",
                             "/js/prototype.js"})
        EXPECT_TRUE(paths.count(page)) << page << " is not in the image";

    kx9test::TempRoot root;
    // port=0 lets portald take a free port, which WaitUntilServing reads back from its port file.
    WriteSettings("port=0\nbind=127.0.0.1\nthreads=8\n");
    Portald portald;
    ASSERT_TRUE(portald.WaitUntilServing()) << portald.Err();
    const std::string base = "http://127.0.0.1:" + std::to_string(portald.Port());

    for (const HttpdFile* f : files) {
        std::string answer = Curl({"--digest", "-u", "reader:mint"}, base + f->path);
        EXPECT_EQ(StatusOf(answer), 200) << f->path << "\n" << answer.substr(0, 400);
        // Only names ending in ".js" go on to the body checks; a name shorter than 3 characters
        // cannot end so.
        if (f->path.size() < 3 || f->path.compare(f->path.size() - 3, 3, ".js") != 0)
            continue;
        std::string body = BodyOf(answer);
        // An equal size shows the script came through whole, with nothing of the challenge answer
        // left in front of it.
        EXPECT_EQ(body.size(), f->size) << f->path;
        const std::string file = root.Host("/served.js");
        // The temporary stream is closed at the end of this statement, so node reads the whole
        // body; each script overwrites the one before it.
        std::ofstream(file, std::ios::binary) << body;
        kx9test::ToolResult check = kx9test::RunTool("node", std::vector<std::string>{"--check", file});
        EXPECT_EQ(check.status, 0) << f->path << " does not parse:\n" << check.output;
        if (f->path == "/js/http.js") {
            kx9test::ToolResult cases = kx9test::RunTool("node", std::vector<std::string>{HTTP_JS_CHECK, file});
            EXPECT_EQ(cases.status, 0) << cases.output;
        }
        // Text from the unit or the network goes in as textContent; answers are parsed, not run.
        if (f->path != "/js/prototype.js") {
            // A plain substring search: a sink named in a comment or a string fails the test as
            // well.
            for (const char* sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(",
                                     "new Function", "evalJSON", ".update(", "evalScripts"})
                EXPECT_EQ(body.find(sink), std::string::npos) << f->path << " uses " << sink;
        }
    }
    // "/" is the status page.
    EXPECT_EQ(BodyOf(Curl({"--digest", "-u", "reader:mint"}, base + "/")),
              BodyOf(Curl({"--digest", "-u", "reader:mint"}, base + "/index.html")));
    // SIGINT is the clean stop, which Wait must see end with status 0.
    portald.Interrupt();
    EXPECT_EQ(portald.Wait(), 0);
}
