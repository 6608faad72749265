// The WebView2 test double, driven through WebView2.h as the backend drives it: loaded from
// beside this test, environment and controller made through the loader's export, handlers
// registered, the message loop pumped. What the double does must hold for the end-to-end tests
// to prove anything: handlers only ever run from the message loop, events come in the
// control's order with one navigation id, Cancel stops a navigation, the scenario's steps
// reach the handlers, the options' custom schemes are read, resource filters see what their
// kind says and the rest goes to the network (or fails, for a custom scheme), every act is
// logged, other methods and interfaces are refused, and every object is released when the
// backend lets go.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/win32/com_ptr.hpp"
#include "platform/win32/environment_options.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/webview2_runtime.hpp"

namespace {

using host::win32::ComPtr;
using host::win32::CoTaskMemPtr;
using nlohmann::json;

// A handler object of the backend's kind: counts references, answers its own interface.
template <class Interface, const IID& Iid, class... Args>
class Callback final : public Interface {
  public:
    // A body usually captures test locals by reference. Those locals must stay alive for as long
    // as the double may still call this object, because a registered handler is also held by the
    // double and can outlive the test's own ComPtr.
    explicit Callback(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // Only IUnknown and the one interface given as Iid are answered, both with the same
        // pointer, since Interface derives from IUnknown. The reference added here belongs to the
        // caller, who must release it. Any other request leaves a null pointer behind, as COM asks
        // of a refused query.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the object may be gone after delete, so the
        // member could no longer be read for the return value. The decrement is atomic, so exactly
        // one caller sees zero and deletes.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // The body's HRESULT goes back to the double unchanged. Interface pointers among the arguments
    // are borrowed for the length of the call: a body that wants to keep one must AddRef it first,
    // as the environment and controller handlers further down do.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }
    // Lets a test see who holds the handler: 1 means the test's ComPtr alone, 2 means that the
    // double holds a reference as well.
    ULONG references() const { return references_; }

  private:
    std::function<HRESULT(Args...)> body_;
    // Starts at 1, not 0: this is the creator's own reference, which callback() hands to a ComPtr
    // without another AddRef. Starting at 0 would let the first Release wrap the unsigned count
    // around instead of deleting the object.
    std::atomic<ULONG> references_{1};
};

using EnvironmentDone = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 HRESULT, ICoreWebView2Environment*>;
using ControllerDone = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                HRESULT, ICoreWebView2Controller*>;
using StartingHandler = Callback<ICoreWebView2NavigationStartingEventHandler,
                                 IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2NavigationStartingEventArgs*>;
using LoadingHandler =
    Callback<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
             ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using CompletedHandler = Callback<ICoreWebView2NavigationCompletedEventHandler,
                                  IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                  ICoreWebView2NavigationCompletedEventArgs*>;
using MessageHandler = Callback<ICoreWebView2WebMessageReceivedEventHandler,
                                IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>;
using ResourceHandler = Callback<ICoreWebView2WebResourceRequestedEventHandler,
                                 IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebResourceRequestedEventArgs*>;
using NewWindowHandler = Callback<ICoreWebView2NewWindowRequestedEventHandler,
                                  IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2NewWindowRequestedEventArgs*>;
using TitleHandler =
    Callback<ICoreWebView2DocumentTitleChangedEventHandler,
             IID_ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>;
using CloseHandler =
    Callback<ICoreWebView2WindowCloseRequestedEventHandler,
             IID_ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>;
using FailedHandler =
    Callback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
             ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using DownloadHandler = Callback<ICoreWebView2DownloadStartingEventHandler,
                                 IID_ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                 ICoreWebView2DownloadStartingEventArgs*>;
using BytesHandler = Callback<ICoreWebView2BytesReceivedChangedEventHandler,
                              IID_ICoreWebView2BytesReceivedChangedEventHandler,
                              ICoreWebView2DownloadOperation*, IUnknown*>;
using StateHandler =
    Callback<ICoreWebView2StateChangedEventHandler, IID_ICoreWebView2StateChangedEventHandler,
             ICoreWebView2DownloadOperation*, IUnknown*>;
using DialogHandler = Callback<ICoreWebView2ScriptDialogOpeningEventHandler,
                               IID_ICoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2*,
                               ICoreWebView2ScriptDialogOpeningEventArgs*>;
using ScriptAdded = Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                             IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                             HRESULT, LPCWSTR>;
using ScriptRun = Callback<ICoreWebView2ExecuteScriptCompletedHandler,
                           IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;

// Builds a handler of type Made around a callable and returns it owned by a ComPtr. The fresh
// object already counts one reference and is written straight into the pointer's slot, so the
// ComPtr takes over that reference and the count is still 1 when a test receives it.
template <class Made, class Body>
ComPtr<Made> callback(Body&& body) {
    ComPtr<Made> made;
    *made.put() = new Made(std::forward<Body>(body));
    return made;
}

// Converts UTF-8 to UTF-16 in two passes: the first call has no buffer and returns the number of
// units needed, the second fills a string of that size. The length is passed explicitly, so no
// terminator is counted; the two bytes C3 A4 give a size of 1.
std::wstring wide(const std::string& text) {
    // MultiByteToWideChar treats a source length of 0 as an error, so empty text has to be
    // answered before the call.
    if (text.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// The opposite conversion, for strings that end in a terminator. A null pointer becomes empty
// text, which lets taken() pass on whatever a failed getter left behind.
std::string utf8(LPCWSTR text) {
    if (text == nullptr) return {};
    // A source length of -1 tells Windows to read up to the terminator and to count it in the
    // result. "App" therefore gives a size of 4.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    // Drops the terminator that was converted along with the text. Without this, "App" would come
    // back as four characters and compare unequal to the expected three.
    out.pop_back();
    return out;
}

// Takes a COM string out-parameter's text and frees it.
template <class Getter>
std::string taken(Getter&& get, HRESULT* result = nullptr) {
    // Starts as null so that a getter that fails without writing its out-parameter yields empty
    // text, not a read through an uninitialized pointer. A caller who must tell a failure from an
    // empty string passes `result`, as the web message test does for TryGetWebMessageAsString.
    LPWSTR raw = nullptr;
    const HRESULT hr = get(&raw);
    if (result != nullptr) *result = hr;
    // Takes ownership before the conversion, so the COM allocation is freed on return, also if
    // building the std::string throws. The returned text is a copy and does not depend on that
    // memory.
    const CoTaskMemPtr<wchar_t> owned(raw);
    return utf8(owned.get());
}

// One flat record for all kinds of event, so that a single vector keeps their order relative to
// each other. A kind fills just the fields it has and leaves the rest at their defaults: "loading"
// sets only the id, "completed" sets the id, success and status, "starting" sets the address, the
// id and the two flags.
struct Event {
    std::string kind;
    std::string uri;
    UINT64 id = 0;
    bool redirected = false;
    bool user_initiated = false;
    bool success = false;
    // Filled for "completed" only, with the COREWEBVIEW2_WEB_ERROR_STATUS as a plain number. The
    // default 0 on other kinds says nothing about how the navigation went.
    int status = 0;
};

// Gives each test its own folder, log file, loaded loader and parent window. The double is steered
// through two environment variables, which belong to the whole process, so SetUp sets or clears
// both and TearDown clears them again. The helpers build on one another: choose a scenario, make
// the environment, make a controller, take its web view, register handlers, navigate, then pump.
class WebView2Double : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name together keep tests that run at the same time in
        // different processes out of each other's logs. The name is widened character by
        // character, which is enough because gtest names are C++ identifiers in plain ASCII here.
        folder_ = std::filesystem::path(temp) /
                  (L"wv2double-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                   std::wstring(info->name(), info->name() + std::strlen(info->name())));
        // Process ids are reused, so a folder left by an interrupted run could have this very
        // name. Its old log lines would then be counted by the tests that check how many lines of
        // an act there are.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ::SetEnvironmentVariableW(L"KALMORA_WV2_LOG", (folder_ / L"log.jsonl").c_str());
        ::SetEnvironmentVariableW(L"KALMORA_WV2_SCENARIO", nullptr);
        // The log and scenario variables are settled before the library is loaded, so nothing in
        // the double can run with the values of another test. A test that wants a scenario
        // replaces the cleared variable afterwards through use_scenario().
        loader_.reset(::LoadLibraryW(host::win32::loader_beside_executable().c_str()));
        ASSERT_TRUE(loader_) << "no WebView2Loader.dll beside the test";
        // The type comes from the declaration in WebView2.h, so calls through create_ are checked
        // against the real signature. GetProcAddress itself checks only the name. The test binary
        // does not link the function; it reaches it through the module held in loader_.
        create_ = reinterpret_cast<decltype(&::CreateCoreWebView2EnvironmentWithOptions)>(
            reinterpret_cast<void*>(
                ::GetProcAddress(loader_.get(), "CreateCoreWebView2EnvironmentWithOptions")));
        ASSERT_NE(create_, nullptr);
        // A message-only window stands in for the backend's main window: it has a size and
        // children, and needs no display (these tests run without one).
        parent_ = ::CreateWindowExW(0, L"STATIC", L"host window", 0, 0, 0, 800, 600, HWND_MESSAGE,
                                    nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    // Runs also when a fatal assertion stopped SetUp halfway, so the window may not exist. The
    // window goes first and the queue is drained afterwards, so that work posted by the test or by
    // the destruction still runs while the log variable and the folder are in place.
    void TearDown() override {
        if (parent_ != nullptr) ::DestroyWindow(parent_);
        // With a limit of 0 and a predicate that is never true, pump_until dispatches what is
        // queued once and returns false without waiting.
        pump_until([] { return false; }, std::chrono::milliseconds(0));
        ::SetEnvironmentVariableW(L"KALMORA_WV2_LOG", nullptr);
        ::SetEnvironmentVariableW(L"KALMORA_WV2_SCENARIO", nullptr);
        // The overload with an error code does not throw. A file that is still open can keep
        // Windows from deleting the folder, and that must not turn a passed test into a failed
        // one.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Has to be called before the loader call that is meant to see the scenario. Calling it again
    // within a test overwrites the same file, which is how the table-driven tests give each case
    // its own scenario.
    void use_scenario(const std::string& text) {
        const auto path = folder_ / L"scenario.json";
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is complete before the variable names it.
        std::ofstream(path, std::ios::binary) << text;
        ::SetEnvironmentVariableW(L"KALMORA_WV2_SCENARIO", path.c_str());
    }

    // Reads the whole file again on each call, so a predicate inside pump_until sees lines as they
    // are added. A file that does not exist yet gives an empty list; a line that is not JSON makes
    // json::parse throw, which fails the test.
    std::vector<json> log() const {
        std::vector<json> lines;
        std::ifstream file(folder_ / L"log.jsonl", std::ios::binary);
        std::string line;
        while (std::getline(file, line)) lines.push_back(json::parse(line));
        return lines;
    }
    // Keeps the lines of one act in the order they were written, which the tests rely on when they
    // index the result. The log is not reset between the cases of one test, so counts include
    // earlier cases unless the test subtracts them.
    std::vector<json> log_of(std::string_view act) const {
        std::vector<json> found;
        for (auto& line : log())
            if (line.at("act") == act) found.push_back(line);
        return found;
    }

    // Runs the message loop until `done` holds (a hang guard, not a timing check).
    static bool pump_until(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        // Three uses follow from the parameters: a real predicate with the default limit waits for
        // an event, a predicate that stays false with 200 ms shows that nothing happens, and a
        // limit of 0 runs just what is already posted. The result is true only if the predicate
        // held, so waiting tests wrap the call in ASSERT_TRUE.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
                // Checked after each message, not just once the queue is empty, so the test goes
                // on directly after the event it waited for. Messages behind that one stay queued
                // for the next pump, and the test can look at the state in between.
                if (done()) return true;
            }
            if (done()) return true;
            // The deadline is looked at after a full drain, so even a limit of 0 dispatches
            // everything queued, including messages that handlers post meanwhile. Otherwise the
            // loop sleeps until new input or for 50 ms at most, which also lets a predicate be
            // checked again that no message would wake.
            if (std::chrono::steady_clock::now() >= deadline) return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }

    // Turns the asynchronous creation into a plain call by pumping until the handler has run.
    // Failures are recorded with EXPECT, so the test goes on and may get an empty pointer. Tests
    // that expect a refusal call create_ themselves, because this helper insists on S_OK in both
    // the call and the handler.
    ComPtr<ICoreWebView2Environment> make_environment(
        ICoreWebView2EnvironmentOptions* options = nullptr) {
        ComPtr<ICoreWebView2Environment> made;
        bool done = false;
        auto handler =
            callback<EnvironmentDone>([&](HRESULT hr, ICoreWebView2Environment* environment) {
                EXPECT_EQ(hr, S_OK);
                // The argument is borrowed for the duration of the handler. The extra reference is
                // the one that `made` takes over in the next statement; without it the ComPtr
                // would later release a reference it was never given.
                if (environment != nullptr) environment->AddRef();
                *made.put() = environment;
                done = true;
                return S_OK;
            });
        // S_OK here only means that the request was accepted. Whether an environment came of it is
        // said by the HRESULT the handler receives.
        EXPECT_EQ(create_(nullptr, L"C:\\profile", options, handler.get()), S_OK);
        EXPECT_TRUE(pump_until([&] { return done; }));
        return made;
    }

    // Works like make_environment and puts the controller into the fixture's parent window. The
    // environment is dereferenced, so it must not be null. A test may call this several times; the
    // controllers then share parent_, and the new-window tests use this to give a popup its own
    // web view.
    ComPtr<ICoreWebView2Controller> make_controller(ICoreWebView2Environment* environment) {
        ComPtr<ICoreWebView2Controller> made;
        bool done = false;
        auto handler =
            callback<ControllerDone>([&](HRESULT hr, ICoreWebView2Controller* controller) {
                EXPECT_EQ(hr, S_OK);
                if (controller != nullptr) controller->AddRef();
                *made.put() = controller;
                done = true;
                return S_OK;
            });
        EXPECT_EQ(environment->CreateCoreWebView2Controller(parent_, handler.get()), S_OK);
        EXPECT_TRUE(pump_until([&] { return done; }));
        return made;
    }

    // Hands out a new counted reference to the controller's web view. It works only before Close:
    // a closed controller answers get_CoreWebView2 with an error, and the EXPECT here would record
    // a failure.
    static ComPtr<ICoreWebView2> web_view_of(ICoreWebView2Controller* controller) {
        ComPtr<ICoreWebView2> web_view;
        EXPECT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
        return web_view;
    }

    // Records the navigation events of `web_view`; `cancel` decides each start.
    struct Recorder {
        // The handlers write into this vector through a raw pointer, so the Recorder must outlive
        // the events of the web view it was registered with.
        std::vector<Event> events;
        // Own references to the three handlers, beside the ones the web view takes on
        // registration. They let a test read the reference counts after the web view is gone and
        // see that it released its share.
        ComPtr<StartingHandler> starting;
        ComPtr<LoadingHandler> loading;
        ComPtr<CompletedHandler> completed;
    };
    static std::unique_ptr<Recorder> record(
        ICoreWebView2* web_view, const std::function<bool(const std::string&)>& cancel = {}) {
        // Allocated on the heap so that the address of `events`, which the lambdas capture, stays
        // the same when the unique_ptr is returned to the test.
        auto recorder = std::make_unique<Recorder>();
        auto* events = &recorder->events;
        recorder->starting = callback<StartingHandler>(
            [events, cancel](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                Event event;
                event.kind = "starting";
                event.uri = taken([&](LPWSTR* out) { return args->get_Uri(out); });
                // One variable serves both getters, each of which overwrites it before it is read.
                // BOOL is an integer type, so the comparison with FALSE accepts any nonzero value
                // as true.
                BOOL flag = FALSE;
                args->get_IsRedirected(&flag);
                event.redirected = flag != FALSE;
                args->get_IsUserInitiated(&flag);
                event.user_initiated = flag != FALSE;
                args->get_NavigationId(&event.id);
                // Decided while the handler runs, which is when the control looks for Cancel. An
                // empty `cancel` lets all starts through. The Event does not note the
                // cancellation; tests find it in the log's "cancel" member or in the status of the
                // "completed" event.
                if (cancel && cancel(event.uri)) args->put_Cancel(TRUE);
                events->push_back(event);
                return S_OK;
            });
        recorder->loading = callback<LoadingHandler>(
            [events](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
                Event event;
                event.kind = "loading";
                args->get_NavigationId(&event.id);
                events->push_back(event);
                return S_OK;
            });
        recorder->completed = callback<CompletedHandler>(
            [events](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                Event event;
                event.kind = "completed";
                args->get_NavigationId(&event.id);
                BOOL success = FALSE;
                args->get_IsSuccess(&success);
                event.success = success != FALSE;
                COREWEBVIEW2_WEB_ERROR_STATUS status{};
                args->get_WebErrorStatus(&status);
                event.status = status;
                events->push_back(event);
                return S_OK;
            });
        // The same token is overwritten by all three registrations, so these handlers cannot be
        // removed one by one. They stay registered until the web view lets go of them.
        EventRegistrationToken token{};
        EXPECT_EQ(web_view->add_NavigationStarting(recorder->starting.get(), &token), S_OK);
        EXPECT_EQ(web_view->add_ContentLoading(recorder->loading.get(), &token), S_OK);
        EXPECT_EQ(web_view->add_NavigationCompleted(recorder->completed.get(), &token), S_OK);
        return recorder;
    }
    static bool has(const std::vector<Event>& events, const std::string& kind) {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event& e) { return e.kind == kind; });
    }

    // Holds this test's log.jsonl and, after use_scenario(), its scenario.json. Download tests
    // also put their target files here, so TearDown removes those too.
    std::filesystem::path folder_;
    // Keeps the loader module loaded for the length of the test. The export in create_ points into
    // it and must not be called after this handle is gone.
    host::win32::UniqueModule loader_;
    decltype(&::CreateCoreWebView2EnvironmentWithOptions) create_ = nullptr;
    // The parent of the controllers the tests make, and the window by which a step is handed to a
    // running double.
    HWND parent_ = nullptr;
};

TEST_F(WebView2Double, RuntimeCheckReportsTheScenariosVersionOrNoRuntime) {
    struct Case {
        const char* scenario;  // nullptr: no scenario file
        bool installed;
        const wchar_t* version;
    };
    const Case cases[] = {
        {nullptr, true, L"120.0.0.0"},
        {R"({"browser_version": "121.0.2277.83"})", true, L"121.0.2277.83"},
        {R"({"browser_version": null})", false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario == nullptr ? "no scenario" : c.scenario);
        // Clears the variable again instead of relying on this case coming first, since
        // use_scenario() would leave the previous case's file in force.
        if (c.scenario == nullptr)
            ::SetEnvironmentVariableW(L"KALMORA_WV2_SCENARIO", nullptr);
        else
            use_scenario(c.scenario);
        const auto version =
            host::win32::installed_runtime_version(host::win32::loader_beside_executable());
        ASSERT_EQ(version.has_value(), c.installed);
        if (c.installed)
            EXPECT_EQ(*version, c.version);
        else
            EXPECT_EQ(version.error().kind, host::win32::RuntimeCheckError::Kind::runtime_missing);
    }
    // The cases share one log, and the query is logged also when it finds no runtime: three cases,
    // three lines.
    EXPECT_EQ(log_of("version_asked").size(), 3u);
}

// Each row has one thing wrong with it, and the table pins the exact wording, including the path
// to the faulty member. For a mistake inside a nested list the path grows, as in
// steps[0].popup_steps[0]. A change to a message in the parser therefore needs the same change
// here.
TEST_F(WebView2Double, BadScenarioRefusesTheEnvironmentAndSaysWhy) {
    struct Case {
        const char* scenario;
        const char* message;
    };
    const Case cases[] = {
        {"{steps: []}", "scenario: not JSON"},
        {R"({"step": []})", "scenario: unknown member \"step\""},
        {R"({"steps": [{"act": "jump"}]})", "steps[0]: unknown act \"jump\""},
        {R"({"steps": [{"act": "navigation"}]})", "steps[0] needs the member \"uri\""},
        {R"({"steps": [{"act": "web_message", "source": "https://a/"}]})",
         "steps[0]: a web message has either \"text\" or \"json\""},
        {R"({"steps": [{"act": "web_message", "source": "https://a/", "text": 5}]})",
         "steps[0].text must be a string"},
        {R"({"pages": {"https://a/": {"redirects": "https://b/"}}})",
         "pages[\"https://a/\"].redirects must be a list"},
        {R"({"steps": [{"act": "process_failed", "kind": "x"}]})",
         "steps[0].kind must be an integer"},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "frame": "main"}]})",
         "steps[0] needs the member \"user_initiated\""},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "user_initiated": true}]})",
         "steps[0] needs the member \"frame\""},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "user_initiated": true,
                        "frame": "side"}]})",
         "steps[0].frame must be \"main\" or \"child\""},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "user_initiated": true,
                        "frame": "child"}]})",
         "steps[0] needs the member \"frame_source\""},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "user_initiated": false,
                        "frame": "main", "frame_source": "https://b/"}]})",
         "steps[0]: the main frame's source is the page's address"},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "user_initiated": true,
                        "frame": "main", "features": {"left": 1}}]})",
         "steps[0].features: \"left\" and \"top\" come together"},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "user_initiated": true,
                        "frame": "main", "features": {"width": -1, "height": 5}}]})",
         "steps[0].features: \"width\" and \"height\" must be whole numbers from 0"},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "user_initiated": true,
                        "frame": "main", "features": {"depth": 1}}]})",
         "steps[0].features: unknown member \"depth\""},
        {R"({"steps": [{"act": "new_window", "uri": "https://a/", "user_initiated": true,
                        "frame": "main", "popup_steps": [{"act": "jump"}]}]})",
         "steps[0].popup_steps[0]: unknown act \"jump\""},
        {R"({"steps": [{"act": "navigation", "uri": "https://a/", "popup_steps": []}]})",
         "steps[0]: only a new-window request has features and popup steps"},
        {R"({"steps": [{"act": "download", "uri": "https://a/f"}]})",
         "steps[0]: a download has either \"bytes_base64\" or \"size\""},
        {R"({"steps": [{"act": "download", "uri": "https://a/f", "bytes_base64": "a=b="}]})",
         "steps[0].bytes_base64 is not base64"},
        {R"({"steps": [{"act": "download", "uri": "https://a/f", "size": 1,
                        "outcome": "paused"}]})",
         "steps[0].outcome must be \"completed\" or \"interrupted\""},
        {R"({"settings_version": 7})", "scenario.settings_version must be 1 to 6"},
        {R"({"settings_version": 0})", "scenario.settings_version must be 1 to 6"},
        {R"({"runtime_gone_at_creation": 1})",
         "scenario.runtime_gone_at_creation must be true or false"},
        {R"({"before_unload": "asks twice"})",
         "scenario.before_unload must be \"none\", \"asks\" or \"loops\""},
        {R"({"before_unload": true})", "scenario.before_unload must be a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        use_scenario(c.scenario);
        // A scenario that cannot be read fails the call itself with E_INVALIDARG, and the handler
        // must then stay silent. When all is well the pump below runs for its full 200 ms, once
        // per row, so a longer limit would slow the test by that much times the number of rows.
        bool called = false;
        auto handler = callback<EnvironmentDone>([&](HRESULT, ICoreWebView2Environment*) {
            called = true;
            return S_OK;
        });
        EXPECT_EQ(create_(nullptr, L"C:\\profile", nullptr, handler.get()), E_INVALIDARG);
        pump_until([&] { return called; }, std::chrono::milliseconds(200));
        EXPECT_FALSE(called);
        // Errors of earlier rows are still in the log, so the last one is the one to compare. The
        // check for an empty list comes first because back() on an empty vector is undefined.
        const auto errors = log_of("scenario_error");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().at("message"), c.message);
    }
}

