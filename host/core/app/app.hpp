// The desktop web-view application: builder, running application and window handles.
//
// Contract:
//   AppBuilder b;
//   b.facility(facility) ...;         // facilities, in the order their page scripts run
//   b.invoke_handler(handler);        // the program's own command router
//   b.setup(step);                    // run once when the event loop is ready
//   b.diagnostics(sink);              // where the host's notes go (default: nowhere)
//   auto app = std::move(b).build(context, policy);   // HostError on bad input
//   auto status = app.value()->run();
// `run` takes over the calling thread with the platform event loop, runs the set-up step
// once when the loop is ready and answers the loop's exit status once the last window has
// closed; a failing set-up step (or a failing start of the web engine) ends the loop and
// comes back as the HostError. The host never prints and never ends the process: the
// program decides what to say and what to do. `create_window` must be called on the
// loop's thread; it refuses a label in use and the labels kept for popup windows. The
// platform is reached only through the backend port (port.hpp).
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app_context.hpp"
#include "core/app/app_handle.hpp"
#include "core/app/facility.hpp"
#include "core/app/host_error.hpp"
#include "core/app/window_options.hpp"
#include "core/bridge/command_call.hpp"
#include "core/policy/access_policy.hpp"
#include "port.hpp"

namespace host {

class App;
struct AppState;

// A created window. The application owns the window; dropping the handle changes nothing.
class WindowHandle {
  public:
    explicit WindowHandle(std::string label) : label_(std::move(label)) {}
    [[nodiscard]] const std::string& label() const { return label_; }

  private:
    std::string label_;
};

using SetupStep = std::function<std::expected<void, HostError>(App&)>;
// Receives the host's notes on what it could not do as asked (one line, no newline).
using DiagnosticSink = std::function<void(std::string_view)>;

class AppBuilder {
  public:
    AppBuilder& facility(std::shared_ptr<Facility> facility) &;
    AppBuilder& invoke_handler(bridge::CommandHandler handler) &;
    AppBuilder& setup(SetupStep step) &;
    AppBuilder& diagnostics(DiagnosticSink sink) &;

    // Checks the registrations and the context and creates the platform application.
    [[nodiscard]] std::expected<std::unique_ptr<App>, HostError> build(
        AppContext context, policy::AccessPolicy policy) &&;

  private:
    std::vector<std::shared_ptr<Facility>> facilities_;
    bridge::CommandHandler handler_;
    SetupStep setup_;
    DiagnosticSink diagnostics_;
};

class App {
  public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    App(App&&) = delete;
    App& operator=(App&&) = delete;

    [[nodiscard]] std::expected<int, HostError> run();
    [[nodiscard]] std::expected<WindowHandle, HostError> create_window(WindowOptions options);
    [[nodiscard]] std::shared_ptr<AppHandle> handle() const;

    AppState& state() { return *state_; }

  private:
    friend class AppBuilder;
    explicit App(std::unique_ptr<AppState> state);
    std::unique_ptr<AppState> state_;  // outlives the native side below
    port::NativePtr native_;
};

// Checks that do not need the platform: unique non-empty facility names, an icon of the
// right size, a local content table with an index page. Used by `build`.
[[nodiscard]] std::expected<void, HostError> check_build_inputs(
    const std::vector<std::shared_ptr<Facility>>& facilities, const AppContext& context);

}  // namespace host
