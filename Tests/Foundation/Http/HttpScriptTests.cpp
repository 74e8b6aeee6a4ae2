// The script class Http from real back ends: an AngelScript and a Luau
// script send requests through the run's binding to python's http.server
// and to the fixture, and their handlers see the answers when it pumps.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Http/Http.h"
#include "Foundation/Http/HttpScriptBinding.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Foundation/Script/ScriptContext.h"
#include "Foundation/Script/ScriptManager.h"
#include "Support/HttpPeers.h"
#include "Support/HttpTestText.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{

using namespace foundation;
using core::Variant;
using http_test::Str;
using http_test::U8;

// One parameter of the suite below. The tests call script functions and read globals by name
// without knowing the language, so each source has to define the same set of names with the same
// meaning.
struct HttpBackend
{
    std::string name;
    // Holding a factory instead of a finished manager gives each test its own manager, so script
    // globals such as calls start over per test.
    std::function<core::RefPtr<script::IScriptManager>()> make;
    // Globals status, body, err and calls, set by the handler onAnswer.
    std::string source;
};

// Records what the script back end reports.
struct ErrorLines final : script::IScriptErrorHandler
{
    // Kept in order of arrival; the fixture prints the last entry when a load or a call fails.
    std::vector<std::string> lines;
    void OnError(script::ScriptError const& error) override { lines.push_back(Str(error.text)); }
};

// python's own http.server over a folder with one file; port 0 without python.
struct PythonFileServer
{
    http_peers::Child child;
    std::string folder;
    // Set once the server has accepted a connection, so a non-zero value means it is ready. SetUp
    // takes 0 as the reason to skip.
    int port = 0;