// Follows the references from end to end: the handler is held by the double exactly while a call
// is outstanding, and the environment is reported as released once the test's last reference goes.
TEST_F(WebView2Double, EnvironmentArrivesFromTheMessageLoopAndIsReleasedAtTheEnd) {
    bool called = false;
    ComPtr<ICoreWebView2Environment> environment;
    auto handler = callback<EnvironmentDone>([&](HRESULT hr, ICoreWebView2Environment* made) {
        EXPECT_EQ(hr, S_OK);
        // Keeps the environment beyond the handler. This is the reference the test gives up later
        // with reset(), and the "released" line can appear only after that.
        made->AddRef();
        *environment.put() = made;
        called = true;
        return S_OK;
    });
    ASSERT_EQ(create_(nullptr, L"C:\\profile", nullptr, handler.get()), S_OK);
    EXPECT_FALSE(called) << "the handler ran inside the call";
    EXPECT_EQ(handler->references(), 2u) << "the double keeps the handler until it calls it";
    ASSERT_TRUE(pump_until([&] { return called; }));
    EXPECT_EQ(handler->references(), 1u) << "the double let go of the handler after calling it";

    const auto requested = log_of("environment_requested");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].at("user_data_folder"), "C:\\profile");
    EXPECT_TRUE(requested[0].at("browser_folder").is_null());
    // Says whether an options object was passed, not what is in it. This call passes null; the
    // custom scheme test passes options and expects true.
    EXPECT_EQ(requested[0].at("options"), false);

    const std::string version =
        taken([&](LPWSTR* out) { return environment->get_BrowserVersionString(out); });
    EXPECT_EQ(version, "120.0.0.0");

    environment.reset();
    // Accepts the line whether it is written during the reset or by a later message, because the
    // predicate is looked at again after the queue has been drained.
    ASSERT_TRUE(pump_until([&] { return !log_of("released").empty(); }));
    EXPECT_EQ(log_of("released")[0].at("object"), "environment");
}

