// "/options" against the frontd stand-in in process: the handler is driven with requests built
// without a connection, and its JavaScript answers are evaluated with node.
#include "tests/portald_options/handler_fixture.h"
#include "tests/portald_options/node_eval.h"

#include "params/param_descriptor.h"
#include "steward/portald/handler_options.h"
#include "steward/portald/kx9_configurator.h"
#include "steward/portald/web_param_tables.h"
#include "tests/support/run_tool.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr eParam_t kAlarm = 0xFE020000;
constexpr eParam_t kFrameRates = 0x03030000;
constexpr eParam_t kSysName = 0x32050000;
constexpr eParam_t kRemoteControl = 0x23010000;
// Content type that the POST helper and the decline cases use for form bodies.
const char* const kForm = "application/x-www-form-urlencoded";

// Fixture for "/options". Requests are built without a connection, with the user set directly, and
// `taken` keeps the last `Handle` result.
class OptionsTest : public HandlerTest {
protected:
    // GETs run as "reader" unless a user is given, and the extra headers are moved into the
    // request unchanged.
    std::unique_ptr<HttpdRequest> Get(const std::string& target, const std::string& user = "reader",
                                      std::vector<std::pair<std::string, std::string>> headers = {})
    {
        auto request = std::make_unique<HttpdRequest>("GET", target, std::move(headers));
        request->SetUser(user);
        taken = handler.Handle(*request);
        return request;
    }
    // POSTs always go to "/options" as "admin" with a form Content-type appended to any given
    // headers.
    std::unique_ptr<HttpdRequest> Post(const std::string& body,
                                       std::vector<std::pair<std::string, std::string>> headers = {})
    {
        headers.emplace_back("Content-type", kForm);
        auto request = std::make_unique<HttpdRequest>("POST", "/options", headers, body);
        request->SetUser("admin");
        taken = handler.Handle(*request);
        return request;
    }
    // Writes the answer body to a scratch file and returns the JSON text node prints for `expr`,
    // where `r` is the evaluated answer.
    std::string Node(const HttpdRequest& answer, const std::string& expr = "r")
    {
        return portaldtest::NodeValue(answer.Body(), expr, root.Host("/answer.js"));
    }
    // Settles the peer first, so a set queued just before is already in the log when it is
    // searched.
    bool LogHasSet(const std::string& paramHex)
    {
        Settle();
        return LogHas("set config 0 param " + paramHex);
    }

    QEV_DeviceConfigHandler handler{"/options"};
    bool taken = false;
};

// Formats an id the way the peer logs it: eight upper-case hex digits after "0x". For example
// 0x1010300 becomes "0x01010300". Sixteen bytes hold the ten characters and the terminator.
std::string Hex(eParam_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(id));
    return text;
}

// Builds the JSON that node prints for an option list. Each value is its index as a string, and
// "selected" is the string "true" or "false". For example, Items({"a","b"},{1}) gives
// [{"value":"0","text":"a","selected":"false"},{"value":"1","text":"b","selected":"true"}].
std::string Items(const std::vector<std::string>& texts, const std::vector<int>& selected)
{
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        const bool on = std::find(selected.begin(), selected.end(), int(i)) != selected.end();
        out += std::string(i ? "," : "") + "{\"value\":\"" + std::to_string(i) + "\",\"text\":\"" + texts[i] +
               "\",\"selected\":\"" + (on ? "true" : "false") + "\"}";
    }
    return out + "]";
}