    PythonFileServer()
    {
        // mkdtemp replaces the X characters in place, which needs a writable array and not a
        // pointer to a literal.
        char path[] = "/tmp/quoravel-http-files-XXXXXX";
        if (access("/usr/bin/python3", X_OK) != 0 || mkdtemp(path) == nullptr)
            return;
        folder = path;
        http_peers::WriteTextFile(folder + "/hello.txt", "hello from python");
        // The port is chosen before the spawn because http.server takes it on its command line and
        // the tests need to know it.
        int const free = http_peers::FreePort();
        if (!child.Spawn({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder,
                          std::to_string(free)}))
            return;
        // At most 500 tries 10 ms apart, about 5 seconds. A child that exits early ends the wait
        // at once, and port then stays 0.
        for (int i = 0; i < 500 && child.Running(); ++i)
        {
            if (http_peers::Accepts(free))
            {
                port = free;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PythonFileServer()
    {
        // An empty folder means no directory was created, so there is nothing to remove.
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }
};

// Runs each test once per back end. A script's Http call reaches this fixture's binding through
// the service resolver, and its answer comes back as a call of onAnswer while the binding is
// pumped; the tests then read the script's globals.
class HttpScripts : public ::testing::TestWithParam<HttpBackend>
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before manager and context exist, and TearDown still runs, so it
        // has to cope with null pointers.
        if (files.port == 0 || fixture.port == 0)
            GTEST_SKIP() << "python3 is not installed, so the test servers cannot run";
        // Both registrations must come before the loop below: it hands over the global registry as
        // it stands, and a type added later would not reach this manager.
        script::RegisterScriptFacadeReflection();
        http::RegisterHttpScriptFacade();
        // A factory instead of one client lets the binding build a new client after Reset, which
        // is why request ids can start at 1 again.
        binding.SetFactory([] { return http::CreateHttpClient(core::DefaultAllocator(), nullptr, {}); });
        manager = GetParam().make();
        for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
            manager->RegisterType(*type);
        // Types are complete before the context is created and the script loaded, since the script
        // text refers to Http while it is compiled.
        manager->FinalizeTypes();
        context = manager->CreateContext();
        ASSERT_TRUE(context);
        // Installed before Load, so that the text of a compile error is there for the failure
        // message below.
        context->SetErrorHandler(&errors);
        // Answers for the binding's type id alone and gives null for other services.
        context->SetServiceResolver(
            [this](core::u64 typeId) -> void*
            { return typeId == core::TypeOf<http::HttpScriptBinding>().id ? &binding : nullptr; });
        std::string const& text = GetParam().source;
        ASSERT_EQ(context->Load(U8(text).View(), u8"http", {}), core::ErrorCode::Ok)
            << (errors.lines.empty() ? "" : errors.lines.back());
    }
    void TearDown() override
    {
        // The binding goes first because it can still hold handlers that belong to the script
        // context; after that the context is dropped before the manager that made it.
        binding.Reset();
        context = nullptr;
        manager = nullptr;
    }

    // Passes each text as one Variant argument, in order. The span views the local vector, which
    // lives until the call returns. A failed call comes back as a result, so a test can expect the
    // refusal.
    core::Result<Variant, core::ErrorCode> Call(char8_t const* function, std::vector<std::string> const& texts)
    {
        std::vector<Variant> args;
        for (std::string const& text : texts)
            args.push_back(Variant::From(U8(text)));
        return context->Call(function, core::Span<Variant>(args.data(), args.size()));
    }
    // Brings the number types a back end may hand out to double, so one expectation such as 200.0
    // fits both languages. Data() is cast after Is has confirmed the stored type. Anything else
    // fails the test and yields -1.
    static double Number(Variant const& value)
    {
        if (value.Is<int>())
            return *static_cast<int const*>(value.Data());
        if (value.Is<double>())
            return *static_cast<double const*>(value.Data());
        if (value.Is<float>())
            return *static_cast<float const*>(value.Data());
        if (value.Is<core::i64>())
            return static_cast<double>(*static_cast<core::i64 const*>(value.Data()));
        ADD_FAILURE() << "not a number";
        return -1;
    }
    // For script functions that return a request id. A failed call is recorded as a test failure
    // and gives -1, and the check for an empty list keeps back() from being called without an
    // entry.
    double Id(char8_t const* function, std::vector<std::string> const& texts)
    {
        core::Result<Variant, core::ErrorCode> result = Call(function, texts);
        EXPECT_TRUE(result.HasValue()) << (errors.lines.empty() ? "" : errors.lines.back());
        return result.HasValue() ? Number(result.Value()) : -1;
    }
    double Global(char8_t const* name) { return Number(context->GetGlobal(name)); }
    std::string Text(char8_t const* name)
    {
        Variant const value = context->GetGlobal(name);
        // The marker text makes a global of the wrong type show up in the comparison instead of
        // being cast.
        return value.Is<core::String>() ? Str(static_cast<core::String const*>(value.Data())->View()) : "(not text)";
    }
    // Pumps the binding until the handler has run `calls` times.
    bool PumpUntilCalls(double calls)
    {
        // The wanted number is the total since the script was loaded, not an increase: after two
        // answers a test waits for 3. Gives up after 10 seconds and returns false.
        auto const start = std::chrono::steady_clock::now();
        while (Global(u8"calls") < calls)
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
                return false;
            binding.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string FileUrl(std::string const& path) const
    {
        return "http://127.0.0.1:" + std::to_string(files.port) + path;
    }

    // Static, so both server processes are shared by all tests of the suite instead of being
    // started for each one.
    static inline PythonFileServer files;
    static inline http_peers::FixtureServer fixture;
    http::HttpScriptBinding binding;
    core::RefPtr<script::IScriptManager> manager;
    core::RefPtr<script::IScriptContext> context;
    // The context gets this object's address. Members are destroyed in reverse order, errors
    // first, so TearDown lets go of the context before that.
    ErrorLines errors;
};

TEST_P(HttpScripts, AGetCallsTheHandlerWithStatusBodyAndError)
{
    EXPECT_EQ(Id(u8"fetch", {FileUrl("/hello.txt")}), 1.0);
    ASSERT_TRUE(PumpUntilCalls(1));
    EXPECT_EQ(Global(u8"status"), 200.0);
    EXPECT_EQ(Text(u8"body"), "hello from python");
    EXPECT_EQ(Text(u8"err"), "");

    // Names under .invalid are reserved and do not resolve, so this fails without depending on a
    // real host. A request without an answer reports status 0 and an error text.
    EXPECT_EQ(Id(u8"fetch", {"http://no-such-host.invalid/"}), 2.0);
    ASSERT_TRUE(PumpUntilCalls(2));
    EXPECT_EQ(Global(u8"status"), 0.0);
    EXPECT_EQ(Text(u8"err"), "'no-such-host.invalid' could not be found");

    // A null handler still sends; its answer is dropped.
    EXPECT_EQ(Id(u8"fetchNull", {FileUrl("/hello.txt")}), 3.0);
    // With no handler the calls counter cannot show that the answer came, so the wait watches the
    // pending count instead.
    ASSERT_TRUE(http_test::PumpUntil(*binding.Client(), [&] { return binding.Pending() == 0; }));
    EXPECT_EQ(Global(u8"calls"), 2.0);

    // The script stops and a new one starts: a fresh client counts from 1.
    binding.Reset();
    // The id restarts with the new client, but calls lives in the script context, which Reset
    // leaves alone; hence the wait for 3 below.
    EXPECT_EQ(Id(u8"fetch", {FileUrl("/hello.txt")}), 1.0);
    ASSERT_TRUE(PumpUntilCalls(3));
}

TEST_P(HttpScripts, AHandlerThatIsNoDelegateIsRefusedAndSendsNothing)
{
    EXPECT_FALSE(Call(u8"fetchWrong", {FileUrl("/hello.txt")}).HasValue());
    EXPECT_EQ(binding.Pending(), 0u);
    // Id 1 is the evidence: had the refused call taken an id, this one would be 2.
    EXPECT_EQ(Id(u8"fetch", {FileUrl("/hello.txt")}), 1.0) << "the refused call sent a request";
    ASSERT_TRUE(PumpUntilCalls(1));
}

TEST_P(HttpScripts, CancelWithdrawsAQueuedRequestAndIgnoresIdsBelowOne)
{
    // The first holds the worker, so the second is still queued.
    double const held = Id(u8"fetch", {fixture.Url("/hold")});
    double const queued = Id(u8"fetch", {FileUrl("/hello.txt")});
    EXPECT_EQ(binding.Pending(), 2u);
    // Ids start at 1, so 0 and -5 name no request. The calls must succeed all the same and leave
    // both requests pending.
    Variant zero[] = {Variant::From(0)};
    ASSERT_TRUE(context->Call(u8"cancelId", core::Span<Variant>(zero, 1)).HasValue());
    Variant negative[] = {Variant::From(-5)};
    ASSERT_TRUE(context->Call(u8"cancelId", core::Span<Variant>(negative, 1)).HasValue());
    EXPECT_EQ(binding.Pending(), 2u);
    Variant second[] = {Variant::From(static_cast<int>(queued))};
    ASSERT_TRUE(context->Call(u8"cancelId", core::Span<Variant>(second, 1)).HasValue());
    // The queued request leaves the count at once, without a pump.
    EXPECT_EQ(binding.Pending(), 1u);
    Variant first[] = {Variant::From(static_cast<int>(held))};
    ASSERT_TRUE(context->Call(u8"cancelId", core::Span<Variant>(first, 1)).HasValue());
    // The held request had already reached the worker, so its end is awaited by pumping.
    ASSERT_TRUE(http_test::PumpUntil(*binding.Client(), [&] { return binding.Pending() == 0; }));
    EXPECT_EQ(Global(u8"calls"), 0.0);
}

TEST_P(HttpScripts, SendPassesMethodHeadersAndBodyAsWritten)
{
    // The echo route returns the request it received as the body, which shows what went over the
    // wire. echoedStart must match from the first byte; echoedHeaders may stand anywhere, and an
    // empty one is not checked.
    struct SendCase
    {
        std::string method;
        std::string headers;
        std::string body;
        std::string echoedStart;
        std::string echoedHeaders;
    };
    // In the last case the header text is split at line breaks: "A: 1" passes, the blank line and
    // "no colon" are dropped, "D:  x " loses its leading blanks but keeps the trailing one, and
    // ":v" goes out with an empty name as ": v". The method is neither filled in nor changed to
    // upper case.
    std::vector<SendCase> const cases = {
        {"", "", "", " /echo HTTP/1.1\r\n", ""},
        {"get", "", "", "get /echo HTTP/1.1\r\n", ""},
        {"PUT", "A: 1\r\n\r\nno colon\nD:  x \n:v", "payload", "PUT /echo HTTP/1.1\r\n",
         "Content-Length: 7\r\nA: 1\r\nD: x \r\n: v\r\n\r\npayload"},
    };
    double calls = 0;
    for (SendCase const& c : cases)
    {
        SCOPED_TRACE(c.method + "|" + c.headers);
        Id(u8"sendAny", {c.method, fixture.Url("/echo"), c.headers, c.body});
        ASSERT_TRUE(PumpUntilCalls(++calls));
        std::string const echoed = Text(u8"body");
        // rfind with position 0 can match at the very start alone, so this is a prefix test.
        EXPECT_EQ(echoed.rfind(c.echoedStart, 0), 0u) << echoed;
        if (!c.echoedHeaders.empty())
        {
            EXPECT_NE(echoed.find(c.echoedHeaders), std::string::npos) << echoed;
        }
    }
    Id(u8"postText", {fixture.Url("/echo"), "text/plain", "x=1"});
    ASSERT_TRUE(PumpUntilCalls(++calls));
    EXPECT_NE(Text(u8"body").find("Content-Length: 3\r\nContent-Type: text/plain\r\n\r\nx=1"), std::string::npos)
        << Text(u8"body");
}

TEST(HttpScriptFacade, RegistersItsTypeShapeAndFacadeName)
{
    // Called twice so that the counts of exactly 1 below show that registering again adds no
    // second entry.
    http::RegisterHttpScriptFacade();
    http::RegisterHttpScriptFacade();
    core::Span<core::String const> const shapes = script::DelegateShapes();
    EXPECT_EQ(std::count_if(shapes.begin(), shapes.end(),
                            [](core::String const& shape)
                            {
                                return Str(shape.View()) ==
                                       "void HttpHandler(int status, const string &in body, const string &in error)";
                            }),
              1);
    core::Span<core::StringView const> const names = script::ExtraFacadeNames();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](core::StringView name) { return Str(name) == "Http"; }),
              1);
    core::TypeInfo const& type = http::Http::StaticType();
    EXPECT_STREQ(type.name, "Http");
    EXPECT_EQ(type.id, core::ComputeTypeId("rtti::http", "Http"));
    // Outside a script call there is no binding: nothing is sent.
    EXPECT_EQ(http::Http::get(core::String(u8"http://127.0.0.1/"), nullptr), 0);
    // Nothing to compare here: without a binding the call just has to return.
    http::Http::cancel(1);
}