// The engine makes its user data folder and does not start where it cannot.
TEST_F(WebView2Double, EnvironmentIsRefusedWhereTheUserDataFolderCannotBeMade) {
    // A regular file stands where the parent directory of the profile would have to be, so the
    // folder below it cannot be created whatever rights the user has. The file lies outside
    // folder_, so TearDown does not remove it and the test does so at its end.
    const auto blocker = std::filesystem::temp_directory_path() / "kalmora-double-blocker";
    std::ofstream(blocker) << "a regular file";
    const auto folder = (blocker / "profile").wstring();
    // Starts as a value the test does not expect, so the final comparison can hold only if the
    // handler delivered the error.
    HRESULT answered = S_OK;
    bool called = false;
    auto handler = callback<EnvironmentDone>([&](HRESULT hr, ICoreWebView2Environment* made) {
        answered = hr;
        EXPECT_EQ(made, nullptr);
        called = true;
        return S_OK;
    });
    // The call succeeds and the failure arrives later through the handler with a null environment.
    // This differs from a bad scenario or a runtime that is gone, where the call itself fails and
    // the handler is not run.
    EXPECT_EQ(create_(nullptr, folder.c_str(), nullptr, handler.get()), S_OK);
    EXPECT_FALSE(called) << "the handler ran inside the call";
    ASSERT_TRUE(pump_until([&] { return called; }));
    EXPECT_EQ(answered, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    ASSERT_EQ(log_of("environment_refused").size(), 1u);
    EXPECT_EQ(log_of("environment_refused")[0].at("reason"), "user data folder");
    std::filesystem::remove(blocker);
}

TEST_F(WebView2Double, OtherInterfacesAndMethodsAreRefusedAndLogged) {
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    // Starts as an arbitrary non-null pointer, so that finding null afterwards shows that the
    // refusing QueryInterface cleared it. The pointer is never followed.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(web_view->QueryInterface(IID_ICoreWebView2_23, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // ICoreWebView2_22 and the interfaces it continues are the web view itself.
    for (const IID* iid : {&IID_ICoreWebView2_22, &IID_ICoreWebView2_4, &IID_ICoreWebView2_2}) {
        ComPtr<IUnknown> same_view;
        EXPECT_EQ(web_view->QueryInterface(*iid, reinterpret_cast<void**>(same_view.put())), S_OK);
        // The numbered ICoreWebView2 interfaces extend one another by single inheritance, so one
        // object pointer serves them all. Equal addresses show that no second object was made for
        // the newer interfaces.
        EXPECT_EQ(static_cast<void*>(same_view.get()), static_cast<void*>(web_view.get()));
    }
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(web_view->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())),
              S_OK);
    ComPtr<ICoreWebView2Controller> same;
    EXPECT_EQ(controller->QueryInterface(IID_ICoreWebView2Controller,
                                         reinterpret_cast<void**>(same.put())),
              S_OK);
    EXPECT_EQ(same.get(), controller.get());

    // The calls from here on hit methods the double does not support, one on the controller, one
    // on the web view and one on the settings. Each answers E_NOTIMPL and leaves a log line, so a
    // backend that starts to use such a method is noticed.
    double zoom = 0;
    EXPECT_EQ(controller->get_ZoomFactor(&zoom), E_NOTIMPL);
    EXPECT_EQ(web_view->NavigateToString(L"<p>"), E_NOTIMPL);
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
    BOOL flag = FALSE;
    EXPECT_EQ(settings->get_IsScriptEnabled(&flag), E_NOTIMPL);

    // Of all the queries above only the one for ICoreWebView2_23 was refused, so one line is
    // expected. Successful queries leave none.
    const auto refused = log_of("no_interface");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].at("object"), "web_view");
    const auto methods = [&] {
        std::vector<std::string> out;
        for (const auto& line : log_of("not_implemented")) out.push_back(line.at("method"));
        return out;
    };
    ComPtr<ICoreWebView2_22> view22;
    ASSERT_EQ(
        web_view->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(view22.put())),
        S_OK);
    EXPECT_EQ(view22->TrySuspend(nullptr), E_NOTIMPL);
    // The logged name carries the interface that introduced the method, not the one it was called
    // through: TrySuspend was called on an ICoreWebView2_22 pointer and is listed under
    // ICoreWebView2_3. The list is in the order of the calls.
    EXPECT_EQ(methods(),
              (std::vector<std::string>{
                  "ICoreWebView2Controller::get_ZoomFactor", "ICoreWebView2::NavigateToString",
                  "ICoreWebView2Settings::get_IsScriptEnabled", "ICoreWebView2_3::TrySuspend"}));
}

TEST_F(WebView2Double, ControllerSitsInTheParentAndKeepsTheBoundsUntilClosed) {
    ::SetWindowPos(parent_, nullptr, 0, 0, 700, 500, SWP_NOZORDER);
    // The client size is read from Windows and compared with the log, so the test does not depend
    // on how a window's outer size of 700 by 500 maps to its client area.
    RECT client{};
    ::GetClientRect(parent_, &client);
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    const auto created = log_of("controller_created");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].at("parent_client"), json::array({client.right, client.bottom}));
    EXPECT_EQ(created[0].at("window_title"), "host window");
    // A new controller has an empty rectangle until the host calls put_Bounds. A backend that
    // forgets the call would show a web view of no size, and this line of the log is where that
    // can be seen.
    EXPECT_EQ(created[0].at("bounds"), json::array({0, 0, 0, 0}));

    // The stand-in is a real child window, which Wine can only make with a display; these
    // tests run without one, and then the double says why it has none. (The end-to-end tests,
    // which have a display, check the stand-in's size in the log.)
    const HWND stand_in =
        ::FindWindowExW(parent_, nullptr, L"KalmoraWebView2DoubleBrowser", nullptr);
    EXPECT_EQ(created[0].at("stand_in"), stand_in != nullptr);
    if (stand_in == nullptr) {
        EXPECT_NE(created[0].at("stand_in_error"), 0);
    } else {
        EXPECT_FALSE(::IsWindowVisible(stand_in));
    }
    ASSERT_EQ(controller->put_Bounds(RECT{0, 0, 640, 480}), S_OK);
    if (stand_in != nullptr) {
        RECT stand_in_client{};
        ::GetClientRect(stand_in, &stand_in_client);
        EXPECT_EQ(stand_in_client.right, 640);
        EXPECT_EQ(stand_in_client.bottom, 480);
    }
    RECT bounds{};
    ASSERT_EQ(controller->get_Bounds(&bounds), S_OK);
    EXPECT_EQ(bounds.right, 640);
    const auto logged = log_of("bounds");
    // One put_Bounds, one line: neither creating the controller nor reading the bounds back may
    // add another.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].at("bounds"), json::array({0, 0, 640, 480}));
    if (stand_in != nullptr) {
        EXPECT_EQ(logged[0].at("stand_in_size"), json::array({640, 480}));
    }

    // Close destroys the child window and cuts the controller off from its web view, but the
    // controller object itself lives on through the test's ComPtr. It can therefore still be
    // called, and it answers ERROR_INVALID_STATE.
    ASSERT_EQ(controller->Close(), S_OK);
    if (stand_in != nullptr) {
        EXPECT_FALSE(::IsWindow(stand_in));
    }
    ComPtr<ICoreWebView2> after;
    EXPECT_EQ(controller->get_CoreWebView2(after.put()), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_EQ(log_of("controller_closed").size(), 1u);
}

TEST_F(WebView2Double, NavigationRaisesStartLoadingCompletedWithOneIdAfterTheCall) {
    use_scenario(R"({"pages": {"https://app.test/": {"title": "App"}}})");
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    auto recorder = record(web_view.get());
    ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);
    // Navigate only queues the work. A backend that expected an event during the call would work
    // against a double that raised it too early and fail with the real control.
    EXPECT_TRUE(recorder->events.empty()) << "an event was raised inside Navigate";
    ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
    const auto& events = recorder->events;
    // With no redirect and no error in the page rule there is one event of each recorded kind. The
    // id that ties them together is compared between events and not with a fixed number.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, "starting");
    EXPECT_EQ(events[0].uri, "https://app.test/");
    EXPECT_FALSE(events[0].redirected);
    // "Navigations initiated via WebView2 APIs are considered as user initiated."
    EXPECT_TRUE(events[0].user_initiated);
    EXPECT_EQ(events[1].kind, "loading");
    EXPECT_EQ(events[2].kind, "completed");
    EXPECT_TRUE(events[2].success);
    EXPECT_EQ(events[1].id, events[0].id);
    EXPECT_EQ(events[2].id, events[0].id);
    EXPECT_EQ(taken([&](LPWSTR* out) { return web_view->get_Source(out); }), "https://app.test/");
    EXPECT_EQ(taken([&](LPWSTR* out) { return web_view->get_DocumentTitle(out); }), "App");

    const auto navigate = log_of("navigate");
    ASSERT_EQ(navigate.size(), 1u);
    EXPECT_EQ(navigate[0].at("uri"), "https://app.test/");

    // Reload is a navigation through the API as well.
    ASSERT_EQ(web_view->Reload(), S_OK);
    // Waits for a count, because has(events, "completed") is already true from the first
    // navigation. Three events from Navigate and three from Reload make six, so index 3 is the
    // start of the reload.
    ASSERT_TRUE(pump_until([&] { return recorder->events.size() == 6; }));
    EXPECT_EQ(recorder->events[3].kind, "starting");
    EXPECT_EQ(recorder->events[3].uri, "https://app.test/");
    EXPECT_TRUE(recorder->events[3].user_initiated);
    // The log covers the whole test, so the first line is the start from Navigate and the second
    // the one from Reload.
    const auto starts = log_of("navigation_starting");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].at("cancel"), false);
    EXPECT_EQ(starts[1].at("user_initiated"), true);
}

// The source changes when the new document exists, before its ContentLoading; a message
// posted to the web view from then on reaches that document, also when it answers a message of
// the document before that arrived late (the page rule's late message).
TEST_F(WebView2Double, APostedMessageReachesTheDocumentShownWhenItIsPosted) {
    // The rule belongs to the address being navigated to, while the message names the document
    // before it as its source. The message is thus delivered in the middle of the second
    // navigation.
    use_scenario(R"({"pages": {"https://app.test/next": {"late_message":
        {"source": "https://app.test/", "text": "late"}}}})");
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    auto recorder = record(web_view.get());
    std::vector<std::string> seen_source;
    EventRegistrationToken token{};
    auto messages = callback<MessageHandler>(
        [&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
            // A pseudo-event placed in the recorder's own list, so that the message's position
            // among the navigation events can be checked in one comparison.
            Event event;
            event.kind = "message";
            recorder->events.push_back(event);
            // Asks the web view, not the message: at this point the view already reports the new
            // address, although the message was sent by the old document. The message's own source
            // is checked in the log at the end.
            seen_source.push_back(taken([&](LPWSTR* out) { return sender->get_Source(out); }));
            EXPECT_EQ(sender->PostWebMessageAsString(L"answer"), S_OK);
            (void)args;
            return S_OK;
        });
    ASSERT_EQ(web_view->add_WebMessageReceived(messages.get(), &token), S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);
    ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
    ASSERT_EQ(web_view->PostWebMessageAsString(L"first"), S_OK);
    // Without clearing, the "completed" of the first navigation would satisfy the next wait at
    // once, and the kinds compared below would include the first page's events.
    recorder->events.clear();
    ASSERT_EQ(web_view->Navigate(L"https://app.test/next"), S_OK);
    ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
    std::vector<std::string> kinds;
    for (const auto& e : recorder->events) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"starting", "message", "loading", "completed"}));
    EXPECT_EQ(seen_source, std::vector<std::string>{"https://app.test/next"});

    const auto changed = log_of("source_changed");
    // Each source change logs an id for its document, and each posted message logs the id of the
    // document it reached. "first" must match the first document and "answer" the second, even
    // though "answer" replies to a message from the first.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1].at("uri"), "https://app.test/next");
    const auto posted = log_of("post_web_message");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].at("document"), changed[0].at("document"));
    EXPECT_EQ(posted[1].at("text"), "answer");
    EXPECT_EQ(posted[1].at("document"), changed[1].at("document"));
    const auto late = log_of("web_message");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].at("source"), "https://app.test/");
}

