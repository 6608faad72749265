// The desktop web-view application: builder, running application and window handles.
//
// Contract:
//   AppBuilder b;
//   b.plugin(facility) ...;           // facilities, in the order their page scripts run
//   b.invoke_handler(handler);        // the program's own command router
//   b.setup(step);                    // run once when the event loop is ready
//   auto app = std::move(b).build(context, policy);   // HostError on bad input
//   app.value()->run();               // [[noreturn]]
// `run` takes over the calling thread with the platform event loop, runs the set-up step
// once when the loop is ready (a failing step prints "Kalmora Admin konnte nicht gestartet
// werden: <cause>" to stderr and aborts), and exits the process with the loop's exit code
// once the last window has closed. `create_window` must be called on the loop's thread.
// The platform backend defines App::Native and the members that touch it.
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
#include "core/app/window_spec.hpp"
#include "core/bridge/command_call.hpp"
#include "core/policy/access_policy.hpp"

namespace host {

class App;

// A created window. The application owns the window; dropping the handle changes nothing.
class WindowHandle {
public:
    explicit WindowHandle(std::string label) : label_(std::move(label)) {}
    const std::string& label() const { return label_; }

private:
    std::string label_;
};

using SetupStep = std::function<std::expected<void, HostError>(App&)>;

class AppBuilder {
public:
    AppBuilder& plugin(std::shared_ptr<Facility> facility) &;
    AppBuilder& invoke_handler(bridge::CommandHandler handler) &;
    AppBuilder& setup(SetupStep step) &;

    // Checks the registrations and the context and creates the platform application.
    std::expected<std::unique_ptr<App>, HostError> build(AppContext context, policy::AccessPolicy policy) &&;

private:
    std::vector<std::shared_ptr<Facility>> facilities_;
    bridge::CommandHandler handler_;
    SetupStep setup_;
};

class App {
public:
    struct Native;

    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    [[noreturn]] void run();
    std::expected<WindowHandle, HostError> create_window(WindowSpec params);
    std::shared_ptr<AppHandle> handle() const;

    Native& native() { return *native_; }

private:
    friend class AppBuilder;
    explicit App(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Checks that do not need the platform: unique non-empty facility names, an icon of the
// right size, a local content table with an index page. Used by `build`.
std::expected<void, HostError> check_build_inputs(const std::vector<std::shared_ptr<Facility>>& facilities,
                                                  const AppContext& context);

}  // namespace host