// The start values -1 and "none" differ from what the tests expect, so a handler that did not run
// is noticed. fetchWrong has to compile, because Load must succeed; passing 5 as the handler is
// refused when the call is made.
constexpr char kAngelScriptSource[] = R"(
int status = -1;
string body = "none";
string err = "none";
int calls = 0;
void onAnswer(int s, const string &in b, const string &in e) { status = s; body = b; err = e; calls++; }
int fetch(const string &in url) { return Http::get(url, @onAnswer); }
int fetchNull(const string &in url) { HttpHandler@ none = null; return Http::get(url, @none); }
int fetchWrong(const string &in url) { return Http::get(url, 5); }
int postText(const string &in url, const string &in type, const string &in text) { return Http::post(url, type, text, @onAnswer); }
int sendAny(const string &in method, const string &in url, const string &in headers, const string &in text)
{ return Http::send(method, url, headers, text, @onAnswer); }
void cancelId(int id) { Http::cancel(id); }
)";

// The Luau twin of the script above, with the same names. A plain function takes the place of the
// delegate handle, and nil that of the null handle.
constexpr char kLuauSource[] = R"(
status = -1
body = "none"
err = "none"
calls = 0
function onAnswer(s, b, e) status = s body = b err = e calls = calls + 1 end
function fetch(url) return Http.get(url, onAnswer) end
function fetchNull(url) return Http.get(url, nil) end
function fetchWrong(url) return Http.get(url, 5) end
function postText(url, kind, text) return Http.post(url, kind, text, onAnswer) end
function sendAny(method, url, headers, text) return Http.send(method, url, headers, text, onAnswer) end
function cancelId(id) Http.cancel(id) end
)";

// The last argument names each instance after its back end. GoogleTest accepts letters, digits and
// underscores there, so a new back end's name has to keep to them.
INSTANTIATE_TEST_SUITE_P(
    Backends, HttpScripts,
    ::testing::Values(
        HttpBackend{"AngelScript",
                    [] { return script::angelscript::CreateScriptManager(core::DefaultAllocator()); },
                    kAngelScriptSource},
        HttpBackend{"Luau", [] { return script::CreateLuauScriptManager(core::DefaultAllocator()); }, kLuauSource}),
    [](::testing::TestParamInfo<HttpBackend> const& info) { return info.param.name; });

} // namespace