TEST_F(WebView2Double, RedirectsAndCancelFollowTheScenarioAndTheHandler) {
    struct Case {
        const char* name;
        const char* cancel_at;  // the address whose start the handler cancels, or nullptr
        std::vector<std::string> started;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"whole chain", nullptr, {"https://a.test/", "https://b.test/", "https://c.test/"}, true},
        {"first start cancelled", "https://a.test/", {"https://a.test/"}, false},
        {"redirect cancelled", "https://b.test/", {"https://a.test/", "https://b.test/"}, false},
    };
    // One scenario and one environment serve all cases, while each case gets a controller of its
    // own. The chain is a.test, then b.test, then c.test, and the cases differ only in the start
    // the handler cancels.
    use_scenario(
        R"({"pages": {"https://a.test/": {"redirects": ["https://b.test/", "https://c.test/"]}}})");
    auto environment = make_environment();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = make_controller(environment.get());
        auto web_view = web_view_of(controller.get());
        const std::string cancel_at = c.cancel_at == nullptr ? "" : c.cancel_at;
        auto recorder =
            record(web_view.get(), [&](const std::string& uri) { return uri == cancel_at; });
        ASSERT_EQ(web_view->Navigate(L"https://a.test/"), S_OK);
        ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
        std::vector<std::string> started;
        // Collects the starts and checks each against its position: after the first push the size
        // is 1 and the start must not be marked as redirected, from the second on it must be. All
        // of them carry the id of the first, since a redirect continues the same navigation.
        for (const auto& e : recorder->events) {
            if (e.kind != "starting") continue;
            started.push_back(e.uri);
            EXPECT_EQ(e.redirected, started.size() > 1);
            EXPECT_EQ(e.id, recorder->events[0].id);
        }
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(has(recorder->events, "loading"), c.loads);
        // A cancelled navigation still ends with a "completed" event, as the last one in the list,
        // but without "loading" before it. A host that waits for completion is therefore not left
        // hanging by its own cancel.
        const Event& completed = recorder->events.back();
        EXPECT_EQ(completed.success, c.loads);
        if (!c.loads) {
            EXPECT_EQ(completed.status, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
        }
        // Closes the web view while its recorder and the address captured by the cancel function
        // still exist; both go out of scope at the end of this round.
        ASSERT_EQ(controller->Close(), S_OK);
    }
    // The log says which start was cancelled.
    std::vector<std::pair<std::string, bool>> logged;
    // The log spans all three cases. The full chain gives three starts, the first cancellation one
    // and the second two, six in total. Addresses after a cancelled start do not appear.
    for (const auto& line : log_of("navigation_starting"))
        logged.emplace_back(line.at("uri"), line.at("cancel"));
    EXPECT_EQ(logged, (std::vector<std::pair<std::string, bool>>{{"https://a.test/", false},
                                                                 {"https://b.test/", false},
                                                                 {"https://c.test/", false},
                                                                 {"https://a.test/", true},
                                                                 {"https://a.test/", false},
                                                                 {"https://b.test/", true}}));
}

TEST_F(WebView2Double, StepsReachTheHandlersAfterTheFirstNavigation) {
    // The step list mixes the kinds of act on purpose: one request inside the filter and one
    // outside, one string message and one that is an object, and a navigation by the page between
    // events that other handlers see.
    use_scenario(R"({"steps": [
        {"act": "web_message", "source": "https://app.test/page", "text": "hello"},
        {"act": "web_message", "source": "https://app.test/", "json": {"a": [1, 2]}},
        {"act": "resource_request", "uri": "https://local.test/index.html"},
        {"act": "resource_request", "uri": "https://elsewhere.test/x"},
        {"act": "new_window", "uri": "https://popup.test/", "user_initiated": true,
         "frame": "main"},
        {"act": "navigation", "uri": "https://link.test/"},
        {"act": "process_failed", "kind": 1}
    ]})");
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());

    // All handlers append to this one list, so the comparison at the end checks the order across
    // different events as well as their contents.
    std::vector<std::string> seen;
    EventRegistrationToken token{};
    auto messages = callback<MessageHandler>(
        [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            // A message that is not a string makes TryGetWebMessageAsString fail, while
            // get_WebMessageAsJson works for both kinds. The string hello therefore appears twice,
            // the second time with JSON quotes, and the object appears only as JSON.
            HRESULT as_string = S_OK;
            const auto text =
                taken([&](LPWSTR* out) { return args->TryGetWebMessageAsString(out); }, &as_string);
            seen.push_back("message " + taken([&](LPWSTR* out) { return args->get_Source(out); }) +
                           " " + (SUCCEEDED(as_string) ? text : "(not a string)") + " " +
                           taken([&](LPWSTR* out) { return args->get_WebMessageAsJson(out); }));
            return S_OK;
        });
    ASSERT_EQ(web_view->add_WebMessageReceived(messages.get(), &token), S_OK);
    auto resources = callback<ResourceHandler>(
        [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            args->get_Request(request.put());
            seen.push_back("resource " + taken([&](LPWSTR* out) { return request->get_Uri(out); }) +
                           " " + taken([&](LPWSTR* out) { return request->get_Method(out); }));
            // SHCreateMemStream copies the bytes and returns a stream with one reference, which
            // the ComPtr takes over through put(). The same bytes must come out of the log later
            // as text and as base64.
            ComPtr<IStream> body;
            static constexpr BYTE kBody[] = {'h', 'e', 'l', 'l', 'o'};
            *body.put() = ::SHCreateMemStream(kBody, sizeof(kBody));
            ComPtr<ICoreWebView2WebResourceResponse> response;
            EXPECT_EQ(environment->CreateWebResourceResponse(
                          body.get(), 200, L"OK", L"Content-Type: text/html\r\nX-Extra: 1",
                          response.put()),
                      S_OK);
            ComPtr<ICoreWebView2HttpResponseHeaders> headers;
            // The header was given as "Content-Type" and is asked for in lower case, since HTTP
            // header names do not depend on case.
            response->get_Headers(headers.put());
            BOOL contains = FALSE;
            headers->Contains(L"content-type", &contains);
            EXPECT_TRUE(contains);
            return args->put_Response(response.get());
        });
    ASSERT_EQ(web_view->add_WebResourceRequested(resources.get(), &token), S_OK);
    auto windows = callback<NewWindowHandler>(
        [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            seen.push_back("new window " + taken([&](LPWSTR* out) { return args->get_Uri(out); }));
            return args->put_Handled(TRUE);
        });
    ASSERT_EQ(web_view->add_NewWindowRequested(windows.get(), &token), S_OK);
    auto failures =
        callback<FailedHandler>([&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            seen.push_back("failed " + std::to_string(kind));
            return S_OK;
        });
    ASSERT_EQ(web_view->add_ProcessFailed(failures.get(), &token), S_OK);
    auto recorder = record(web_view.get());
    // Without a filter the registered handler would not be called. This one covers local.test
    // only, so the request to elsewhere.test must pass the handler by.
    ASSERT_EQ(web_view->AddWebResourceRequestedFilter(L"https://local.test/*",
                                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              S_OK);

    // Nothing happens before the backend's first navigation.
    pump_until([] { return false; }, std::chrono::milliseconds(200));
    // Registering handlers is not enough to start the steps; they wait for the end of the first
    // navigation. The backend thus has time to set everything up before the page acts.
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);
    // This line is logged when the list has been worked through, so it also covers the steps that
    // reach no handler, such as the unfiltered request.
    ASSERT_TRUE(pump_until([&] { return !log_of("steps_done").empty(); }));

    EXPECT_EQ(seen, (std::vector<std::string>{
                        "message https://app.test/page hello \"hello\"",
                        R"(message https://app.test/ (not a string) {"a":[1,2]})",
                        "resource https://local.test/index.html GET",
                        "new window https://popup.test/",
                        "failed 1",
                    }));
    // The page's own navigation is user-initiated and starts after the first one completed.
    ASSERT_GE(recorder->events.size(), 4u);
    // Indexes 0 to 2 are the start, loading and completion of the first navigation, so 3 is the
    // start of the page's own. Its id must differ, because it is a new navigation and not a
    // redirect.
    EXPECT_EQ(recorder->events[3].uri, "https://link.test/");
    EXPECT_TRUE(recorder->events[3].user_initiated);
    EXPECT_NE(recorder->events[3].id, recorder->events[0].id);

    const auto requests = log_of("resource_request");
    ASSERT_EQ(requests.size(), 2u);
    // Both requests are logged, with or without a matching filter, but only the filtered one has a
    // response line. This separates "the double did not ask" from "the backend did not answer".
    EXPECT_EQ(requests[0].at("filtered"), true);
    EXPECT_EQ(requests[1].at("filtered"), false);
    const auto responses = log_of("resource_response");
    ASSERT_EQ(responses.size(), 1u) << "a request outside the filters reached the backend";
    const json& response = responses[0].at("response");
    EXPECT_EQ(response.at("status"), 200);
    EXPECT_EQ(response.at("reason"), "OK");
    // The header block passed to CreateWebResourceResponse is split at the line breaks into name
    // and value pairs, in the given order and with the names spelled as given.
    EXPECT_EQ(response.at("headers"),
              json::parse(R"([["Content-Type", "text/html"], ["X-Extra", "1"]])"));
    EXPECT_EQ(response.at("body_text"), "hello");
    EXPECT_EQ(response.at("body_base64"), "aGVsbG8=");
    const auto popups = log_of("new_window");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].at("handled"), true);
}

// The loader reads the custom schemes of the options it is given, through
// ICoreWebView2EnvironmentOptions4, and logs each registration.
TEST_F(WebView2Double, EnvironmentReadsTheCustomSchemesOfItsOptions) {
    // These are the options the backend itself passes, so the expectations below pin both what the
    // backend registers and how the double reads it. Changing the registration in the backend
    // means changing this test.
    const auto options = host::win32::make_environment_options();
    auto environment = make_environment(options.get());
    ASSERT_TRUE(environment);
    const auto requested = log_of("environment_requested");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].at("options"), true);
    const auto schemes = log_of("custom_scheme");
    ASSERT_EQ(schemes.size(), 1u);
    EXPECT_EQ(schemes[0].at("name"), "localapp");
    EXPECT_EQ(schemes[0].at("treat_as_secure"), true);
    EXPECT_EQ(schemes[0].at("has_authority_component"), true);
    EXPECT_EQ(schemes[0].at("allowed_origins"), json::array({"localapp://host"}));
}

// Another instance on the same user data folder with other registrations makes the creation
// fail with ERROR_INVALID_STATE; with the same ones it succeeds.
TEST_F(WebView2Double, OtherOptionsOfARunningInstanceRefuseTheEnvironment) {
    struct Case {
        const char* running;
        HRESULT expected;
    };
    // The first row repeats the backend's registration exactly. The second differs in the single
    // flag treat_as_secure, and the third is an instance that runs with no schemes at all; either
    // difference is enough for a refusal.
    const Case cases[] = {
        {R"([{"name": "localapp", "treat_as_secure": true, "has_authority_component": true,
              "allowed_origins": ["localapp://host"]}])",
         S_OK},
        {R"([{"name": "localapp", "treat_as_secure": false, "has_authority_component": true,
              "allowed_origins": ["localapp://host"]}])",
         HRESULT_FROM_WIN32(ERROR_INVALID_STATE)},
        {"[]", HRESULT_FROM_WIN32(ERROR_INVALID_STATE)},
    };
    const auto options = host::win32::make_environment_options();
    for (const auto& c : cases) {
        use_scenario(std::string(R"({"running_instance_schemes": )") + c.running + "}");
        // Neither of the two expected results is E_FAIL, so a handler that did not set the value
        // would be noticed.
        HRESULT answered = E_FAIL;
        bool called = false;
        auto handler = callback<EnvironmentDone>([&](HRESULT hr, ICoreWebView2Environment* made) {
            answered = hr;
            EXPECT_EQ(made != nullptr, SUCCEEDED(hr));
            called = true;
            return S_OK;
        });
        // Accepted in all three cases: a conflict with a running instance is reported through the
        // handler, together with a null environment.
        EXPECT_EQ(create_(nullptr, L"C:\\profile", options.get(), handler.get()), S_OK);
        ASSERT_TRUE(pump_until([&] { return called; }));
        EXPECT_EQ(answered, c.expected) << c.running;
    }
    const auto refused = log_of("environment_refused");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].at("reason"), "other running options");
}

