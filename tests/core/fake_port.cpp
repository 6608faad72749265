/*
 * Plays the platform side of host::port in memory: windows, web views and pages sit in the maps of
 * a Native, and what is asked of it is recorded for tests to read. create_window enters all three
 * and calls load, which checks the address and hands over to commit, where the document is put
 * together. Posted tasks wait until run_posted, which run calls after setup. Effects tied to no
 * Native, such as notifications and opened addresses, go to the one fake::desktop(), which tests
 * have to reset themselves.
 */
#include "fake_port.hpp"

#include <algorithm>

#include "core/app/app_state.hpp"
#include "core/app/new_window_rule.hpp"

namespace fake {

// Created on first use and kept for the rest of the process. The reference is writable, so a test
// clears everything by assigning an empty Desktop.
Desktop& desktop() {
    static Desktop d;
    return d;
}

}  // namespace fake

namespace host::port {

// Runs tasks in the order they were posted, including those posted by a running task. A task that
// posts itself again without end would keep this loop going.
void Native::run_posted() {
    while (!posted.empty()) {
        // Moved out and erased before it runs, because the task may post more and so change the
        // list it came from.
        auto task = std::move(posted.front());
        posted.erase(posted.begin());
        task();
    }
}

// Decides whether an address becomes a document. An unknown view, an unreadable address or a
// refusal just returns and leaves the current document in place; a test sees it by the absence of
// a new document.
void Native::load(std::string_view web_view, std::string_view address) {
    const auto it = pages.find(web_view);
    if (it == pages.end() || state == nullptr) return;
    const WindowOptions& options = it->second.options;
    auto target = url::parse(address);
    if (!target) return;
    const bool web = target->scheme == "http" || target->scheme == "https";
    // Without a handler the answer is yes. The handler is asked at most once per load, whichever
    // path is taken.
    const auto asked = [&] { return !options.on_navigation || options.on_navigation(*target); };
    // Held back by the scope before any request, then asked.
    if (web && options.navigation_scope && !in_scope(*options.navigation_scope, *target)) {
        (void)asked();
        // The handler has been told of the address, but its answer is dropped: even a yes leads to
        // no request and no document.
        return;
    }
    std::optional<std::string> content;
    if (target->scheme == kLocalScheme) {
        if (target->hostname() != kLocalHost) return;  // fails: no other host of the scheme
        const auto entry = state->context.local_content.resolve(target->pathname());
        // A path with no local content ends the load before the handler is asked.
        if (!entry) return;
        // Copied with its size, so content with zero bytes in it is not cut short.
        content.emplace(reinterpret_cast<const char*>(entry->data.data()), entry->data.size());
    } else if (web) {
        // Recorded before the handler is asked, so a navigation that the handler refuses still
        // leaves its request here.
        requests.push_back(target->href);
    } else {
        return;  // the model loads nothing else
    }
    // Asked before the document is shown.
    if (!asked()) return;
    commit(web_view, target->href, std::move(content));
}

// Puts together the new document and tells the state. An empty address marks a recovery page: the
// document then gets the local root address, while page.address keeps the one that failed, so a
// later reload tries that again. The web view must have a page, which load and act look up first.
void Native::commit(std::string_view web_view, std::string address,
                    std::optional<std::string> content) {
    auto& page = pages.find(web_view)->second;
    const bool recovery = address.empty();
    if (recovery)
        address = std::string(kLocalScheme) + "://" + std::string(kLocalHost) + "/";
    else
        page.address = address;
    Document document{std::string(web_view), std::move(address), {}, {}, std::move(content)};
    // The host's scripts come before the window's own in both lists. A script marked
    // main_frame_only is left out of the list for child frames.
    for (const PageScript& script : state->host_scripts()) {
        document.top_scripts.push_back(script.text);
        if (!script.main_frame_only) document.child_scripts.push_back(script.text);
    }
    for (const InitScript& script : page.options.init_scripts) {
        document.top_scripts.push_back(script.text);
        if (!script.main_frame_only) document.child_scripts.push_back(script.text);
    }
    // The state hears of the commit before the hook runs, so whatever the hook does already meets
    // the new document.
    state->document_committed(web_view);
    documents.push_back(document);
    // The hook gets the local document, not the stored one, so it stays valid if the hook starts
    // another load and the list grows.
    if (on_document) on_document(*this, document);
}

// Carries out what the failure count decided. A page that has not yet committed an address has
// nothing to reload or recover from, so nothing happens.
void Native::act(std::string_view web_view, FailureAction action) {
    const auto it = pages.find(web_view);
    if (it == pages.end() || action == FailureAction::None || it->second.address.empty()) return;
    if (action == FailureAction::Reload) {
        // The copy keeps the text passed to load intact while commit overwrites page.address.
        load(web_view, std::string(it->second.address));
        return;
    }
    const auto& recovery_page = it->second.options.recovery_page;
    // The recovery text is made from the failed address, and the empty address tells commit not to
    // replace it.
    if (recovery_page) commit(web_view, {}, recovery_page(it->second.address));
}

// Passes the current time to the page's failure record, which chooses between doing nothing,
// reloading and the recovery page. A view without a page is ignored.
void Native::page_ended(std::string_view web_view) {
    const auto it = pages.find(web_view);
    if (it != pages.end()) act(web_view, it->second.failures.ended(PageFailures::Clock::now()));
}

// Works as page_ended does and shares its failure record, but reports a page that hangs instead of
// one that has ended.
void Native::page_unresponsive(std::string_view web_view) {
    const auto it = pages.find(web_view);
    if (it != pages.end())
        act(web_view, it->second.failures.unresponsive(PageFailures::Clock::now()));
}

void Native::request_window(std::string_view web_view, std::string_view address, bool gesture) {
    const auto it = pages.find(web_view);
    if (it == pages.end()) return;
    const WindowOptions& opener = it->second.options;
    // The rule is built from the opener's options, so the opening page's limits decide about the
    // new window.
    const NewWindowDecision decision = NewWindowRule(opener).decide(address, gesture);
    if (decision.outcome == NewWindowOutcome::Refuse) return;
    if (decision.outcome == NewWindowOutcome::HandOff) {
        // The address goes to the opener's handler and no window opens. The handler's result does
        // not matter here.
        if (opener.on_navigation) (void)opener.on_navigation(*decision.target);
        return;
    }
    WindowOptions popup;
    // The counter rises with each popup that is opened: at 3 the label is "popup-3" and the next
    // one gets 4.
    popup.label = "popup-" + std::to_string(next_popup++);
    popup.url = *decision.target;
    // The popup takes over the handler, scope and leave question, so the opener's navigation
    // limits hold there too. Init scripts and the recovery page are not passed on.
    popup.on_navigation = opener.on_navigation;
    popup.navigation_scope = opener.navigation_scope;
    popup.leave_question = opener.leave_question;
    (void)create_window(*this, std::move(popup));
}

void NativeDeleter::operator()(Native* native) const {
    delete native;
}

std::expected<void, HostError> check_support(const AppManifest& /*manifest*/) {
    return {};
}
// Links the Native to the state but not the other way round. The state is held by plain pointer
// and must outlive it.
std::expected<NativePtr, HostError> create_app(AppState& state) {
    NativePtr native(new Native());
    native->state = &state;
    return native;
}
// Answers at once that this is the first instance, without using the timeout.
InstanceClaim claim_instance(Native& /*native*/, std::chrono::milliseconds /*timeout*/) {
    return InstanceClaim::first;
}

// Returns instead of waiting for events: setup, then one pass through the posted tasks. If setup
// fails, its error is returned and the tasks stay queued.
std::expected<int, HostError> run(Native& native) {
    if (native.state == nullptr) return 0;
    if (auto setup = native.state->run_setup(); !setup) return std::unexpected(setup.error());
    native.run_posted();
    return 0;
}
void quit(Native& native) {
    native.quit = true;
}
// Queues even when called from a running task; nothing runs until run_posted.
void post(Native& native, std::function<void()> task) {
    native.posted.push_back(std::move(task));
}
std::string engine_version() {
    return "2.44.0";
}
std::string bundle_type() {
    return "test";
}
PageScript bridge_transport() {
    return PageScript{"/* the fake engine's transport */", true, "fake-bridge"};
}

// Succeeds even if the address loads nothing; whether a document appeared has to be read from the
// Native.
std::expected<void, HostError> create_window(Native& native, WindowOptions options) {
    // Moves the title out, so the options kept with the page no longer hold it.
    native.windows[options.label].title = std::move(options.title);
    native.views[options.label] = {options.label, {}};
    // Without a state the window and view exist, but there is no page and nothing is loaded.
    if (native.state == nullptr) return {};
    // Label and address are copied because the options are moved into the page below.
    const std::string label = options.label;
    const std::string address = options.url.href;
    native.pages.insert_or_assign(label, Native::Page{std::move(options), {}, {}});
    // The state must know the view before load, which may report a committed document for it.
    native.state->web_view_created(label);
    native.load(label, address);
    return {};
}

std::optional<WindowInfo> window_info(Native& native, std::string_view label) {
    const auto it = native.windows.find(label);
    if (it == native.windows.end()) return std::nullopt;
    return it->second;
}

// Records the action for known windows. Close also destroys the window if a page has its label;
// one entered without a page stays and shows the action alone.
void window_action(Native& native, std::string_view label, WindowAction action) {
    if (!native.windows.contains(label)) return;
    native.actions.emplace_back(std::string(label), action);
    // The engine's page has no before-unload handlers: it lets go at once.
    if (action == WindowAction::Close && native.pages.contains(label))
        destroy_window(native, label);
}

void destroy_window(Native& native, std::string_view label) {
    const auto it = native.windows.find(label);
    if (it == native.windows.end()) return;
    native.destroyed.emplace_back(label);
    native.windows.erase(it);
    // The views are collected first, since the link from view to window is lost once they are
    // erased.
    std::vector<std::string> gone;
    for (const auto& [view, data] : native.views)
        if (data.window == label) gone.push_back(view);
    std::erase_if(native.views, [&](const auto& view) { return view.second.window == label; });
    for (const auto& view : gone) {
        // Told after the maps have let go of the view, and just for views that had a page.
        if (native.pages.erase(view) != 0 && native.state != nullptr)
            native.state->web_view_gone(view);
    }
}

std::vector<WebViewInfo> web_views(Native& native) {
    std::vector<WebViewInfo> out;
    out.reserve(native.views.size());
    for (const auto& [label, view] : native.views) out.push_back({label, view.window});
    return out;
}

std::optional<Bounds> web_view_bounds(Native& native, std::string_view label) {
    const auto it = native.views.find(label);
    if (it == native.views.end()) return std::nullopt;
    return it->second.bounds;
}

void toggle_devtools(Native& native, std::string_view label) {
    if (native.views.contains(label)) native.devtools.emplace_back(label);
}

void edit_command(Native& native, std::string_view label, EditCommand command) {
    if (native.views.contains(label)) native.edits.emplace_back(std::string(label), command);
}

// The script is not run, just stored with its label, so tests check the text. Unknown views are
// ignored.
void evaluate_script(Native& native, std::string_view label, const std::string& script) {
    if (native.views.contains(label)) native.scripts.push_back({std::string(label), script});
}

std::vector<Monitor> monitors(Native& native) {
    return native.screens;
}

// The first screen counts as the primary one, so the order in which a test lists them matters.
std::optional<Monitor> primary_monitor(Native& native) {
    if (native.screens.empty()) return std::nullopt;
    return native.screens.front();
}

std::optional<Point> cursor_position(Native& native) {
    return native.pointer;
}

// Single characters must be lower-case letters or digits, so "a" passes and "A" does not. Longer
// names must match the short list exactly: "F5" passes, "F2" fails, and so does an empty name.
bool is_key_name(std::string_view key) {
    static const std::vector<std::string_view> names{"F1",     "F5",    "F12", "Delete",
                                                     "Return", "space", "plus"};
    if (key.size() == 1)
        return (key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9');
    return std::find(names.begin(), names.end(), key) != names.end();
}

std::expected<void, std::string> popup_menu(Native& native, std::string_view window,
                                            std::vector<MenuEntry> entries,
                                            std::optional<Point> at) {
    const auto it = native.windows.find(window);
    // An unknown window and a hidden one give the same error, and neither records a popup.
    if (it == native.windows.end() || !it->second.visible)
        return std::unexpected(std::string("the window is not shown"));
    native.popups.push_back({std::string(window), std::move(entries), at});
    return {};
}

// Replaces the whole menu bar. Unlike popup_menu it does not check that the window exists.
void set_menu_bar(Native& native, std::string_view window, std::vector<MenuEntry> entries) {
    native.menu_bars[std::string(window)] = std::move(entries);
}

namespace {
// Holds nothing itself: all notifiers write to the one desktop list, in the order shown.
class RecordingNotifier final : public Notifier {
  public:
    void show(Notification notification) override {
        fake::desktop().notifications.push_back(std::move(notification));
    }
};
}  // namespace

std::unique_ptr<Notifier> create_notifier(std::string_view application_id,
                                          std::string_view application_name) {
    fake::desktop().notifiers.emplace_back(application_id, application_name);
    return std::make_unique<RecordingNotifier>();
}

std::expected<void, HostError> open_with_default(std::string_view uri) {
    fake::desktop().opened.emplace_back(uri);
    return {};
}

// Calls `done` with success before returning, so callers must be ready for it at that point. It
// must hold a function, as an empty one would throw.
void reveal_items(const std::vector<std::string>& paths,
                  std::function<void(std::expected<void, std::string>)> done) {
    fake::desktop().revealed.push_back(paths);
    const auto callback = std::move(done);
    callback({});
}

facilities::BaseDirectories base_directories() {
    facilities::BaseDirectories b;
    b.home = "/home/test";
    b.data = "/home/test/.local/share";
    b.config = "/home/test/.config";
    b.cache = "/home/test/.cache";
    b.temp = "/tmp";
    return b;
}

std::string current_directory() {
    return "/work";
}

// Drops the message and returns at once, so a test neither waits for a click nor finds a record of
// it.
void message_box(std::string_view /*title*/, std::string_view /*text*/) {}

}  // namespace host::port
