// Opening addresses with the desktop's default handler through GIO (no shell involved).
#include <gio/gio.h>

#include <string>

#include "core/app/opener.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace host::opener {

std::expected<void, HostError> open_with_default(std::string_view uri) {
    const std::string text(uri);
    if (text.find('\0') != std::string::npos) return std::unexpected(HostError{"address contains a NUL character"});
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw)) {
        gtk::GErrorPtr error(raw);
        return std::unexpected(HostError{gtk::describe("cannot open the address", error.get())});
    }
    return {};
}

}  // namespace host::opener
