/*
 * Turns what an AppBuilder has collected into an App, then runs its event loop and makes its
 * windows. `build` checks the input first, gathers everything into one AppState on the heap and
 * only then has the port create the native side, so refused input never gets that far. The state
 * keeps plain pointers to the App and to the native side, which is why the App owns both. `run`
 * and `create_window` work through that native side and so need a successful `build`.
 */
#include <algorithm>
#include <set>
#include <string>

#include "core/app/app.hpp"
#include "core/app/app_state.hpp"
#include "core/app/popup_window.hpp"
#include "core/facilities/builtin.hpp"

namespace host {

// Stores even a null or repeated facility; it becomes an error only when `build` runs its checks.
AppBuilder& AppBuilder::facility(std::shared_ptr<Facility> facility) & {
    facilities_.push_back(std::move(facility));
    return *this;
}

// A second call replaces the earlier handler, whereas `facility` adds to a list. `setup` and
// `diagnostics` replace as well.
AppBuilder& AppBuilder::invoke_handler(bridge::CommandHandler handler) & {
    handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) & {
    setup_ = std::move(step);
    return *this;
}

AppBuilder& AppBuilder::diagnostics(DiagnosticSink sink) & {
    diagnostics_ = std::move(sink);
    return *this;
}

[[nodiscard]] std::expected<void, HostError> check_build_inputs(
    const std::vector<std::shared_ptr<Facility>>& facilities, const AppContext& context) {
    std::set<std::string, std::less<>> names;
    for (const auto& f : facilities) {
        if (!f) return std::unexpected(HostError{"a registered facility is null"});
        if (f->name().empty())
            return std::unexpected(HostError{"a registered facility has no name"});
        // `emplace` tells whether the name was new, so the later of two equal names fails. The
        // comparison is exact: names that differ only in case count as two.
        if (!names.emplace(f->name()).second)
            return std::unexpected(
                HostError{"facility \"" + std::string(f->name()) + "\" is registered twice"});
    }
    // 32 * 32 * 4 = 4096 bytes. The "32x32" in the message below is fixed text and has to follow
    // any change of kDefaultIconSize.
    constexpr std::size_t icon_bytes = std::size_t{kDefaultIconSize} * kDefaultIconSize * 4;
    if (context.default_icon_rgba.size() != icon_bytes)
        return std::unexpected(HostError{
            "default window icon has " + std::to_string(context.default_icon_rgba.size()) +
            " bytes, expected " + std::to_string(icon_bytes) + " (32x32 RGBA)"});
    if (!context.local_content.resolve("/"))
        return std::unexpected(HostError{"local content has no /index.html"});
    // Settings no backend carries out are refused rather than silently dropped.
    const AppManifest& m = context.manifest;
    // The first setting found switched on ends the checks, so the message names one setting even
    // if several would be refused.
    const auto refuse = [](const char* what) {
        return std::unexpected(
            HostError{std::string("manifest setting ") + what + " is not supported by this host"});
    };
    if (m.content_security_policy || m.dev_content_security_policy)
        return refuse("security.csp/devCsp");
    if (!m.local_headers.empty()) return refuse("security.headers");
    if (m.freeze_prototype) return refuse("security.freezePrototype");
    if (m.isolation) return refuse("security.isolation");
    // A non-empty allow list is refused even when asset access itself is off.
    if (m.asset_access || !m.asset_access_allow.empty()) return refuse("security.assetAccess");
    return {};
}

std::expected<std::unique_ptr<App>, HostError> AppBuilder::build(AppContext context,
                                                                 policy::AccessPolicy policy) && {
    // Nothing has been moved out of the builder yet, so the checks see the full facility list.
    // They also rule out null entries, which the name comparison below relies on.
    if (auto ok = check_build_inputs(facilities_, context); !ok) return std::unexpected(ok.error());
    if (auto ok = port::check_support(context.manifest); !ok) return std::unexpected(ok.error());

    // Lives on the heap so that its address stays the same when ownership passes to the App; the
    // built-in facilities and the native side are handed references to it.
    auto state = std::make_unique<AppState>();
    state->context = std::move(context);
    state->policy = std::move(policy);
    state->facilities = std::move(facilities_);
    // The host's own facilities follow the registered ones; a registered name wins.
    for (auto& facility : facilities::builtin_facilities(*state)) {
        if (!facility) continue;
        // Compares with the growing list, so a built-in facility also gives way to an earlier
        // built-in one of the same name.
        const bool taken =
            std::any_of(state->facilities.begin(), state->facilities.end(),
                        [&](const auto& f) { return f->name() == facility->name(); });
        if (!taken) state->facilities.push_back(std::move(facility));
    }
    // Made after the merge because the handle keeps its own list of facilities and would miss
    // later additions. The policy is passed as a pointer into the state and is valid only while
    // the state lives.
    state->handle = std::make_shared<AppHandle>(state->context.manifest, state->context.package,
                                                state->facilities, &state->policy);
    state->handler = std::move(handler_);
    state->setup = std::move(setup_);
    state->diagnostics = std::move(diagnostics_);

    std::unique_ptr<App> app(new App(std::move(state)));
    // Set before the port is called, so the native side is created from a state that already knows
    // its App. If creation fails, returning destroys the App and the state together.
    app->state_->app = app.get();
    auto native = port::create_app(*app->state_);
    if (!native) return std::unexpected(native.error());
    app->native_ = std::move(*native);
    app->state_->native = app->native_.get();
    return app;
}

App::App(std::unique_ptr<AppState> state) : state_(std::move(state)) {}
// Defined here because AppState is only declared in the header, and deleting it needs the full
// type. Members go in reverse order: the native side first, then the state it was built from.
App::~App() = default;

std::expected<int, HostError> App::run() {
    // A second start shows the running instance's window and ends; one that hangs is not
    // waited for long.
    constexpr std::chrono::milliseconds kInstanceAnswer{2000};
    // Settled before the loop starts: if another instance has shown its window, this one returns 0
    // without entering its own loop. No answer within 2000 ms is only reported, and the start goes
    // on.
    switch (port::claim_instance(*native_, kInstanceAnswer)) {
        case port::InstanceClaim::shown_elsewhere:
            return 0;
        case port::InstanceClaim::unanswered:
            state_->report("the running instance did not answer; this one runs on its own");
            break;
        case port::InstanceClaim::first:
            break;
    }
    return port::run(*native_);
}

// All checks come before the port call, so a refused window leaves no trace in the platform or in
// the label list. Zero counts as empty: 800 by 0 is refused just like a negative size.
std::expected<WindowHandle, HostError> App::create_window(WindowOptions options) {
    if (options.label.empty()) return std::unexpected(HostError{"a window needs a label"});
    if (options.inner_size.width <= 0 || options.inner_size.height <= 0)
        return std::unexpected(
            HostError{"window \"" + options.label + "\" has an empty inner size"});
    const LeaveQuestion& q = options.leave_question;
    if (q.title.empty() || q.text.empty() || q.stay.empty() || q.leave.empty())
        return std::unexpected(
            HostError{"window \"" + options.label + "\" has no complete leave question"});
    if (is_popup_label(options.label))
        return std::unexpected(
            HostError{"the label \"" + options.label + "\" is kept for popup windows"});
    if (state_->label_in_use(options.label))
        return std::unexpected(
            HostError{"a window with the label \"" + options.label + "\" already exists"});
    // Copied first, because `options` is moved into the port call and the label is still needed
    // afterwards.
    std::string label = options.label;
    if (auto made = port::create_window(*native_, std::move(options)); !made)
        return std::unexpected(made.error());
    // Recorded only on success, so the label of a failed window stays free. Labels form a set, so
    // it does no harm if the backend has already reported the web view under this one.
    state_->window_made(label);
    return WindowHandle(std::move(label));
}

std::shared_ptr<AppHandle> App::handle() const {
    return state_->handle;
}

}  // namespace host