// Which requests a filter hands to the backend, by where they come from: the older filter
// sees the main frame, frames of the same origin, dedicated workers and fetch; a filter with
// source kinds sees what its kinds name. Whatever no filter let the backend answer goes to the
// network. Removing kinds leaves the others in force; a filter never added cannot be removed.
TEST_F(WebView2Double, ResourceFiltersSeeTheSourcesTheirKindNames) {
    // The names as scenarios spell them. Their order matters, since the requests are made in it
    // and the expected lists further down repeat it.
    const std::vector<std::string> sources = {"main_frame",
                                              "same_origin_frame",
                                              "cross_origin_frame",
                                              "dedicated_worker",
                                              "shared_worker",
                                              "service_worker",
                                              "fetch"};
    // Three hosts times seven sources make 21 requests. The host names the filter under test:
    // "old" has the filter without source kinds, "new" has one with kinds, and "gone" has one that
    // is added and then removed.
    json steps = json::array();
    for (const char* host : {"old", "new", "gone"})
        for (const auto& from : sources)
            steps.push_back({{"act", "resource_request"},
                             {"uri", std::string("https://") + host + ".test/x"},
                             {"from", from}});
    use_scenario(json{{"steps", steps}}.dump());
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    ComPtr<ICoreWebView2_22> view22;
    ASSERT_EQ(
        web_view->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(view22.put())),
        S_OK);
    std::vector<std::string> seen;
    auto resources = callback<ResourceHandler>(
        [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            args->get_Request(request.put());
            seen.push_back(taken([&](LPWSTR* out) { return request->get_Uri(out); }));
            // Every request that reaches the handler gets a response. What the log then shows as a
            // network request is exactly what no filter delivered.
            ComPtr<ICoreWebView2WebResourceResponse> response;
            EXPECT_EQ(
                environment->CreateWebResourceResponse(nullptr, 200, L"OK", L"", response.put()),
                S_OK);
            return args->put_Response(response.get());
        });
    EventRegistrationToken token{};
    ASSERT_EQ(web_view->add_WebResourceRequested(resources.get(), &token), S_OK);
    constexpr auto kAll = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
    ASSERT_EQ(web_view->AddWebResourceRequestedFilter(L"https://old.test/*", kAll), S_OK);
    // Starts with all kinds; the removal after it takes away the shared worker bit alone. The
    // filter is thus a set of kinds that can shrink, not an entry that is there or not.
    ASSERT_EQ(view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                  L"https://new.test/*", kAll, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL),
              S_OK);
    // Shared workers taken back from the new filter; the gone filter taken back whole.
    EXPECT_EQ(view22->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                  L"https://new.test/*", kAll,
                  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER),
              S_OK);
    ASSERT_EQ(
        view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            L"https://gone.test/*", kAll, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT),
        S_OK);
    EXPECT_EQ(
        view22->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
            L"https://gone.test/*", kAll, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT),
        S_OK);
    // The same removal a second time finds nothing left and is refused with E_INVALIDARG. The
    // older filter on old.test is refused in the same way just after, because filters of the two
    // sorts are kept apart even when pattern and context match.
    EXPECT_EQ(
        view22->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
            L"https://gone.test/*", kAll, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT),
        E_INVALIDARG);
    EXPECT_EQ(view22->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                  L"https://old.test/*", kAll, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL),
              E_INVALIDARG)
        << "the older filter is not one with source kinds";
    ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);
    ASSERT_TRUE(pump_until([&] { return !log_of("steps_done").empty(); }));

    // Groups the sources by address. Looking up gone.test later creates an empty entry, so the
    // check that nothing was filtered works without a special case.
    std::map<std::string, std::vector<std::string>> filtered;
    for (const auto& line : log_of("resource_request"))
        if (line.at("filtered") == true)
            filtered[line.at("uri").get<std::string>()].push_back(line.at("from"));
    EXPECT_EQ(
        filtered["https://old.test/x"],
        (std::vector<std::string>{"main_frame", "same_origin_frame", "dedicated_worker", "fetch"}));
    EXPECT_EQ(filtered["https://new.test/x"],
              (std::vector<std::string>{"main_frame", "same_origin_frame", "cross_origin_frame",
                                        "dedicated_worker", "service_worker", "fetch"}));
    EXPECT_TRUE(filtered["https://gone.test/x"].empty());
    // Four requests through the older filter and six through the newer one. The remaining 11 of
    // the 21 go to the network: three from old, one from new and all seven from gone.
    EXPECT_EQ(seen.size(), 10u);
    std::vector<std::string> network;
    for (const auto& line : log_of("network_request"))
        network.push_back(line.at("uri").get<std::string>() + " " +
                          line.at("from").get<std::string>());
    std::vector<std::string> expected = {
        "https://old.test/x cross_origin_frame", "https://old.test/x shared_worker",
        "https://old.test/x service_worker", "https://new.test/x shared_worker"};
    for (const auto& from : sources) expected.push_back("https://gone.test/x " + from);
    EXPECT_EQ(network, expected);
}

// A page whose GET leaves early: each start's document request goes out after the
// NavigationStarting handlers, also when they cancelled it, unless a document filter's handler
// answers it; a start of a page without the knob sends no request of its own.
TEST_F(WebView2Double, AnEarlyGetLeavesUnlessAFilterAnswersIt) {
    // The rule of a.test covers its whole chain, so the redirect to b.test also sends a request
    // although b.test has no rule of its own. The address d.test, navigated to last, has no rule
    // either and sends none.
    use_scenario(R"({"pages": {
        "https://a.test/": {"early_request": true, "redirects": ["https://b.test/"]},
        "https://c.test/": {"early_request": true}}})");
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    // Every start cancelled at b.test and c.test; the filter's handler answers c.test only.
    auto recorder = record(web_view.get(), [](const std::string& uri) {
        // The first chain goes a.test, then b.test, and stops there. The request for b.test leaves
        // all the same, which is the effect this test is about: cancelling a start does not call
        // back the GET.
        return uri == "https://b.test/" || uri == "https://c.test/";
    });
    auto resources = callback<ResourceHandler>(
        [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            args->get_Request(request.put());
            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context{};
            EXPECT_EQ(args->get_ResourceContext(&context), S_OK);
            EXPECT_EQ(context, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
            // The start was decided before its request is looked at.
            EXPECT_FALSE(recorder->events.empty());
            // Returning S_OK without a response leaves the request to the network. For c.test the
            // 403 set below takes the network's place, even though the start itself was cancelled.
            if (taken([&](LPWSTR* out) { return request->get_Uri(out); }) != "https://c.test/")
                return S_OK;
            ComPtr<ICoreWebView2WebResourceResponse> response;
            EXPECT_EQ(
                environment->CreateWebResourceResponse(nullptr, 403, L"No", L"", response.put()),
                S_OK);
            return args->put_Response(response.get());
        });
    EventRegistrationToken token{};
    ASSERT_EQ(web_view->add_WebResourceRequested(resources.get(), &token), S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://a.test/"), S_OK);
    ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
    recorder->events.clear();
    // Added only after the first chain has run, so that a.test and b.test go out unfiltered while
    // c.test is offered to the handler. Moving this up would change which requests the handler
    // sees.
    ASSERT_EQ(
        web_view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT),
        S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://c.test/"), S_OK);
    ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
    recorder->events.clear();
    ASSERT_EQ(web_view->Navigate(L"https://d.test/"), S_OK);
    ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));

    std::vector<std::string> network;
    for (const auto& line : log_of("network_request")) network.push_back(line.at("uri"));
    // Two requests reach the network. The one for c.test was answered by the handler, and d.test
    // made none; either would appear here if its rule were broken.
    EXPECT_EQ(network, (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
    const auto responses = log_of("resource_response");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].at("uri"), "https://c.test/");
    EXPECT_EQ(responses[0].at("response").at("status"), 403);
}

// A runtime older than ICoreWebView2_22 has no filters with source kinds.
TEST_F(WebView2Double, AnOlderRuntimeRefusesICoreWebView2_22) {
    // Takes away ICoreWebView2_22 alone. The interface just before it must still be answered, so a
    // backend can fall back to the older filter on the same web view, and the log holds a single
    // refusal.
    use_scenario(R"({"web_view_22": false})");
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    ComPtr<ICoreWebView2_22> view22;
    EXPECT_EQ(
        web_view->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(view22.put())),
        E_NOINTERFACE);
    EXPECT_FALSE(view22);
    ComPtr<ICoreWebView2_21> view21;
    EXPECT_EQ(
        web_view->QueryInterface(IID_ICoreWebView2_21, reinterpret_cast<void**>(view21.put())),
        S_OK);
    ASSERT_EQ(log_of("no_interface").size(), 1u);
}

// The settings answer the interfaces up to the scenario's settings_version, and log what is
// set through each of them.
TEST_F(WebView2Double, SettingsAnswerTheInterfacesOfTheirVersion) {
    // Sorted so that index i stands for settings version i + 1. The loop below relies on this when
    // it compares i with the scenario's version.
    const IID* const interfaces[] = {&IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2,
                                     &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                                     &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6};
    for (const int version : {1, 3, 6}) {
        SCOPED_TRACE(version);
        use_scenario(R"({"settings_version": )" + std::to_string(version) + "}");
        auto environment = make_environment();
        auto controller = make_controller(environment.get());
        auto web_view = web_view_of(controller.get());
        ComPtr<ICoreWebView2Settings> settings;
        ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
        // The log keeps the refusals of earlier rounds, so this round is measured as a difference.
        // For version 3 the indexes 0 to 2 are answered and 3 to 5 refused, which adds 6 - 3 = 3
        // lines.
        const std::size_t refused_before = log_of("no_interface").size();
        for (int i = 0; i < 6; ++i) {
            ComPtr<IUnknown> answer;
            EXPECT_EQ(
                settings->QueryInterface(*interfaces[i], reinterpret_cast<void**>(answer.put())),
                i < version ? S_OK : E_NOINTERFACE)
                << "ICoreWebView2Settings" << i + 1;
        }
        EXPECT_EQ(log_of("no_interface").size() - refused_before,
                  static_cast<std::size_t>(6 - version));
        controller->Close();
    }
    // An empty object leaves all members at their defaults, settings version 6 included, so the
    // newest interface can be used for the setters below.
    use_scenario("{}");
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
    // The result carries either the interface or a failure, so it is checked before the double
    // dereference that reaches the COM pointer.
    auto settings6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6);
    ASSERT_TRUE(settings6.has_value());
    EXPECT_EQ((*settings6)->put_IsSwipeNavigationEnabled(FALSE), S_OK);
    EXPECT_EQ((*settings6)->put_IsPasswordAutosaveEnabled(FALSE), S_OK);
    EXPECT_EQ((*settings6)->put_IsGeneralAutofillEnabled(FALSE), S_OK);
    // The one value set to TRUE. It shows that the log follows the argument; with FALSE
    // throughout, a double that always logged false would pass.
    EXPECT_EQ((*settings6)->put_AreBrowserAcceleratorKeysEnabled(TRUE), S_OK);
    std::vector<std::pair<std::string, bool>> logged;
    for (const auto& line : log_of("setting"))
        logged.emplace_back(line.at("name").get<std::string>(), line.at("value").get<bool>());
    const std::vector<std::pair<std::string, bool>> expected = {
        {"IsSwipeNavigationEnabled", false},
        {"IsPasswordAutosaveEnabled", false},
        {"IsGeneralAutofillEnabled", false},
        {"AreBrowserAcceleratorKeysEnabled", true}};
    EXPECT_EQ(logged, expected);
}

// A runtime gone by the time the environment is made: the loader's call itself fails with
// "file not found", and its handler is never called.
TEST_F(WebView2Double, RuntimeGoneAtCreationFailsTheCallItself) {
    use_scenario(R"({"runtime_gone_at_creation": true})");
    bool called = false;
    // Exists only to be not called. With the call itself failing, a backend that waited for the
    // handler would wait forever, so it has to act on the return value.
    auto handler = callback<EnvironmentDone>([&](HRESULT, ICoreWebView2Environment*) {
        called = true;
        return S_OK;
    });
    EXPECT_EQ(create_(nullptr, L"C:\\profile", nullptr, handler.get()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Gives a handler that was wrongly queued the chance to run before the check. A test that
    // looked at `called` at once would pass even then.
    pump_until([&] { return called; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(called);
    const auto refused = log_of("environment_refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].at("reason"), "runtime gone");
}

// A custom scheme has nothing behind it on the network: a registered one is the backend's to
// answer (and fails unanswered), an unregistered one never even raises the event.
TEST_F(WebView2Double, CustomSchemeRequestsNeverReachTheNetwork) {
    use_scenario(R"({"steps": [
        {"act": "resource_request", "uri": "localapp://host/index.html", "from": "service_worker"},
        {"act": "resource_request", "uri": "localapp://host/none"},
        {"act": "resource_request", "uri": "other://host/x"},
        {"act": "resource_request", "uri": "https://web.test/x"}
    ]})");
    // These options register "localapp" but not "other". The same step therefore takes two
    // different paths depending on the scheme of its address.
    const auto options = host::win32::make_environment_options();
    auto environment = make_environment(options.get());
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    // The first step comes from a service worker, which a filter without source kinds does not
    // see. The filters below have to be added through this interface for that request to arrive.
    ComPtr<ICoreWebView2_22> view22;
    ASSERT_EQ(
        web_view->QueryInterface(IID_ICoreWebView2_22, reinterpret_cast<void**>(view22.put())),
        S_OK);
    std::vector<std::string> seen;
    auto resources = callback<ResourceHandler>(
        [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            args->get_Request(request.put());
            const std::string uri = taken([&](LPWSTR* out) { return request->get_Uri(out); });
            seen.push_back(uri);
            // Leaves a registered scheme unanswered. An https request would now go to the network;
            // this one has nowhere to go and is logged as failed with "no response".
            if (uri.ends_with("/none")) return S_OK;  // no response
            ComPtr<ICoreWebView2WebResourceResponse> response;
            EXPECT_EQ(
                environment->CreateWebResourceResponse(nullptr, 200, L"OK", L"", response.put()),
                S_OK);
            return args->put_Response(response.get());
        });
    EventRegistrationToken token{};
    ASSERT_EQ(web_view->add_WebResourceRequested(resources.get(), &token), S_OK);
    // A localapp address matches both its own pattern and "*", yet it must raise the event once.
    // The "other:*" filter matches too, but cannot bring up a scheme the environment was not
    // given.
    for (const wchar_t* filter : {L"localapp:*", L"other:*", L"*"})
        ASSERT_EQ(view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                      filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL),
                  S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);
    ASSERT_TRUE(pump_until([&] { return !log_of("steps_done").empty(); }));

    EXPECT_EQ(seen, (std::vector<std::string>{"localapp://host/index.html", "localapp://host/none",
                                              "https://web.test/x"}));
    const auto failed = log_of("request_failed");
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].at("uri"), "localapp://host/none");
    EXPECT_EQ(failed[0].at("reason"), "no response");
    EXPECT_EQ(failed[1].at("uri"), "other://host/x");
    EXPECT_EQ(failed[1].at("reason"), "unknown scheme");
    // The https request was answered by the handler and the custom schemes do not go out, so
    // nothing may be logged here.
    EXPECT_TRUE(log_of("network_request").empty());
}

