// The bridge's WebView2 transport (host/platform/win32/webview2_transport.js) with the shared
// bridge script (bridge.js), run in a bare JavaScriptCore context that stands in for a page: a
// `window` with DOM events, a recording console and the engine's message channel
// `window.chrome.webview`, whose posts are recorded and whose answers the test sends. Its
// random numbers are 1, 2, 3, ..., so the document's token is __token; a post under that
// token is recorded as "T\n" and what follows, and __host(text) answers under it (__hostAs
// under another token).
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "test_files.hpp"

namespace {

// Just enough of a page: events on window (listeners in order, cancelable custom events),
// microtasks, a message channel, and the engine's channel with a recording post.
const std::string kPage = R"JS(
var window = globalThis;
var __posted = [];
var __errors = [];
var __settled = [];
var __postFails = null;
var __token = '0102030405060708090a0b0c0d0e0f10';
(function () {
  function EventTarget() {}
  EventTarget.prototype.addEventListener = function (type, listener) {
    if (!this.__listeners) this.__listeners = {};
    (this.__listeners[type] = this.__listeners[type] || []).push(listener);
  };
  EventTarget.prototype.dispatchEvent = function (event) {
    var list = (this.__listeners && this.__listeners[event.type]) || [];
    for (var i = 0; i < list.length; i++) list[i].call(this, event);
    return !event.defaultPrevented;
  };
  globalThis.EventTarget = EventTarget;
  globalThis.addEventListener = EventTarget.prototype.addEventListener;
  function CustomEvent(type, init) {
    this.type = type;
    this.detail = init ? init.detail : undefined;
    this.cancelable = !!(init && init.cancelable);
    this.defaultPrevented = false;
  }
  CustomEvent.prototype.preventDefault = function () {
    if (this.cancelable) this.defaultPrevented = true;
  };
  globalThis.CustomEvent = CustomEvent;
  globalThis.queueMicrotask = function (task) { Promise.resolve().then(task); };
  globalThis.btoa = function (text) { return text; };
  globalThis.crypto = { getRandomValues: function (bytes) {
    for (var i = 0; i < bytes.length; i++) bytes[i] = i + 1;
    return bytes;
  } };
  globalThis.MessageChannel = function () {
    var port1 = { onmessage: null };
    this.port1 = port1;
    this.port2 = { postMessage: function () {
      queueMicrotask(function () { if (port1.onmessage) port1.onmessage({}); });
    } };
  };
  globalThis.console = { error: function () {
    __errors.push(Array.prototype.slice.call(arguments).join(' '));
  } };
  var hostListeners = [];
  globalThis.chrome = { webview: {
    postMessage: function (message) {
      if (__postFails) throw new Error(__postFails);
      var mine = typeof message === 'string' && message.indexOf(__token + '\n') === 0;
      __posted.push(mine ? 'T\n' + message.slice(__token.length + 1) : message);
    },
    addEventListener: function (type, listener) {
      if (type === 'message') hostListeners.push(listener);
    },
  } };
  // The host answers: one web message to the document.
  globalThis.__hostAs = function (token, data) {
    if (typeof data === 'string') data = token + '\n' + data;
    hostListeners.forEach(function (listener) { listener({ data: data }); });
  };
  globalThis.__host = function (data) { __hostAs(__token, data); };
})();
function __call(command, args) {
  window.__HOST_INTERNALS__.invoke(command, args).then(
    function (value) { __settled.push(['resolved', command, value]); },
    function (error) { __settled.push(['rejected', command, String(error)]); });
}
)JS";

const std::string kReport =
    R"JS(JSON.stringify({posted: __posted, settled: __settled, errors: __errors}))JS";

