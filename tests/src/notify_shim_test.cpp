// The notification shim, run in a bare JavaScriptCore context that stands in for a page: a
// `window` global, a recording console and, where the case wants it, a recording bridge.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "test_files.hpp"

namespace {

const std::string kPrelude = R"JS(
var window = globalThis;
var __calls = [];
var __errors = [];
var __reads = [];
globalThis.console = { error: function () { __errors.push([arguments[0], String(arguments[1]), arguments.length]); } };
function __bridge() {
  window.__HOST__ = { core: { invoke: function (cmd, args) {
    __calls.push([cmd, args, arguments.length]);
    return Promise.resolve(null);
  } } };
}
)JS";

// The value of this script is the test result. The key order is fixed by the literal, so tests can
// compare the whole report as one exact string.
const std::string kReport =
    R"JS(JSON.stringify({calls: __calls, errors: __errors, reads: __reads}))JS";

// Runs prelude, `before`, the shim, `after` in a fresh context and returns the report (or
// the text of an uncaught exception).
std::string run(const std::string& before, const std::string& after) {
    // Read once, on the first call, and shared by later runs. `read_source_file` yields an empty
    // string when the file cannot be opened, and an empty script would evaluate without complaint,
    // hence the check that follows.
    static const std::string shim = shell_test::read_source_file("src/notify_shim.js");
    EXPECT_FALSE(shim.empty());
    // A new context per run keeps handlers, globals and recorded calls of one case out of the
    // next.
    JSCContext* context = jsc_context_new();
    std::string out;
    // The order matters: `before` has to shape `window` before the shim looks at it, and `after`
    // uses what the shim installed. The list holds addresses instead of copies so that the report
    // script can be recognised by its pointer further down.
    for (const std::string* code : {&kPrelude, &before, &shim, &after, &kReport}) {
        JSCValue* value =
            jsc_context_evaluate(context, code->c_str(), static_cast<gssize>(code->size()));
        // An exception ends the run before the report is made, so the result starts with
        // `uncaught: ` and cannot equal an expected JSON report. The exception belongs to the
        // context and is not released here; its message is copied into `out` while the context is
        // still alive.
        if (JSCException* exception = jsc_context_get_exception(context)) {
            out = std::string("uncaught: ") + jsc_exception_get_message(exception);
            // The `break` skips the release at the end of the loop body, so the value has to be
            // dropped here.
            g_object_unref(value);
            break;
        }
        // Compares addresses, not text: of the five scripts, just the report has a value worth
        // keeping. The string JSC returns is a fresh allocation owned by the caller, so it is
        // copied and then freed with `g_free`.
        if (code == &kReport) {
            char* text = jsc_value_to_string(value);
            out = text;
            g_free(text);
        }
        g_object_unref(value);
    }
    g_object_unref(context);
    return out;
}

// Builds the report for exactly one successful notification. The 2 is the argument count seen by
// `invoke`: command name and payload, nothing more. Title and body are pasted in without JSON
// escaping, so pass text that needs none, with no quotes or backslashes.
std::string one_call(const std::string& title, const std::string& body) {
    return R"({"calls":[["notify_desktop",{"title":")" + title + R"(","body":")" + body +
           R"("},2]],"errors":[],"reads":[]})";
}