// What a NewWindowRequested handler can read, through each interface of the arguments, and
// what the log says became of the request.
TEST_F(WebView2Double, NewWindowRequestsCarryTheGestureTheFrameAndTheName) {
    // Covers the four combinations of gesture and frame, with and without a window name. A child
    // frame needs its own "frame_source", while the main frame's source follows from the page.
    use_scenario(R"({"steps": [
        {"act": "new_window", "uri": "https://a.test/", "user_initiated": true, "frame": "main"},
        {"act": "new_window", "uri": "https://b.test/", "user_initiated": false, "frame": "main",
         "name": "report"},
        {"act": "new_window", "uri": "https://c.test/", "user_initiated": true, "frame": "child",
         "frame_source": "https://ads.test/frame"},
        {"act": "new_window", "uri": "https://d.test/", "user_initiated": false, "frame": "child",
         "frame_source": "https://ads.test/frame", "name": "_blank"}
    ]})");
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    struct Seen {
        std::string uri;
        bool user_initiated = false;
        std::string name;
        std::string frame_source;
        std::string frame_name;
        // Starts as S_OK, the value the test does not want, so E_NOINTERFACE can only come from a
        // query that really was made and refused.
        HRESULT frame_info2 = S_OK;
    };
    std::vector<Seen> seen;
    EventRegistrationToken token{};
    auto windows = callback<NewWindowHandler>(
        [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            Seen one;
            one.uri = taken([&](LPWSTR* out) { return args->get_Uri(out); });
            BOOL flag = FALSE;
            EXPECT_EQ(args->get_IsUserInitiated(&flag), S_OK);
            one.user_initiated = flag != FALSE;
            // The name and the frame were added in later versions of the arguments, so each is
            // reached by its own query on the same object. The queries are checked with EXPECT and
            // the pointers tested before use, so one failure does not crash the handler.
            ComPtr<ICoreWebView2NewWindowRequestedEventArgs2> args2;
            EXPECT_EQ(args->QueryInterface(IID_ICoreWebView2NewWindowRequestedEventArgs2,
                                           reinterpret_cast<void**>(args2.put())),
                      S_OK);
            if (args2) one.name = taken([&](LPWSTR* out) { return args2->get_Name(out); });
            ComPtr<ICoreWebView2NewWindowRequestedEventArgs3> args3;
            EXPECT_EQ(args->QueryInterface(IID_ICoreWebView2NewWindowRequestedEventArgs3,
                                           reinterpret_cast<void**>(args3.put())),
                      S_OK);
            ComPtr<ICoreWebView2FrameInfo> frame;
            if (args3) {
                EXPECT_EQ(args3->get_OriginalSourceFrameInfo(frame.put()), S_OK);
            }
            if (frame) {
                one.frame_source = taken([&](LPWSTR* out) { return frame->get_Source(out); });
                one.frame_name = taken([&](LPWSTR* out) { return frame->get_Name(out); });
                // Frame kind and parent are documented for the process's frame infos only.
                ComPtr<ICoreWebView2FrameInfo2> frame2;
                one.frame_info2 = frame->QueryInterface(IID_ICoreWebView2FrameInfo2,
                                                        reinterpret_cast<void**>(frame2.put()));
            }
            seen.push_back(one);
            // Requests with a gesture are handled here; the others are left to the control.
            return args->put_Handled(one.user_initiated ? TRUE : FALSE);
        });
    ASSERT_EQ(web_view->add_NewWindowRequested(windows.get(), &token), S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://app.test/start"), S_OK);
    ASSERT_TRUE(pump_until([&] { return !log_of("steps_done").empty(); }));

    struct Expected {
        const char* uri;
        bool user_initiated;
        const char* name;
        const char* frame;
        const char* frame_source;
    };
    // For the main frame the frame's source is the address navigated to, with its path; for a
    // child it is the address given in the step. The name "_blank" is passed on as it stands,
    // without special treatment.
    const Expected expected[] = {
        {"https://a.test/", true, "", "main", "https://app.test/start"},
        {"https://b.test/", false, "report", "main", "https://app.test/start"},
        {"https://c.test/", true, "", "child", "https://ads.test/frame"},
        {"https://d.test/", false, "_blank", "child", "https://ads.test/frame"},
    };
    const auto logged = log_of("new_window");
    // Fatal checks, because the loop below indexes both lists by the length of the expectations.
    ASSERT_EQ(seen.size(), std::size(expected));
    ASSERT_EQ(logged.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.uri);
        EXPECT_EQ(seen[i].uri, e.uri);
        EXPECT_EQ(seen[i].user_initiated, e.user_initiated);
        EXPECT_EQ(seen[i].name, e.name);
        EXPECT_EQ(seen[i].frame_source, e.frame_source);
        EXPECT_EQ(seen[i].frame_name, "");
        EXPECT_EQ(seen[i].frame_info2, E_NOINTERFACE);
        EXPECT_EQ(logged[i].at("uri"), e.uri);
        EXPECT_EQ(logged[i].at("user_initiated"), e.user_initiated);
        EXPECT_EQ(logged[i].at("frame"), e.frame);
        EXPECT_EQ(logged[i].at("handled"), e.user_initiated);
        // A request that the host neither handles nor answers with a web view opens a window of
        // the control's own. With no web view put here, the value is simply the opposite of
        // "handled".
        EXPECT_EQ(logged[i].at("opens_window"), !e.user_initiated);
    }
    // One refusal per request, from the query for ICoreWebView2FrameInfo2 in the handler. The
    // queries for the newer argument interfaces were answered and leave no line.
    const auto refused = log_of("no_interface");
    ASSERT_EQ(refused.size(), std::size(expected));
    EXPECT_EQ(refused[0].at("object"), "frame_info");
}

