// What the port conformance suite needs of one backend: a "rig" that starts the backend's
// loop around an application, turns it for a bounded time, and drives and reads a page in
// that engine's own terms.
//
// Contract: one rig per backend, made by `make_rig()` (defined once in that backend's rig
// source). The shared tests (port_conformance.cpp) reach the backend only through the
// port's functions and the core's public objects (App, AppState); the rig adds only what a
// test of a real engine needs from outside: a page that reports itself, a fixture server,
// and the few engine events no port function causes (a crash, a request for a new window).
// A duty the backend cannot carry out is listed by `unsupported()` with the reason; the
// suite prints it ("not supported by this backend: <duty> (<why>)") and counts it, it never
// skips silently. Everything runs on the loop's thread.
#pragma once

#include <charconv>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app.hpp"
#include "core/app/app_context.hpp"
#include "core/bridge/command_call.hpp"

namespace conformance {

// The duties a rig may declare unsupported, by name.
namespace duty {
inline constexpr std::string_view kScriptOrder = "document-start scripts and frame flags";
inline constexpr std::string_view kNavigationBeforeRequest = "navigation hook before any request";
inline constexpr std::string_view kNewWindowNoGesture = "new window without a gesture";
inline constexpr std::string_view kNewWindowHandOff = "new window outside the scope handed off";
inline constexpr std::string_view kNewWindowPopup = "new window inside the scope as a popup";
inline constexpr std::string_view kCrashRule = "crash rule";
inline constexpr std::string_view kHangRule = "hang rule";
inline constexpr std::string_view kAnswers = "answers reach only the calling document";
inline constexpr std::string_view kLocalOrigin = "local origin";
inline constexpr std::string_view kCloseSequence = "close sequence";
}  // namespace duty

// The paths the suite asks of the fixture web server.
inline constexpr std::string_view kServedPaths[] = {"/refused", "/allowed", "/inside", "/popup"};

struct Unsupported {
    std::string_view duty;
    std::string why;
};

class Rig {
  public:
    virtual ~Rig() = default;

    [[nodiscard]] virtual std::string name() const = 0;
    [[nodiscard]] virtual std::vector<Unsupported> unsupported() const = 0;

    // Called once the backend's loop is ready, before the case's body runs on it (the suite
    // builds and runs the application, and closes what the body left open).
    virtual void started(host::App& app) = 0;
    // Turns the loop until `done` holds or `limit` has passed; answers `done()`.
    virtual bool wait_until(host::App& app, const std::function<bool()>& done,
                            std::chrono::milliseconds limit) = 0;

    // A document-start script that leaves the mark `name` in the page.
    [[nodiscard]] virtual std::string mark_script(std::string_view name) const = 0;
    // An HTML document with one child frame (`child_path` at the same origin) that reports
    // itself to the host once loaded ("report", with `tag`), then, with `hold`, makes a
    // "hold" call and passes its answer on ("received"). Loaded at an address with the query
    // "open=<address>" (percent-encoded), it first asks for a new window at that address
    // from its load event, without a user gesture.
    [[nodiscard]] virtual std::string page(std::string_view tag, std::string_view child_path,
                                           bool hold) const = 0;
    [[nodiscard]] virtual std::string child_page() const = 0;

    // An address of the rig's fixture web server (for one of kServedPaths), and whether a
    // request for `path` reached it.
    [[nodiscard]] virtual std::string served(std::string_view path) = 0;
    [[nodiscard]] virtual bool requested(std::string_view path) = 0;

    // The page of `webview` goes to `address`, as a link would take it.
    virtual void navigate(host::App& app, std::string_view webview, std::string_view address) = 0;
    // The user clicks the page of `webview`, whose click handler asks for a new window at
    // `address`.
    virtual void click_to_open(host::App& app, std::string_view webview,
                               std::string_view address) = 0;
    // The page process of `webview` ends abnormally.
    virtual void crash(host::App& app, std::string_view webview) = 0;
    // The engine reports once that the page process of `webview` does not answer.
    virtual void hang(host::App& app, std::string_view webview) = 0;
};

[[nodiscard]] std::unique_ptr<Rig> make_rig();

// For a rig that plays the suite's pages itself: the address a page loaded at `address` asks
// to open from its load event (the query "open=<address>", percent-decoded); empty for none.
[[nodiscard]] inline std::string open_target(std::string_view address) {
    const auto at = address.find("?open=");
    if (at == std::string_view::npos) return {};
    const std::string_view value = address.substr(at + 6);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        unsigned byte = 0;
        if (value[i] == '%' && i + 2 < value.size() &&
            std::from_chars(value.data() + i + 1, value.data() + i + 3, byte, 16).ec ==
                std::errc{}) {
            out += static_cast<char>(byte);
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace conformance