TEST(NotifyShim, PayloadsBecomeOneCallWithTitleAndBody) {
    const std::string post = "window.webkit.messageHandlers.notify.postMessage";
    struct Case {
        std::string call;
        std::string expected;
    };
    // Falsy members fall back to the defaults, `Kalmora` for the title and an empty body, so 0,
    // false, NaN and '' count as absent. Other values go through string conversion: 42 gives `42`
    // and `[1, 'a', 2]` gives `1,a,2`. A primitive message such as a plain string has no `title`
    // or `body` member and ends up with both defaults. Extra members such as `icon` are not passed
    // on.
    const std::vector<Case> cases = {
        {post + "()", one_call("Kalmora", "")},
        {post + "(null)", one_call("Kalmora", "")},
        {post + "({title: 'Neu', body: 'Text'})", one_call("Neu", "Text")},
        {post + "({title: 'Neu'})", one_call("Neu", "")},
        {post + "({body: 'Nur Text'})", one_call("Kalmora", "Nur Text")},
        {post + "({title: 0, body: false})", one_call("Kalmora", "")},
        {post + "({title: '', body: NaN})", one_call("Kalmora", "")},
        {post + "({title: 42, body: true})", one_call("42", "true")},
        {post + "({title: {}, body: [1, 'a', 2]})", one_call("[object Object]", "1,a,2")},
        {post + "('a plain string')", one_call("Kalmora", "")},
        {post + "(0)", one_call("Kalmora", "")},
        {post + "({title: 'x', body: 'y', icon: 'z'})", one_call("x", "y")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(run("__bridge();", c.call + ";"), c.expected);
    }
}

// Two identical messages must give two calls, so nothing may merge duplicates. A return value
// other than undefined makes the script throw, which turns the report into an `uncaught: ` text
// and fails the comparison.
TEST(NotifyShim, PostMessageReturnsNothingAndEveryMessageIsSent) {
    EXPECT_EQ(
        run("__bridge();",
            "var r = window.webkit.messageHandlers.notify.postMessage({title: 'a'});"
            "window.webkit.messageHandlers.notify.postMessage({title: 'a'});"
            "if (r !== undefined) throw new Error('returned ' + r);"),
        R"({"calls":[["notify_desktop",{"title":"a","body":""},2],["notify_desktop",{"title":"a","body":""},2]],"errors":[],"reads":[]})");
}

// In the first case the page's own handler records `own`, so a shim that wrapped or replaced it
// would change the list. The last case compares the global names before and after installation;
// its checks sit in a function so that `keys` and `added` do not become globals themselves. It
// also runs without a bridge, and the empty error list shows that installing the handler logs
// nothing.
TEST(NotifyShim, InstallationKeepsExistingHandlers) {
    // A truthy notify handler is left alone.
    EXPECT_EQ(run("__bridge(); window.webkit = {messageHandlers: {notify: {postMessage: function "
                  "() { __calls.push('own'); }}}};",
                  "window.webkit.messageHandlers.notify.postMessage({title: 't'});"),
              R"({"calls":["own"],"errors":[],"reads":[]})");
    // Other handlers stay; notify is added beside them.
    EXPECT_EQ(run("__bridge(); var other = {postMessage: function () {}}; window.webkit = "
                  "{messageHandlers: {other: other}};",
                  "if (window.webkit.messageHandlers.other !== other) throw new Error('other "
                  "handler lost');"
                  "window.webkit.messageHandlers.notify.postMessage({title: 't'});"),
              one_call("t", ""));
    // A present but falsy notify member is replaced.
    EXPECT_EQ(run("__bridge(); window.webkit = {messageHandlers: {notify: null}};",
                  "window.webkit.messageHandlers.notify.postMessage({title: 't'});"),
              one_call("t", ""));
    // The handler object has postMessage as its only member, and the shim adds no globals.
    EXPECT_EQ(run("var __before = Object.getOwnPropertyNames(globalThis).sort().join();",
                  "(function () {"
                  "  var keys = Object.keys(window.webkit.messageHandlers.notify).join();"
                  "  if (keys !== 'postMessage') throw new Error('members: ' + keys);"
                  "  var added = Object.getOwnPropertyNames(globalThis).filter(function (k) {"
                  "    return __before.split(',').indexOf(k) < 0 && k !== '__before'; }).join();"
                  "  if (added !== 'webkit') throw new Error('globals added: ' + added);"
                  "})();"),
              R"({"calls":[],"errors":[],"reads":[]})");
}

TEST(NotifyShim, SynchronousFailuresAreLoggedNotThrown) {
    // Left open after the comma so that a search can continue with the start of the error text.
    // The complete entries further down end in 2, the number of arguments given to
    // `console.error`.
    const std::string fehler = R"(["Desktop-Notify Fehler:",)";
    // No bridge global: logged before title and body are read.
    const std::string payload_with_getters =
        "({get title() { __reads.push('title'); return 't'; }, get body() { __reads.push('body'); "
        "return 'b'; }})";
    // With an empty `before` script there is no `__HOST__`, so reaching for its `core` member
    // raises a TypeError. The getters leave a trace in `__reads`, which makes both the order of
    // reading and its absence visible.
    const std::string no_bridge =
        run("", "window.webkit.messageHandlers.notify.postMessage(" + payload_with_getters + ");");
    // Matches just the beginning of the entry, because the wording after `TypeError` is chosen by
    // the JavaScript engine.
    EXPECT_NE(no_bridge.find(fehler + R"("TypeError)"), std::string::npos) << no_bridge;
    EXPECT_NE(no_bridge.find(R"("calls":[])"), std::string::npos) << no_bridge;
    EXPECT_NE(no_bridge.find(R"("reads":[])"), std::string::npos) << no_bridge;

    // With the bridge, title is read before body.
    EXPECT_EQ(
        run("__bridge();",
            "window.webkit.messageHandlers.notify.postMessage(" + payload_with_getters + ");"),
        R"({"calls":[["notify_desktop",{"title":"t","body":"b"},2]],"errors":[],"reads":["title","body"]})");

    // A throwing title getter: logged, body never read, no call.
    EXPECT_EQ(run("__bridge();",
                  "window.webkit.messageHandlers.notify.postMessage({get title() { throw new "
                  "Error('boom'); },"
                  " get body() { __reads.push('body'); return 'b'; }});"),
              R"({"calls":[],"errors":[["Desktop-Notify Fehler:","Error: boom",2]],"reads":[]})");

    // A value whose string conversion throws.
    EXPECT_EQ(
        run("__bridge();",
            "window.webkit.messageHandlers.notify.postMessage({title: 't',"
            " body: {toString: function () { throw new Error('no text'); }}});"),
        R"({"calls":[],"errors":[["Desktop-Notify Fehler:","Error: no text",2]],"reads":[]})");

    // An invoke function that throws synchronously.
    EXPECT_EQ(run("window.__HOST__ = {core: {invoke: function () { throw new Error('down'); }}};",
                  "window.webkit.messageHandlers.notify.postMessage({title: 't'});"),
              R"({"calls":[],"errors":[["Desktop-Notify Fehler:","Error: down",2]],"reads":[]})");

    // A rejected promise is not the shim's business: nothing logged.
    EXPECT_EQ(run("window.__HOST__ = {core: {invoke: function () { return "
                  "Promise.reject('refused'); }}};",
                  "window.webkit.messageHandlers.notify.postMessage({title: 't'});"),
              R"({"calls":[],"errors":[],"reads":[]})");
}

}  // namespace