// A request the host defers and answers with a web view of its own (put_NewWindow on the
// reference page of ICoreWebView2NewWindowRequestedEventArgs): the request completes at the
// deferral's Complete, and the steps wait for it; the web view put must be of the opener's
// environment and never navigated; it then loads the request's address, its title changes
// with its page, and its own steps run there (window.close() raises WindowCloseRequested).
TEST_F(WebView2Double, ANewWindowPutUnderTheDeferralLoadsTheRequestAndRunsItsSteps) {
    use_scenario(R"({"pages": {"https://app.test/pay": {"title": "Zahlung"}}, "steps": [
        {"act": "new_window", "uri": "https://app.test/pay", "user_initiated": true,
         "frame": "main", "features": {"left": 10, "top": 20, "width": 300, "height": 200},
         "popup_steps": [{"act": "script_close"}]},
        {"act": "new_window", "uri": "https://app.test/plain", "user_initiated": true,
         "frame": "main"}
    ]})");
    auto environment = make_environment();
    // A second environment from the same loader, needed only to make a web view that the opener
    // must not accept.
    auto other_environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());

    struct Features {
        BOOL has_position = FALSE;
        BOOL has_size = FALSE;
        UINT32 left = 0, top = 0, width = 0, height = 0;
    };
    std::vector<Features> features;
    // The arguments and the deferral are kept beyond the handler, so the test can answer the
    // request from its own code later, the way a backend does that first has to create a
    // controller.
    ComPtr<ICoreWebView2NewWindowRequestedEventArgs> held;
    ComPtr<ICoreWebView2Deferral> deferral;
    EventRegistrationToken token{};
    auto windows = callback<NewWindowHandler>(
        [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WindowFeatures> asked;
            EXPECT_EQ(args->get_WindowFeatures(asked.put()), S_OK);
            Features f;
            if (asked) {
                EXPECT_EQ(asked->get_HasPosition(&f.has_position), S_OK);
                EXPECT_EQ(asked->get_HasSize(&f.has_size), S_OK);
                asked->get_Left(&f.left);
                asked->get_Top(&f.top);
                asked->get_Width(&f.width);
                asked->get_Height(&f.height);
            }
            features.push_back(f);
            args->put_Handled(TRUE);
            // Only the first request is deferred. The second is settled when the handler returns,
            // which gives the log one line of each sort to compare.
            if (features.size() == 1) {
                EXPECT_EQ(args->GetDeferral(deferral.put()), S_OK);
                // The handler's argument is borrowed, and taking a deferral does not give the test
                // a reference of its own. This one is taken over by `held`.
                args->AddRef();
                *held.put() = args;
            }
            return S_OK;
        });
    ASSERT_EQ(web_view->add_NewWindowRequested(windows.get(), &token), S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://app.test/start"), S_OK);
    ASSERT_TRUE(pump_until([&] { return held && deferral; }));
    // Deferred: not settled, and the next step waits.
    pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(log_of("new_window").empty());
    // The size is still 1 because the second step has not started: an open deferral holds back the
    // steps behind it, not just the request's own log line.
    EXPECT_EQ(features.size(), 1U);

    // A web view that has navigated, or one of another environment, is refused.
    auto navigated = make_controller(environment.get());
    // The refusal comes directly after Navigate, with no pumping in between, so the call alone
    // makes a web view unfit. It does not matter whether its navigation has started or ended.
    ASSERT_EQ(web_view_of(navigated.get())->Navigate(L"https://app.test/other"), S_OK);
    EXPECT_EQ(held->put_NewWindow(web_view_of(navigated.get()).get()),
              HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    auto foreign = make_controller(other_environment.get());
    // A different error from the one before: a web view of another environment is a wrong
    // argument, whereas one that has navigated is in the wrong state.
    EXPECT_EQ(held->put_NewWindow(web_view_of(foreign.get()).get()), E_INVALIDARG);

    auto popup_controller = make_controller(environment.get());
    auto popup = web_view_of(popup_controller.get());
    // Recorded before the web view is put, so the very first start is captured. The test does not
    // navigate this view; all its events come from the request.
    auto events = record(popup.get());
    std::vector<std::string> titles;
    auto title = callback<TitleHandler>([&](ICoreWebView2* sender, IUnknown*) {
        titles.push_back(taken([&](LPWSTR* out) { return sender->get_DocumentTitle(out); }));
        return S_OK;
    });
    int close_requests = 0;
    auto close = callback<CloseHandler>([&](ICoreWebView2*, IUnknown*) {
        ++close_requests;
        return S_OK;
    });
    ASSERT_EQ(popup->add_DocumentTitleChanged(title.get(), &token), S_OK);
    ASSERT_EQ(popup->add_WindowCloseRequested(close.get(), &token), S_OK);
    // After two refusals the arguments still accept a suitable web view, so a failed put_NewWindow
    // does not spoil the request. Reading it back gives the same object.
    ASSERT_EQ(held->put_NewWindow(popup.get()), S_OK);
    ComPtr<ICoreWebView2> got;
    ASSERT_EQ(held->get_NewWindow(got.put()), S_OK);
    EXPECT_EQ(got.get(), popup.get());
    // Nothing loads before the deferral completes.
    pump_until([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(events->events.empty());
    // Releases the request: the popup starts to load and the opener's next step may run. The
    // second Complete must be refused and must have no effect.
    ASSERT_EQ(deferral->Complete(), S_OK);
    EXPECT_EQ(deferral->Complete(), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    // (The navigated web view runs the scenario's steps too: only the opener's count here.)
    const auto opener_view = log_of("navigate").at(0).at("view");
    const auto opener_requests = [&] {
        std::vector<json> out;
        for (const auto& entry : log_of("new_window"))
            if (entry.at("view") == opener_view) out.push_back(entry);
        return out;
    };
    // Waits for both branches, since they run independently: the popup's script_close step and the
    // opener's second request. Waiting for one alone would let the checks below run too early.
    ASSERT_TRUE(pump_until([&] { return close_requests > 0 && opener_requests().size() == 2; }));

    ASSERT_FALSE(events->events.empty());
    EXPECT_EQ(events->events.front().kind, "starting");
    EXPECT_EQ(events->events.front().uri, "https://app.test/pay");
    EXPECT_TRUE(has(events->events, "completed"));
    EXPECT_EQ(titles, std::vector<std::string>{"Zahlung"});
    EXPECT_EQ(close_requests, 1);
    ASSERT_EQ(features.size(), 2U);
    EXPECT_EQ(features[0].has_position, TRUE);
    EXPECT_EQ(features[0].has_size, TRUE);
    EXPECT_EQ((std::vector<UINT32>{features[0].left, features[0].top, features[0].width,
                                   features[0].height}),
              (std::vector<UINT32>{10, 20, 300, 200}));
    EXPECT_EQ(features[1].has_position, FALSE);
    EXPECT_EQ(features[1].has_size, FALSE);

    const auto put = log_of("put_new_window");
    // Three attempts were made and all are logged, refused or not, in the order of the calls. Only
    // the accepted one lacks the "refused" member.
    ASSERT_EQ(put.size(), 3U);
    EXPECT_EQ(put[0].at("refused"), "already navigated");
    EXPECT_EQ(put[1].at("refused"), "not a web view of the opener's environment");
    EXPECT_FALSE(put[2].contains("refused"));
    // In order of settling: the deferred request names the view that was put, the plain one has
    // none. Neither opens a window of the control's own, the second because the host handled it.
    const auto settled = opener_requests();
    EXPECT_EQ(settled[0].at("deferred"), true);
    EXPECT_EQ(settled[0].at("new_view"), put[2].at("new_view"));
    EXPECT_EQ(settled[0].at("opens_window"), false);
    EXPECT_EQ(settled[1].at("deferred"), false);
    EXPECT_TRUE(settled[1].at("new_view").is_null());
    EXPECT_TRUE(log_of("not_implemented").empty());
}

// A request handed to the double while it runs is settled after its deferral as one from the
// scenario is: the new window loads the request's own address and runs its popup steps.
TEST_F(WebView2Double, ANewWindowAskedWhileRunningLoadsItsAddressAfterTheDeferral) {
    use_scenario(R"({"pages": {}})");
    // This export is not declared in WebView2.h, so its type is written out here and must match
    // the definition by hand; GetProcAddress compares only the name.
    const auto run_step = reinterpret_cast<HRESULT (*)(HWND, const char*)>(
        reinterpret_cast<void*>(::GetProcAddress(loader_.get(), "KalmoraWebView2DoubleStep")));
    ASSERT_NE(run_step, nullptr);
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    ComPtr<ICoreWebView2NewWindowRequestedEventArgs> held;
    ComPtr<ICoreWebView2Deferral> deferral;
    EventRegistrationToken token{};
    auto windows = callback<NewWindowHandler>(
        [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);
            EXPECT_EQ(args->GetDeferral(deferral.put()), S_OK);
            args->AddRef();
            *held.put() = args;
            return S_OK;
        });
    ASSERT_EQ(web_view->add_NewWindowRequested(windows.get(), &token), S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://app.test/start"), S_OK);
    ASSERT_TRUE(pump_until([&] { return !log_of("navigation_completed").empty(); }));
    // The window passed is the one the controller was made in. The step is written as it would be
    // in a scenario's list, but is handed over after the first navigation has ended, with no steps
    // in the scenario file.
    ASSERT_EQ(run_step(parent_, R"({"act": "new_window", "uri": "https://app.test/pay",
        "user_initiated": true, "frame": "main", "popup_steps": [{"act": "script_close"}]})"),
              S_OK);
    ASSERT_TRUE(pump_until([&] { return held && deferral; }));
    // The step that asked has run and gone by now; the request still knows what it was.
    pump_until([] { return false; }, std::chrono::milliseconds(100));

    auto popup_controller = make_controller(environment.get());
    auto popup = web_view_of(popup_controller.get());
    auto events = record(popup.get());
    int close_requests = 0;
    auto close = callback<CloseHandler>([&](ICoreWebView2*, IUnknown*) {
        ++close_requests;
        return S_OK;
    });
    ASSERT_EQ(popup->add_WindowCloseRequested(close.get(), &token), S_OK);
    // Same order as for a request from the scenario: put the web view first, then complete the
    // deferral. The close request awaited below can come only from the popup step, as the test
    // itself asks for no close.
    ASSERT_EQ(held->put_NewWindow(popup.get()), S_OK);
    ASSERT_EQ(deferral->Complete(), S_OK);
    ASSERT_TRUE(pump_until([&] { return close_requests > 0; }));
    ASSERT_FALSE(events->events.empty());
    EXPECT_EQ(events->events.front().kind, "starting");
    EXPECT_EQ(events->events.front().uri, "https://app.test/pay");
    const auto settled = log_of("new_window");
    ASSERT_EQ(settled.size(), 1U);
    EXPECT_EQ(settled[0].at("uri"), "https://app.test/pay");
    EXPECT_EQ(settled[0].at("deferred"), true);
}

TEST_F(WebView2Double, BackendActsAreLoggedAndCompletionsComeLater) {
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
    EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), S_OK);
    EXPECT_EQ(settings->put_IsWebMessageEnabled(TRUE), S_OK);

    // Each completion adds its result code and text. S_OK prints as 0, so a failure would show up
    // as another number in the comparison below.
    std::vector<std::string> completions;
    auto added = callback<ScriptAdded>([&](HRESULT hr, LPCWSTR id) {
        completions.push_back("added " + std::to_string(hr) + " " + utf8(id));
        return S_OK;
    });
    auto ran = callback<ScriptRun>([&](HRESULT hr, LPCWSTR result) {
        completions.push_back("ran " + std::to_string(hr) + " " + utf8(result));
        return S_OK;
    });
    // The same handler object serves two calls. Each call must therefore hold its own reference
    // and deliver its own id, and the ids must come back in the order of the calls.
    EXPECT_EQ(web_view->AddScriptToExecuteOnDocumentCreated(L"first()", added.get()), S_OK);
    EXPECT_EQ(web_view->AddScriptToExecuteOnDocumentCreated(L"second()", added.get()), S_OK);
    EXPECT_EQ(web_view->ExecuteScript(L"now()", ran.get()), S_OK);
    // A null handler is allowed when nobody wants the result. That is why three completions are
    // awaited below after four calls.
    EXPECT_EQ(web_view->ExecuteScript(L"fire_and_forget()", nullptr), S_OK);
    EXPECT_TRUE(completions.empty()) << "a completion ran inside its call";
    EXPECT_EQ(web_view->PostWebMessageAsString(L"answer \u00e4"), S_OK);
    EXPECT_EQ(web_view->PostWebMessageAsJson(L"{\"id\":1}"), S_OK);
    // Text that is not JSON is refused, yet it is logged like the others, so an end-to-end test
    // can see what the backend tried to post.
    EXPECT_EQ(web_view->PostWebMessageAsJson(L"{broken"), E_INVALIDARG);
    EXPECT_EQ(web_view->OpenDevToolsWindow(), S_OK);
    ASSERT_TRUE(pump_until([&] { return completions.size() == 3; }));
    // Script ids count up from 1. A script that is run gives its result as JSON, and the double
    // answers "null" for it.
    EXPECT_EQ(completions,
              (std::vector<std::string>{"added 0 script-1", "added 0 script-2", "ran 0 null"}));

    // Reduces the log to the backend's own acts, each as one line of text. Other acts, such as the
    // creation of the environment, fall through all branches and are left out, so new kinds of log
    // line do not disturb this test.
    std::vector<std::string> acts;
    for (const auto& line : log()) {
        const std::string act = line.at("act");
        if (act == "setting")
            acts.push_back(act + " " + line.at("name").get<std::string>() + "=" +
                           line.at("value").dump());
        else if (act == "document_script" || act == "execute_script")
            acts.push_back(act + " " + line.at("script").get<std::string>());
        else if (act == "post_web_message")
            acts.push_back(act + " " + line.at("kind").get<std::string>() + " " +
                           line.at("text").get<std::string>());
        else if (act == "devtools_opened")
            acts.push_back(act);
    }
    EXPECT_EQ(acts, (std::vector<std::string>{
                        "setting AreDevToolsEnabled=false",
                        "setting IsWebMessageEnabled=true",
                        "document_script first()",
                        "document_script second()",
                        "execute_script now()",
                        "execute_script fire_and_forget()",
                        "post_web_message string answer \xc3\xa4",
                        "post_web_message json {\"id\":1}",
                        "post_web_message json {broken",
                        "devtools_opened",
                    }));
}

// Reads in binary mode, so the bytes are compared as they were written, without line-end
// translation. A missing file gives an empty string, the same as an empty file.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Downloads as the reference describes them: DownloadStarting (through ICoreWebView2_4) with
// the default path in the user's download folder; once the event has completed (its handlers
// returned, its deferral completed) the download follows the host's Cancel and ResultFilePath
// (a missing folder is made, a file there replaced), the bytes arrive with
// BytesReceivedChanged, and StateChanged ends it.
TEST_F(WebView2Double, DownloadsGoWhereTheHostSaysOnceTheEventHasCompleted) {
    use_scenario(R"({"steps": [
        {"act": "download", "uri": "https://files.test/a/report.csv?x=1",
         "bytes_base64": "aGVsbG8gd29ybGQ=", "mime_type": "text/csv",
         "content_disposition": "attachment; filename=\"report.csv\""},
        {"act": "download", "uri": "https://files.test/cut", "suggested_name": "cut.bin",
         "size": 10, "length_known": false, "outcome": "interrupted", "interrupt_reason": 14},
        {"act": "download", "uri": "https://files.test/replace", "bytes_base64": "bmV3"},
        {"act": "download", "uri": "https://files.test/refused",
         "suggested_name": "wv2double-refused.bin", "size": 4}
    ]})");
    // Neither the folder "made" nor the file exists beforehand, which checks that the download
    // creates the folder. Both lie inside the test's own folder and go away with it.
    const auto deferred_target = folder_ / L"made" / L"report.csv";  // its folder is missing
    const auto cut_target = folder_ / L"cut.bin";
    const auto existing = folder_ / L"existing.bin";
    std::ofstream(existing, std::ios::binary) << "old contents";
    PWSTR raw_folder = nullptr;
    ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &raw_folder),
              S_OK);
    // The path is copied into the string before the temporary owner frees the shell's memory at
    // the end of the statement. It is asked from Windows, not built, since a user can move the
    // folder.
    const std::string downloads = utf8(CoTaskMemPtr<wchar_t>(raw_folder).get());

    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    ComPtr<ICoreWebView2_4> web_view4;
    ASSERT_EQ(
        web_view->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(web_view4.put())),
        S_OK);

    struct Seen {
        std::string default_path;
        std::string disposition;
        std::string mime_type;
        INT64 total = 0;
        // Starts at -1 so that the expected 0 must have been written by the getter.
        INT64 received_at_start = -1;
        std::vector<INT64> progress;
        std::vector<std::pair<int, int>> states;  // state, interrupt reason
        std::string final_path;
    };
    // A std::map, because the handlers made below keep a reference to their entry while entries
    // for later downloads are added. Inserting into a map leaves existing elements where they are;
    // a vector could move them.
    std::map<std::string, Seen> seen;
    ComPtr<ICoreWebView2DownloadStartingEventArgs> deferred_args;
    ComPtr<ICoreWebView2Deferral> deferral;
    std::vector<ComPtr<BytesHandler>> bytes_handlers;
    std::vector<ComPtr<StateHandler>> state_handlers;
    auto starting = callback<DownloadHandler>(
        [&](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
            ComPtr<ICoreWebView2DownloadOperation> operation;
            EXPECT_EQ(args->get_DownloadOperation(operation.put()), S_OK);
            const std::string uri = taken([&](LPWSTR* out) { return operation->get_Uri(out); });
            Seen& one = seen[uri];
            one.default_path = taken([&](LPWSTR* out) { return args->get_ResultFilePath(out); });
            one.disposition =
                taken([&](LPWSTR* out) { return operation->get_ContentDisposition(out); });
            one.mime_type = taken([&](LPWSTR* out) { return operation->get_MimeType(out); });
            EXPECT_EQ(operation->get_TotalBytesToReceive(&one.total), S_OK);
            EXPECT_EQ(operation->get_BytesReceived(&one.received_at_start), S_OK);
            // Registered during DownloadStarting, before the event completes and any byte arrives,
            // so no progress is missed. The received count is read from the sender, as the event
            // itself carries a null argument.
            auto bytes = callback<BytesHandler>(
                [&one](ICoreWebView2DownloadOperation* sender, IUnknown* nothing) {
                    EXPECT_EQ(nothing, nullptr);
                    INT64 received = 0;
                    sender->get_BytesReceived(&received);
                    one.progress.push_back(received);
                    return S_OK;
                });
            auto state =
                callback<StateHandler>([&one](ICoreWebView2DownloadOperation* sender, IUnknown*) {
                    // State and reason are read together, so a completed download must also report
                    // that there was no interruption. The path is read here too, as it is final
                    // only once the host has had its say.
                    COREWEBVIEW2_DOWNLOAD_STATE value{};
                    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason{};
                    sender->get_State(&value);
                    sender->get_InterruptReason(&reason);
                    one.states.emplace_back(value, reason);
                    one.final_path =
                        taken([&](LPWSTR* out) { return sender->get_ResultFilePath(out); });
                    return S_OK;
                });
            EventRegistrationToken token{};
            EXPECT_EQ(operation->add_BytesReceivedChanged(bytes.get(), &token), S_OK);
            EXPECT_EQ(operation->add_StateChanged(state.get(), &token), S_OK);
            bytes_handlers.push_back(std::move(bytes));
            state_handlers.push_back(std::move(state));
            EXPECT_EQ(args->put_Handled(TRUE), S_OK);
            // Each address tries one way of answering: deciding later under a deferral, giving a
            // new path, giving the path of an existing file, and cancelling. The cancelled one
            // sets no path, which the log must show as "path_put" false.
            if (uri == "https://files.test/a/report.csv?x=1") {
                EXPECT_EQ(args->GetDeferral(deferral.put()), S_OK);
                args->AddRef();
                *deferred_args.put() = args;
            } else if (uri == "https://files.test/cut") {
                EXPECT_EQ(args->put_ResultFilePath(cut_target.c_str()), S_OK);
            } else if (uri == "https://files.test/replace") {
                EXPECT_EQ(args->put_ResultFilePath(existing.c_str()), S_OK);
            } else {
                EXPECT_EQ(args->put_Cancel(TRUE), S_OK);
            }
            return S_OK;
        });
    EventRegistrationToken token{};
    ASSERT_EQ(web_view4->add_DownloadStarting(starting.get(), &token), S_OK);
    ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);

    // While the deferral is open, the download does not go on: nothing is written, no event.
    ASSERT_TRUE(pump_until([&] { return static_cast<bool>(deferral); }));
    pump_until([] { return false; }, std::chrono::milliseconds(0));
    // The log line is written when the event has completed, not when it is raised, because only
    // then is the host's decision known.
    EXPECT_TRUE(log_of("download_starting").empty());
    EXPECT_TRUE(seen["https://files.test/a/report.csv?x=1"].progress.empty());
    // The path can still be changed after the handler has returned, as long as the deferral is
    // open. The download must use this later value.
    ASSERT_EQ(deferred_args->put_ResultFilePath(deferred_target.c_str()), S_OK);
    ASSERT_EQ(deferral->Complete(), S_OK);
    EXPECT_NE(deferral->Complete(), S_OK) << "a deferral completes once";
    ASSERT_TRUE(pump_until([&] { return !log_of("steps_done").empty(); }));

    const Seen& report = seen["https://files.test/a/report.csv?x=1"];
    // The name comes from the last segment of the address without its query, so report.csv?x=1
    // gives report.csv.
    EXPECT_EQ(report.default_path, downloads + "\\report.csv");
    EXPECT_EQ(report.disposition, "attachment; filename=\"report.csv\"");
    EXPECT_EQ(report.mime_type, "text/csv");
    EXPECT_EQ(report.total, 11);
    EXPECT_EQ(report.received_at_start, 0);
    // The bytes arrive in two parts. The 11 bytes of "hello world" are halved with the fraction
    // dropped, so the first event reports 5 and the second the full 11.
    EXPECT_EQ(report.progress, (std::vector<INT64>{5, 11}));
    EXPECT_EQ(report.states,
              (std::vector<std::pair<int, int>>{{COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                                                 COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE}}));
    EXPECT_EQ(report.final_path, utf8(deferred_target.c_str()));
    EXPECT_EQ(file_text(deferred_target), "hello world");

    // Interrupted after its first half; the reference does not say what becomes of the
    // partly written file, and the double leaves it.
    const Seen& cut = seen["https://files.test/cut"];
    EXPECT_EQ(cut.default_path, downloads + "\\cut.bin");
    EXPECT_EQ(cut.total, -1) << "an unknown length is -1";
    // Half of the 10 bytes, and no second event. The state then changes to interrupted with the
    // reason the step asked for.
    EXPECT_EQ(cut.progress, (std::vector<INT64>{5}));
    EXPECT_EQ(cut.states, (std::vector<std::pair<int, int>>{
                              {COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                               COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED}}));
    EXPECT_EQ(file_text(cut_target).size(), 5u);

    // A host-set path that names a file replaces it.
    const Seen& replaced = seen["https://files.test/replace"];
    EXPECT_EQ(replaced.default_path, downloads + "\\replace");
    // The new content is shorter than the old, so an overwrite without truncation would leave the
    // tail of "old contents" and fail here.
    EXPECT_EQ(file_text(existing), "new");

    // Cancelled: interrupted as the user's cancel, nothing written anywhere.
    const Seen& refused = seen["https://files.test/refused"];
    EXPECT_TRUE(refused.progress.empty());
    EXPECT_EQ(
        refused.states,
        (std::vector<std::pair<int, int>>{{COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                                           COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED}}));
    // This looks into the real download folder of whoever runs the test, which is why the step
    // suggests an unusual file name that is unlikely to be there already.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(wide(refused.default_path))));

    // The log says what the host did with each.
    std::map<std::string, json> logged;
    for (const auto& line : log_of("download_starting")) logged[line.at("uri")] = line;
    // Keyed by address, so a missing line makes the count too small. The number is checked before
    // operator[] is used below, which would quietly add an empty entry for an unknown address.
    ASSERT_EQ(logged.size(), 4u);
    for (const auto& [uri, line] : logged) {
        EXPECT_EQ(line.at("handled"), true) << uri;
        EXPECT_EQ(line.at("default_ui_shown"), false) << uri;
    }
    EXPECT_EQ(logged["https://files.test/a/report.csv?x=1"].at("result_file_path"),
              utf8(deferred_target.c_str()));
    EXPECT_EQ(logged["https://files.test/a/report.csv?x=1"].at("existing_bytes"), nullptr);
    // "old contents" is 12 bytes long. The size is noted before the file is replaced, while the
    // first download, whose target did not exist, has null here.
    EXPECT_EQ(logged["https://files.test/replace"].at("existing_bytes"), 12);
    EXPECT_EQ(logged["https://files.test/refused"].at("cancel"), true);
    EXPECT_EQ(logged["https://files.test/refused"].at("path_put"), false);
    EXPECT_EQ(log_of("not_implemented"), std::vector<json>{});
    EXPECT_EQ(web_view4->remove_DownloadStarting(token), S_OK);
}