TEST_F(OptionsTest, GetAnswersEvaluateToTheirLists)
{
    // The position of each text is its option value, so the bit tests below pick entries by index.
    const std::vector<std::string> alarmTexts = {"None",
                                                 "HW Error",
                                                 "SW Error",
                                                 "Format Error",
                                                 "Int. Voltage 1 Fault",
                                                 "Int. Voltage 2 Fault",
                                                 "Power Supply 1 Off",
                                                 "Power Supply 2 Off",
                                                 "Int. Voltage 5 Fault",
                                                 "Int. Voltage 6 Fault",
                                                 "Int. Voltage 7 Fault",
                                                 "Int. Voltage 8 Fault",
                                                 "Over Temp Fault",
                                                 "Input Error",
                                                 "Safe Boot Mode"};
    // Each row may first put a value into the peer (setID 0 skips this), then GETs a target and
    // compares the JSON of `expr` against `value`.
    const struct {
        const char* what;
        eParam_t setID;  // 0: nothing set first
        int setValue;
        std::string target;
        std::string expr;
        std::string value;  // JSON of expr
    } cases[] = {
        {"frame-rate list", 0, 0, "/options?eParamID_FrameRateMode", "r",
         Items({"59.94 / 23.98", "50 / 25", "60 / 24"}, {0})},
        {"Alarm word 5 selects options 1 and 3", kAlarm, 5, "/options?eParamID_Alarm", "r", Items(alarmTexts, {1, 3})},
        {"Alarm word 0 selects None", kAlarm, 0, "/options?eParamID_Alarm", "r", Items(alarmTexts, {0})},
        {"a row without texts", 0, 0, "/options?eParamID_AudioDelay", "r", "[]"},
        {"a name not in the table", 0, 0, "/options?noSuchName", "r",
         "[{\"value\":\"0\",\"text\":\"BOGUS_VALUE_FOR_NON_PARAM\",\"selected\":\"true\"}]"},
        {"several parameters of configuration 2", kRemoteControl, 1,
         "/options?multiple_params&configid=2&param=eParamID_Remote&param=eParamID_Keyer",
         "r.map(b => [b.configID, b.paramID, b.options.map(o => o.text + (o.selected == 'true' ? '*' : ''))])",
         "[[\"2\",\"eParamID_Remote\",[\"Local+Remote*\",\"Local Only\",\"Remote Only\"]],"
         "[\"2\",\"eParamID_Keyer\",[\"BOGUS_VALUE_FOR_NON_PARAM*\"]]]"},
        {"range from the descriptor", 0, 0, "/options?get_range&paramID=eParamID_AudioDelay", "param_range",
         "{\"range_min\":\"" + std::to_string(GetParamMinimum(0x04020000)) + "\",\"range_max\":\"" +
             std::to_string(GetParamMaximum(0x04020000)) + "\"}"},
        {"captions", 0, 0, "/options?eParamID_ClosedCaptioningPresent", "r.map(o => o.text + o.selected)",
         "[\"Presentfalse\",\"Not Presenttrue\"]"},
    };
    for (const auto& c : cases) {
        // The value is set before the GET so the answer's selection reflects it. For example,
        // Alarm word 5 is binary 101, bits 0 and 2, which select options 1 and 3.
        if (c.setID)
            peer->SetValue(c.setID, c.setValue);
        auto a = Get(c.target);
        EXPECT_TRUE(taken) << c.what;
        EXPECT_EQ(a->Status(), 200) << c.what;
        EXPECT_EQ(a->AnswerHeader("Content-Type"), "text/javascript") << c.what;
        EXPECT_EQ(a->AnswerHeader("Cache-Control"), "no-cache") << c.what;
        // On a mismatch the raw body is printed as well, since node's JSON alone hides the
        // formatting.
        EXPECT_EQ(Node(*a, c.expr), c.value) << c.what << "\n" << a->Body();
    }
}

TEST_F(OptionsTest, ByteExactFormats)
{
    auto list = Get("/options?eParamID_FrameRateMode");
    // The exact text a page receives: one object per line item, keys unquoted, closed by "];" and
    // a newline.
    EXPECT_EQ(list->Body(),
              "[\n{value:\"0\", text:\"59.94 / 23.98\", selected:\"true\"}, "
              "{value:\"1\", text:\"50 / 25\", selected:\"false\"}, "
              "{value:\"2\", text:\"60 / 24\", selected:\"false\"}\n];\n");
    EXPECT_NE(list->AnswerHeader("KX9-Last-Modified"), "");
    // A row without texts still gives an empty array literal with its line breaks.
    EXPECT_EQ(Get("/options?eParamID_AudioDelay")->Body(), "[\n\n];\n");
    EXPECT_EQ(Get("/options?multiple_params&param=eParamID_Keyer")->Body(),
              "[\n{ configID: \"0\", paramID: \"eParamID_Keyer\", options: [\n"
              "{value:\"0\", text:\"BOGUS_VALUE_FOR_NON_PARAM\", selected:\"true\"}\n\n]\n}\n];\n");
    // The captions answer carries a Last-Modified header but no KX9-Last-Modified, unlike the
    // frame-rate list above.
    auto captions = Get("/options?eParamID_ClosedCaptioningPresent");
    EXPECT_NE(captions->AnswerHeader("Last-Modified"), "");
    EXPECT_EQ(captions->AnswerHeader("KX9-Last-Modified"), "");
}

