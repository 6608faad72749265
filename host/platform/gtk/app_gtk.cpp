// host::App on GtkApplication: build, event loop, set-up step, default window icon.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gtk/app_native.hpp"
#include "platform/gtk/bridge_access.hpp"
#include "platform/gtk/builtin_facilities.hpp"

namespace host {

std::vector<PageScript> App::Native::host_scripts() const {
    std::vector<PageScript> out = context.bridge_scripts;
    for (const auto& f : facilities) {
        for (auto& s : f->page_scripts()) out.push_back(std::move(s));
    }
    if (context.manifest.host_page_api) {
        out.insert(out.end(), context.page_api_scripts.begin(), context.page_api_scripts.end());
        for (const auto& f : facilities) {
            for (auto& s : f->api_scripts()) out.push_back(std::move(s));
        }
    }
    return out;
}

namespace {

[[noreturn]] void fail_setup(const std::string& cause) {
    std::fputs(("Kalmora Admin konnte nicht gestartet werden: " + cause + "\n").c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

void on_startup(GApplication*, gpointer data) {
    auto& native = *static_cast<App::Native*>(data);
    const auto& icon = native.context.default_icon_rgba;
    // The pixels are compiled in and stay valid for the whole process: wrapped, not copied.
    native.default_icon = gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kDefaultIconSize, kDefaultIconSize, kDefaultIconSize * 4, nullptr,
        nullptr));
    gtk_window_set_default_icon(native.default_icon.get());

    auto context = gtk::create_web_context(native.context.manifest, native.context.local_content);
    if (!context) fail_setup(context.error().message);
    native.web_context = std::move(*context);
}

void on_activate(GApplication*, gpointer data) {
    auto& native = *static_cast<App::Native*>(data);
    if (native.setup_done) return;
    native.setup_done = true;
    if (!native.setup) return;
    // The step is consumed by its one call.
    SetupStep step = std::move(native.setup);
    native.setup = nullptr;
    auto result = step(*native.owner);
    if (!result) fail_setup(result.error().message);
}

std::expected<void, HostError> check_backend_support(const AppManifest& m) {
    // Settings this host does not carry out are refused rather than silently dropped.
    auto refuse = [](const char* what) {
        return std::unexpected(HostError{std::string("manifest setting ") + what + " is not supported by this host"});
    };
    if (m.content_security_policy || m.dev_content_security_policy) return refuse("security.csp/devCsp");
    if (!m.local_headers.empty()) return refuse("security.headers");
    if (m.freeze_prototype) return refuse("security.freezePrototype");
    if (m.isolation) return refuse("security.isolation");
    if (m.asset_access || !m.asset_access_allow.empty()) return refuse("security.assetAccess");
    return {};
}

}  // namespace

std::expected<std::unique_ptr<App>, HostError> AppBuilder::build(AppContext context, policy::AccessPolicy policy) && {
    if (auto ok = check_build_inputs(facilities_, context); !ok) return std::unexpected(ok.error());
    if (auto ok = check_backend_support(context.manifest); !ok) return std::unexpected(ok.error());
    const std::string id = context.manifest.identifier;
    if (!g_application_id_is_valid(id.c_str()))
        return std::unexpected(HostError{"\"" + id + "\" is not a valid application identifier"});

    // The program name becomes the X11 WM_CLASS; it must be set before GTK starts.
    g_set_prgname(id.c_str());
    g_set_application_name(context.manifest.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(HostError{"cannot open the display"});

    auto native = std::make_unique<App::Native>();
    native->context = std::move(context);
    native->policy = std::move(policy);
    native->facilities = std::move(facilities_);
    // The host's own facilities follow the registered ones; a registered name wins.
    for (auto& facility : gtk::builtin_facilities(*native)) {
        if (!facility) continue;
        const bool taken = std::any_of(native->facilities.begin(), native->facilities.end(),
                                       [&](const auto& f) { return f->name() == facility->name(); });
        if (!taken) native->facilities.push_back(std::move(facility));
    }
    native->handle = std::make_shared<AppHandle>(native->context.manifest, native->context.package, native->facilities);
    gtk::register_native(*native);
    native->handler = std::move(handler_);
    native->setup = std::move(setup_);
    // Each start is a process of its own. The application is not registered on the session
    // bus (no identifier given to GApplication): no single-instance negotiation, no session
    // manager or portal round trips before the first window. Its identity stays: the program
    // name (the windows' class) is the identifier, and notifications name it themselves.
    native->application = gtk::GObjectPtr<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
    if (!native->application) return std::unexpected(HostError{"the GTK application could not be created"});

    auto* raw = native.get();
    g_signal_connect(native->application.get(), "startup", G_CALLBACK(on_startup), raw);
    g_signal_connect(native->application.get(), "activate", G_CALLBACK(on_activate), raw);

    std::unique_ptr<App> app(new App(std::move(native)));
    app->native_->owner = app.get();
    return app;
}

App::App(std::unique_ptr<Native> native) : native_(std::move(native)) {}
App::~App() = default;

void App::run() {
    // The command line belongs to the program, which reads none of it.
    const int status = g_application_run(G_APPLICATION(native_->application.get()), 0, nullptr);
    std::exit(status);
}

std::expected<WindowHandle, HostError> App::create_window(WindowSpec params) {
    return gtk::create_web_window(*native_, std::move(params));
}

std::shared_ptr<AppHandle> App::handle() const { return native_->handle; }

}  // namespace host