// Leaving a document runs its before-unload handler: with the engine's own dialogs off (when
// the document loaded) an objecting handler reaches the host as ScriptDialogOpening of kind
// BEFOREUNLOAD, and the navigation goes ahead only after Accept, once the handlers have
// returned and any deferral is completed; without Accept the page stays and the navigation
// never starts. The engine's own dialog, a handler that never returns and a page without one
// raise nothing for the host. The first navigation leaves no document.
TEST_F(WebView2Double, BeforeUnloadAsksTheHostAndOnlyAcceptLetsTheNavigationGo) {
    // The deferred answers are given by the test after the handler has returned, the others inside
    // the handler. Cancelling has no call of its own: it is simply the absence of Accept.
    enum class Answer { accept, cancel, accept_deferred, cancel_deferred };
    struct Case {
        const char* name;
        const char* before_unload;
        bool default_dialogs;  // the setting when the first document loads
        Answer answer;
        bool asks_host;
        bool navigates;
    };
    // The navigation goes ahead in three rows: with no before-unload handler, and with an accept
    // given either at once or later. Where the engine shows its own dialog or the handler never
    // returns, the host is not asked, so its accept answer has no effect.
    const Case cases[] = {
        {"no handler", "none", false, Answer::cancel, false, true},
        {"objects, host accepts", "asks", false, Answer::accept, true, true},
        {"objects, host cancels", "asks", false, Answer::cancel, true, false},
        {"objects, host accepts later", "asks", false, Answer::accept_deferred, true, true},
        {"objects, host cancels later", "asks", false, Answer::cancel_deferred, true, false},
        {"objects, engine's own dialog", "asks", true, Answer::accept, false, false},
        {"never returns", "loops", false, Answer::accept, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_scenario(std::string(R"({"before_unload": ")") + c.before_unload + R"("})");
        // The cases share one log file. The lambda below skips the lines that were there before
        // this case, so its counts need no running total.
        const std::size_t logged_before = log().size();
        const auto logged = [&](std::string_view act) {
            std::vector<json> found;
            const auto lines = log();
            for (std::size_t i = logged_before; i < lines.size(); ++i)
                if (lines[i].at("act") == act) found.push_back(lines[i]);
            return found;
        };
        auto environment = make_environment();
        auto controller = make_controller(environment.get());
        auto web_view = web_view_of(controller.get());
        ComPtr<ICoreWebView2Settings> settings;
        ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
        // Set before the first navigation on purpose: what counts when leaving a document is the
        // value that was in force when that document loaded.
        ASSERT_EQ(settings->put_AreDefaultScriptDialogsEnabled(c.default_dialogs ? TRUE : FALSE),
                  S_OK);
        auto recorder = record(web_view.get());
        ComPtr<ICoreWebView2Deferral> deferral;
        ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> held;
        int asked = 0;
        auto dialogs = callback<DialogHandler>(
            [&](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                ++asked;
                COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
                EXPECT_EQ(args->get_Kind(&kind), S_OK);
                EXPECT_EQ(kind, COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD);
                EXPECT_EQ(taken([&](LPWSTR* out) { return args->get_Uri(out); }),
                          "https://app.test/");
                EXPECT_EQ(taken([&](LPWSTR* out) { return args->get_Message(out); }), "");
                if (c.answer == Answer::accept) {
                    EXPECT_EQ(args->Accept(), S_OK);
                }
                if (c.answer == Answer::accept_deferred || c.answer == Answer::cancel_deferred) {
                    EXPECT_EQ(args->GetDeferral(deferral.put()), S_OK);
                    args->AddRef();
                    *held.put() = args;
                }
                return S_OK;
            });
        EventRegistrationToken token{};
        ASSERT_EQ(web_view->add_ScriptDialogOpening(dialogs.get(), &token), S_OK);

        ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);
        ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
        EXPECT_EQ(asked, 0) << "the first navigation leaves no document";
        // Events of the first page must go, since the checks below read an empty list as "the
        // navigation has not started".
        recorder->events.clear();

        ASSERT_EQ(web_view->Navigate(L"about:blank"), S_OK);
        EXPECT_EQ(asked, 0) << "raised inside Navigate";
        pump_until([] { return false; }, std::chrono::milliseconds(0));  // all that is posted
        // Asking happens from the message loop, after Navigate has returned. The "loops" case gets
        // through this drain as well: the double only acts out a handler that hangs and does not
        // block the test's thread.
        EXPECT_EQ(asked, c.asks_host ? 1 : 0);
        // Set in the two deferred cases only. The handlers have returned long since, so an empty
        // event list shows that it is the open deferral that keeps the page waiting.
        if (deferral) {
            EXPECT_TRUE(recorder->events.empty()) << "the page went on before the deferral";
            if (c.answer == Answer::accept_deferred) {
                // Accept still counts here because the deferral is open. After Complete,
                // ScriptDialogArgs would take the call without effect.
                EXPECT_EQ(held->Accept(), S_OK);
            }
            EXPECT_EQ(deferral->Complete(), S_OK);
            EXPECT_EQ(deferral->Complete(), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
            // Completing posts the continuation to the loop and does not run it inside the call,
            // so the queue has to be drained before the outcome can be judged.
            pump_until([] { return false; }, std::chrono::milliseconds(0));
        }
        if (c.navigates) {
            ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
            EXPECT_EQ(recorder->events.front().kind, "starting");
            EXPECT_EQ(recorder->events.front().uri, "about:blank");
            EXPECT_TRUE(recorder->events.back().success);
        } else {
            EXPECT_TRUE(recorder->events.empty()) << "the navigation started";
        }
        // The attempt to leave is logged whenever the document has a handler, whether or not the
        // host gets asked. The engine's own dialog and the endless handler would otherwise leave
        // no trace in the log.
        const auto leaving = logged("before_unload");
        if (std::string(c.before_unload) == "none") {
            EXPECT_TRUE(leaving.empty());
        } else {
            ASSERT_EQ(leaving.size(), 1u);
            EXPECT_EQ(leaving[0].at("handler"), c.before_unload);
            EXPECT_EQ(leaving[0].at("target"), "about:blank");
        }
        const auto answered = logged("script_dialog");
        ASSERT_EQ(answered.size(), c.asks_host ? 1u : 0u);
        if (c.asks_host) {
            // Whenever the host was asked, its answer alone decides, so "accepted" and the
            // expected navigation are the same value.
            EXPECT_EQ(answered[0].at("accepted"), c.navigates);
        }
        EXPECT_EQ(web_view->remove_ScriptDialogOpening(token), S_OK);
        // Lets go of the arguments and the deferral before the controller is closed, so this case
        // leaves nothing open for the next one.
        held.reset();
        deferral.reset();
        controller->Close();
    }
}

TEST_F(WebView2Double, RemovedHandlerIsNotCalledAndEveryObjectIsReleased) {
    auto environment = make_environment();
    auto controller = make_controller(environment.get());
    auto web_view = web_view_of(controller.get());
    int calls = 0;
    auto counting =
        callback<StartingHandler>([&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {
            ++calls;
            return S_OK;
        });
    EventRegistrationToken token{};
    ASSERT_EQ(web_view->add_NavigationStarting(counting.get(), &token), S_OK);
    // The registration holds one reference, and removing it gives that one back at once, without
    // waiting for the message loop.
    EXPECT_EQ(counting->references(), 2u);
    ASSERT_EQ(web_view->remove_NavigationStarting(token), S_OK);
    EXPECT_EQ(counting->references(), 1u);
    // Registers another starting handler on the same web view. Its events show that the navigation
    // really ran, so the zero calls of the removed handler mean something.
    auto recorder = record(web_view.get());
    ASSERT_EQ(web_view->Navigate(L"https://app.test/"), S_OK);
    ASSERT_TRUE(pump_until([&] { return has(recorder->events, "completed"); }));
    EXPECT_EQ(calls, 0);

    // Closes first, then drops the test's three references. Three "released" lines must follow;
    // one missing would mean that some object is still held, for example by a cycle between
    // controller and web view.
    ASSERT_EQ(controller->Close(), S_OK);
    web_view.reset();
    controller.reset();
    environment.reset();
    ASSERT_TRUE(pump_until([&] { return log_of("released").size() == 3; }));
    std::vector<std::string> released;
    for (const auto& line : log_of("released")) released.push_back(line.at("object"));
    // The order in which the three objects go is not part of what is promised, so the names are
    // sorted before they are compared.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::string>{"controller", "environment", "web_view"}));
    // The web view let go of the handlers registered with it.
    EXPECT_EQ(recorder->starting->references(), 1u);
    EXPECT_EQ(recorder->completed->references(), 1u);
}

}  // namespace