TEST_F(OptionsTest, TextsAreEscapedAndStillEvaluate)
{
    // A quote, a closing script tag and a backslash, all of which need escaping inside a
    // JavaScript string.
    const std::string name = "\"</script>\\";
    peer->SetString(kSysName, name);
    auto a = Get("/options?eParamID_SysName");
    EXPECT_THAT(a->Body(), Not(HasSubstr("</script>")));
    // The escaped answer still evaluates to one option whose value and text are the original name,
    // selected.
    EXPECT_EQ(Node(*a, "[r.length, r[0].value === r[0].text, r[0].value, r[0].selected]"),
              "[1,true,\"\\\"</script>\\\\\",\"true\"]");
    // A name echoed from the query.
    auto echo = Get("/options?multiple_params&param=%22%3C/script%3E");
    EXPECT_THAT(echo->Body(), Not(HasSubstr("</script>")));
    EXPECT_EQ(Node(*echo, "r[0].paramID"), "\"\\\"</script>\"");
}

TEST_F(OptionsTest, PostsSetAndAnswerTheList)
{
    // Freeze: the answer is the list with the new value selected.
    auto freeze = Post("paramName=eParamID_FreezeOutput&newValue=1");
    EXPECT_EQ(freeze->Status(), 200);
    EXPECT_EQ(Node(*freeze, "r.filter(o => o.selected == 'true').map(o => o.text)"), "[\"On\"]");
    // The set is found in the log by the id that the table gives for the name, formatted by Hex.
    EXPECT_TRUE(LogHasSet(Hex(ParamIDFromName("eParamID_FreezeOutput"))));

    // Output Format is fetched, so mapped, before the set: Frame Rates 1 sets copy 3.
    peer->SetValue(kFrameRates, 1);
    EXPECT_EQ(Post("paramName=eParamID_OutputFormat&newValue=2")->Status(), 200);
    EXPECT_TRUE(LogHasSet("0x01010300"));

    // A string parameter takes the text.
    EXPECT_EQ(Node(*Post("paramName=eParamID_SysName&newValue=Studio+9"), "r[0].value"), "\"Studio 9\"");
    // Settle lets the set land before the peer's stored string is read.
    Settle();
    EXPECT_EQ(peer->String(kSysName), "Studio 9");
}