// Evaluates the page, `before`, the transport and the bridge script (the order the host adds
// them), then each of `turns` as a task of its own (microtasks run between them), and returns
// the report, or the text of an uncaught exception.
std::string run(const std::string& before, const std::vector<std::string>& turns) {
    static const std::string transport =
        shell_test::read_source_file("host/platform/win32/webview2_transport.js");
    static const std::string bridge = shell_test::read_source_file("host/scripts/bridge.js");
    EXPECT_FALSE(transport.empty());
    EXPECT_FALSE(bridge.empty());
    std::vector<const std::string*> codes{&kPage, &before, &transport, &bridge};
    for (const auto& turn : turns) codes.push_back(&turn);
    codes.push_back(&kReport);
    JSCContext* context = jsc_context_new();
    std::string out;
    for (const std::string* code : codes) {
        JSCValue* value =
            jsc_context_evaluate(context, code->c_str(), static_cast<gssize>(code->size()));
        if (JSCException* exception = jsc_context_get_exception(context)) {
            out = std::string("uncaught: ") + jsc_exception_get_message(exception);
            g_object_unref(value);
            break;
        }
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

TEST(WebView2Transport, EachCallGoesAloneAsItsTextAndItsAnswerSettlesIt) {
    EXPECT_EQ(run("", {"__call('app.name', {}); __call('nope', {a: [1]}); __call('third');",
                       R"(__host('{"id":2,"ok":false,"error":"Command nope not found"}');)"
                       R"(__host('{"id":1,"ok":true,"value":"Kalmora Admin"}');)"}),
              R"({"posted":["T\n{\"id\":1,\"cmd\":\"app.name\",\"args\":{}}",)"
              R"("T\n{\"id\":2,\"cmd\":\"nope\",\"args\":{\"a\":[1]}}",)"
              R"("T\n{\"id\":3,\"cmd\":\"third\",\"args\":{}}"],)"
              R"("settled":[["rejected","nope","Command nope not found"],)"
              R"(["resolved","app.name","Kalmora Admin"]],"errors":[]})");
}

TEST(WebView2Transport, APostThatFailsRejectsItsCall) {
    EXPECT_EQ(run("", {"__postFails = 'channel closed'; __call('app.name', {});"}),
              R"({"posted":[],"settled":[["rejected","app.name",)"
              R"("the call could not be passed to the host: channel closed"]],"errors":[]})");
}

// What comes back that is no answer of a waiting call: a refusal of a message that named no
// call goes to the console; other texts, unknown ids and values that are no text change
// nothing, and the waiting call stays open.
TEST(WebView2Transport, OnlyAnswersSettleCallsAndRefusalsAreLogged) {
    EXPECT_EQ(
        run("", {"__call('app.name', {});",
                 R"(__host('{"id":null,"ok":false,"error":"bridge message rejected: x"}');)"
                 R"(__host({id: 1, ok: true, value: 'not a text'});)"
                 R"(__host('{"id":99,"ok":true,"value":1}'); __host('garbage');)"}),
        R"({"posted":["T\n{\"id\":1,\"cmd\":\"app.name\",\"args\":{}}"],"settled":[],)"
        R"("errors":["host bridge: {\"id\":null,\"ok\":false,\"error\":\"bridge message rejected: x\"}"]})");
}

// The engine delivers a message to whatever document the web view shows when it arrives: an
// answer to the document before (same ids, another token) or without a token settles nothing;
// a refusal is logged under this document's token or none, never under another's.
TEST(WebView2Transport, OnlyAnswersUnderThisDocumentsTokenSettleItsCalls) {
    EXPECT_EQ(
        run("", {"__call('app.name', {});",
                 R"(__hostAs('00000000000000000000000000000000', '{"id":1,"ok":true,"value":1}');)"
                 R"(__hostAs('', '{"id":1,"ok":true,"value":2}');)"
                 R"(__hostAs('0102030405060708090a0b0c0d0e0f1', '{"id":1,"ok":true,"value":3}');)"
                 R"(__hostAs('x', '{"id":null,"ok":false,"error":"not logged"}');)"
                 R"(__hostAs('', '{"id":null,"ok":false,"error":"no token"}');)"
                 R"(__host('{"id":1,"ok":true,"value":4}');)"}),
        R"({"posted":["T\n{\"id\":1,\"cmd\":\"app.name\",\"args\":{}}"],)"
        R"("settled":[["resolved","app.name",4]],)"
        R"("errors":["host bridge: {\"id\":null,\"ok\":false,\"error\":\"no token\"}"]})");
}

// The transport keeps the channel it found at document start: page script that replaces the
// channel's post, or the channel itself, neither sees nor stops the calls.
TEST(WebView2Transport, KeepsTheChannelItFoundAtDocumentStart) {
    for (const std::string replace :
         {"window.chrome.webview.postMessage = function (m) { __posted.push('page: ' + m); };",
          "window.chrome = {webview: {postMessage: function (m) { __posted.push('page: ' + m); "
          "}, addEventListener: function () {}}};"}) {
        EXPECT_EQ(run("", {replace + "__call('app.name', {});"}),
                  R"({"posted":["T\n{\"id\":1,\"cmd\":\"app.name\",\"args\":{}}"],)"
                  R"("settled":[],"errors":[]})")
            << replace;
    }
}

// Without the engine's channel, or without random numbers for the document's token, no
// transport takes the call.
TEST(WebView2Transport, WithoutTheEngineChannelNoTransportTakesTheCall) {
    for (const std::string missing : {"delete globalThis.chrome;", "delete globalThis.crypto;"}) {
        EXPECT_EQ(run(missing, {"__call('app.name', {});"}),
                  R"({"posted":[],"settled":[["rejected","app.name",)"
                  R"("command app.name cannot be sent: no host transport took the call"]],)"
                  R"("errors":[]})")
            << missing;
    }
}

// A long batch goes out a slice per task, in order, every call of it.
TEST(WebView2Transport, ALongBatchGoesOutWholeAndInOrder) {
    const std::string report =
        run("", {"for (var i = 0; i < 600; i++) __call('c' + i, {});",
                 "var ids = __posted.map(function (t) { return JSON.parse(t.slice(2)).id; });"
                 "var ordered = ids.every(function (id, i) { return id === i + 1; });"
                 "__posted = [ids.length, ordered];"});
    EXPECT_EQ(report, R"({"posted":[600,true],"settled":[],"errors":[]})");
}

}  // namespace
