#include "fake_port.hpp"

#include <algorithm>

#include "core/app/app_state.hpp"

namespace fake {

Desktop& desktop() {
    static Desktop d;
    return d;
}

}  // namespace fake

namespace host::port {

void Native::run_posted() {
    while (!posted.empty()) {
        auto task = std::move(posted.front());
        posted.erase(posted.begin());
        task();
    }
}

void NativeDeleter::operator()(Native* native) const {
    delete native;
}

std::expected<void, HostError> check_support(const AppManifest& /*manifest*/) {
    return {};
}
std::expected<NativePtr, HostError> create_app(AppState& state) {
    auto native = NativePtr(new Native());
    native->state = &state;
    return native;
}
InstanceClaim claim_instance(Native& /*native*/, std::chrono::milliseconds /*timeout*/) {
    return InstanceClaim::first;
}

std::expected<int, HostError> run(Native& /*native*/) {
    return 0;
}
void quit(Native& native) {
    native.quit = true;
}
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

std::expected<void, HostError> create_window(Native& native, WindowOptions options) {
    native.windows[options.label].title = std::move(options.title);
    native.views[options.label] = {options.label, {}};
    if (native.state) native.state->web_view_created(options.label);
    return {};
}

std::optional<WindowInfo> window_info(Native& native, std::string_view label) {
    const auto it = native.windows.find(label);
    if (it == native.windows.end()) return std::nullopt;
    return it->second;
}

void window_action(Native& native, std::string_view label, WindowAction action) {
    if (native.windows.contains(label)) native.actions.emplace_back(std::string(label), action);
}

void destroy_window(Native& native, std::string_view label) {
    const auto it = native.windows.find(label);
    if (it == native.windows.end()) return;
    native.destroyed.emplace_back(label);
    native.windows.erase(it);
    std::erase_if(native.views, [&](const auto& view) { return view.second.window == label; });
    if (native.state) native.state->web_view_gone(label);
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
    native.devtools.emplace_back(label);
}

void edit_command(Native& native, std::string_view label, EditCommand command) {
    if (native.views.contains(label)) native.edits.emplace_back(std::string(label), command);
}

void evaluate_script(Native& native, std::string_view label, const std::string& script) {
    if (native.views.contains(label)) native.scripts.push_back({std::string(label), script});
}

std::vector<Monitor> monitors(Native& native) {
    return native.screens;
}

std::optional<Monitor> primary_monitor(Native& native) {
    if (native.screens.empty()) return std::nullopt;
    return native.screens.front();
}

std::optional<Point> cursor_position(Native& native) {
    return native.pointer;
}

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
    if (it == native.windows.end() || !it->second.visible)
        return std::unexpected(std::string("the window is not shown"));
    native.popups.push_back({std::string(window), std::move(entries), at});
    return {};
}

void set_menu_bar(Native& native, std::string_view window, std::vector<MenuEntry> entries) {
    native.menu_bars[std::string(window)] = std::move(entries);
}

namespace {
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

void message_box(std::string_view /*title*/, std::string_view /*text*/) {}

}  // namespace host::port