TEST_F(OptionsTest, PostsThatSetNothing)
{
    const struct {
        const char* what;
        std::string body;
        std::string contentType;
        int status;
    } cases[] = {
        {"not a number", "paramName=eParamID_FreezeOutput&newValue=abc", kForm, 417},
        {"trailing text", "paramName=eParamID_FreezeOutput&newValue=1x", kForm, 417},
        {"empty", "paramName=eParamID_FreezeOutput&newValue=", kForm, 417},
        {"beyond 32 bits", "paramName=eParamID_FreezeOutput&newValue=4294967296", kForm, 417},
        {"a blank", "paramName=eParamID_FreezeOutput&newValue=+1", kForm, 417},
        {"no newValue", "paramName=eParamID_FreezeOutput", kForm, 417},
        {"no paramName", "newValue=1", kForm, 417},
        {"multipart", "--b\r\nContent-Disposition: form-data; name=\"newValue\"\r\n\r\n1\r\n--b--\r\n",
         "multipart/form-data; boundary=b", 417},
    };
    // Requests are built by hand because the content type varies by row. Each is still taken and
    // answered 417.
    for (const auto& c : cases) {
        auto request = std::make_unique<HttpdRequest>(
            "POST", "/options", std::vector<std::pair<std::string, std::string>>{{"Content-type", c.contentType}},
            c.body);
        request->SetUser("admin");
        EXPECT_TRUE(handler.Handle(*request)) << c.what;
        EXPECT_EQ(request->Status(), c.status) << c.what;
    }
    Settle();
    // No row may have sent any set to the peer; the log is printed on failure.
    EXPECT_FALSE(LogHas(" set ")) << testing::PrintToString(peer->Log());

    // The edges that are numbers.
    int v = 0;
    // Accepted values run from -2147483648 up to 4294967295, and the top one wraps to 0xFFFFFFFF,
    // which reads as -1.
    EXPECT_TRUE(QEV_DeviceConfigHandler::ParseNewValue("4294967295", &v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(QEV_DeviceConfigHandler::ParseNewValue("-2147483648", &v));
    EXPECT_EQ(v, INT32_MIN);
    // One below INT32_MIN, a lone minus sign and, above, 4294967296 are all refused.
    EXPECT_FALSE(QEV_DeviceConfigHandler::ParseNewValue("-2147483649", &v));
    EXPECT_FALSE(QEV_DeviceConfigHandler::ParseNewValue("-", &v));
}

TEST_F(OptionsTest, SaveButtonRedirectsOnlyToThisServer)
{
    const struct {
        // A null referer means the request carries no Referer header at all.
        const char* referer;  // null: none
        std::string location;
    } cases[] = {
        {"http://10.0.0.5:8080/audio.html?x=1", "http://10.0.0.5:8080/audio.html?x=1"},
        {"http://10.0.0.5/audio.html", "/"},           // another port
        {"http://evil.example:8080/audio.html", "/"},  // another host
        {nullptr, "/"},
    };
    for (const auto& c : cases) {
        // The Referer is kept as the Location only when both its host and its port equal those in
        // Host; in every other case the Location is "/".
        std::vector<std::pair<std::string, std::string>> headers = {{"Host", "10.0.0.5:8080"}};
        if (c.referer)
            headers.emplace_back("Referer", c.referer);
        auto a = Post("save_button=x", headers);
        EXPECT_EQ(a->Status(), 302);
        EXPECT_EQ(a->AnswerHeader("Location"), c.location) << (c.referer ? c.referer : "no Referer");
    }
    Settle();
    // The save is sent to the peer, which leaves a "31 " line.
    EXPECT_TRUE(LogHas("31 "));
}

TEST_F(OptionsTest, MethodsQueriesAndFailures)
{
    // "/options" with no query is taken and answered 404.
    EXPECT_EQ(Get("/options")->Status(), 404);
    // A PUT is taken but refused with 405.
    auto put = std::make_unique<HttpdRequest>("PUT", "/options?eParamID_FrameRateMode");
    EXPECT_TRUE(handler.Handle(*put));
    EXPECT_EQ(put->Status(), 405);
    // A target outside the handler's prefix is declined.
    auto other = std::make_unique<HttpdRequest>("GET", "/values?eParamID_FrameRateMode");
    EXPECT_FALSE(handler.Handle(*other));

    // Safari's POST closes its connection.
    EXPECT_TRUE(Post("paramName=eParamID_FreezeOutput&newValue=0", {{"User-Agent", "Mozilla Safari/605"}})->LastReq());
    EXPECT_FALSE(Post("paramName=eParamID_FreezeOutput&newValue=0")->LastReq());

    // Without frontd: an error, not a list with a failure value in it.
    peer->Stop();
    // A plain list, a range and a multiple_params request each answer 500 with no option list once
    // the peer is stopped.
    for (const char* target : {"/options?eParamID_FrameRateMode", "/options?get_range&paramID=eParamID_AudioDelay",
                               "/options?multiple_params&param=eParamID_Remote"}) {
        auto a = Get(target);
        EXPECT_EQ(a->Status(), 500) << target;
        EXPECT_THAT(a->Body(), Not(HasSubstr("selected"))) << target;
    }
}

TEST_F(OptionsTest, DisplayTextRunsSplashtextWithTheFile)
{
    // The unit is created first so the display-text program exists to be recorded.
    ASSERT_EQ(kx9test::RunTool(KX9SIM_PATH, "create").status, 0);
    // A reader may not start the display text.
    EXPECT_EQ(Get("/options?beergoggles", "reader")->Status(), 403);
    // A navigation of another site, which the browser names in its Fetch metadata also where it
    // sends neither Origin nor Referer, starts nothing (the one run below is the admin's own).
    for (const char* site : {"cross-site", "same-site"})
        EXPECT_EQ(Get("/options?beergoggles", "admin", {{"Sec-Fetch-Site", site}})->Status(), 403) << site;
    // The admin's own navigation redirects to the display page and closes its connection.
    auto a = Get("/options?beergoggles", "admin");
    EXPECT_EQ(a->Status(), 302);
    EXPECT_EQ(a->AnswerHeader("Location"), "/beergoggles.html");
    EXPECT_TRUE(a->LastReq());

    // The stand-in runs on its own; its record comes within a bounded wait.
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls the program record every 10 ms for up to 5 s, stopping once the second text line
    // appears.
    while (std::chrono::steady_clock::now() < deadline) {
        log = kx9test::RunTool(KX9SIM_PATH, "programs").output;
        if (log.find("Frame Synchronizer") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The record names the program and the two text lines it was given, in order.
    EXPECT_EQ(log, "/usr/local/bin/splashtext\n  < KX9 Converter\n  < Frame Synchronizer\n");
}

}  // namespace
