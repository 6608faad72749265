/*
 * Follows downloads from start to end and tells the user about them in German notifications. begin
 * makes the partial file and stores an entry in running_ under the id; progress reports from that
 * entry at a limited rate; finish and fail take it out, and the file then gets its final name or
 * is removed. Calls for an id without an entry do nothing, which covers reports that come after
 * the end or after a failed begin. Clock, notifications and revealing a file come in through
 * services_, and create supplies the real ones.
 */
#include "core/download/downloads.hpp"

#include <cstdio>
#include <system_error>
#include <utility>

#include "core/download/download_folder.hpp"
#include "core/download/file_name.hpp"
#include "core/download/utf8_path.hpp"

namespace host::download {
namespace {

namespace fs = std::filesystem;

std::string in_quotes(std::string_view name) {
    return "\u201E" + std::string(name) + "\u201C";
}

// "3,2 MB": sizes as a German reader writes them.
std::string size_text(std::uint64_t bytes) {
    constexpr double kUnit = 1024.0;
    if (bytes < 1024) return std::to_string(bytes) + " Bytes";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / kUnit;
    std::size_t unit = 0;
    // 3355443 bytes are about 3276,8 KB, divided once more to "3,2 MB". The second test stops at
    // the last unit, so anything larger stays in TB.
    while (value >= kUnit && unit + 1 < std::size(units)) {
        value /= kUnit;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out(text);
    // snprintf takes its decimal separator from the C locale; where that is a comma already, there
    // is no point to find.
    if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
    return out + " " + units[unit];
}

std::string tag_of(std::uint64_t id) {
    // Progress and outcome of one download go out under the same tag.
    return "download-" + std::to_string(id);
}

std::string failure_text(Failure why) {
    switch (why) {
        case Failure::network:
            return "Die Verbindung zum Server wurde unterbrochen.";
        case Failure::disk:
            return "Die Datei konnte nicht geschrieben werden.";
        // Falls through to the text after the switch; fail words a cancelled download itself and
        // does not ask for it.
        case Failure::cancelled:
            break;
    }
    return "Der Download wurde abgebrochen.";
}

}  // namespace

Downloads::Downloads(fs::path folder, Services services)
    : folder_(std::move(folder)), services_(std::move(services)) {}

std::expected<fs::path, std::string> Downloads::begin(std::uint64_t id,
                                                      std::string_view suggested_name) {
    std::string name = safe_file_name(suggested_name);
    auto partial = create_partial(folder_, name);
    if (!partial) {
        tell(id, {.title = "Download fehlgeschlagen",
                  .body = in_quotes(name) +
                          " konnte nicht gespeichert werden: " + failure_text(Failure::disk)});
        return std::unexpected(partial.error());
    }
    // The name is kept without the suffix or number the partial file may have got; finish looks
    // for a free final name afresh.
    running_[id] = Running{std::move(name), *partial, services_.now(), std::nullopt};
    return *partial;
}

void Downloads::progress(std::uint64_t id, std::uint64_t received,
                         std::optional<std::uint64_t> total) {
    auto it = running_.find(id);
    if (it == running_.end()) return;
    Running& download = it->second;
    const Clock::time_point now = services_.now();
    // A download that ends within kProgressDelay shows no progress at all. After that the interval
    // runs from the last notification shown, and reports in between are dropped, not queued.
    if (now - download.started < kProgressDelay) return;
    if (download.last_shown && now - *download.last_shown < kProgressInterval) return;
    download.last_shown = now;
    port::Notification notification{.title = "Download l\u00E4uft",
                                    .body = in_quotes(download.name) + ": "};
    // A total of zero is treated like an unknown one, which also keeps it out of the division.
    if (total && *total > 0) {
        // The clamp holds the result at 100 when more arrives than announced. 1572864 of 2097152
        // bytes gives 75, shown as "75 % von 2,0 MB".
        const auto percent =
            static_cast<int>(std::min<std::uint64_t>(received, *total) * 100 / *total);
        notification.body += std::to_string(percent) + " % von " + size_text(*total);
        notification.progress = percent;
    } else {
        notification.body += size_text(received);
    }
    tell(id, std::move(notification));
}

void Downloads::finish(std::uint64_t id) {
    auto it = running_.find(id);
    if (it == running_.end()) return;
    // The entry leaves running_ before any file work or notification, so a repeated finish or a
    // later fail for this id finds nothing.
    const Running download = std::move(it->second);
    running_.erase(it);
    // The file has to be completely written by now: where publish must copy instead of link, later
    // writes would be missing from the saved file.
    auto saved = publish(download.partial, folder_, download.name);
    if (!saved) {
        std::error_code ignored;
        // A refused publish leaves the partial file in place, and with the entry gone nothing else
        // here would remove it.
        fs::remove(download.partial, ignored);
        tell(id, {.title = "Download fehlgeschlagen",
                  .body = in_quotes(download.name) +
                          " konnte nicht gespeichert werden: " + failure_text(Failure::disk)});
        return;
    }
    // Names the file from the returned path, since publish may have numbered it when the wanted
    // name was taken.
    port::Notification notification{
        .title = "Download abgeschlossen",
        .body = in_quotes(utf8_of(saved->filename())) + " wurde im Ordner " +
                in_quotes(utf8_of(folder_.filename())) + " gespeichert. Zum Anzeigen anklicken."};
    // Holds copies of the function and the path, not `this`, so a click does not depend on this
    // object still existing.
    notification.on_activate = [reveal = services_.reveal, path = *saved] { reveal(path); };
    tell(id, std::move(notification));
}

void Downloads::fail(std::uint64_t id, Failure why) {
    auto it = running_.find(id);
    if (it == running_.end()) return;
    const Running download = std::move(it->second);
    running_.erase(it);
    std::error_code ignored;
    fs::remove(download.partial, ignored);
    // Cancelling gets its own title and no reason, as the user is not told of an error.
    const bool cancelled = why == Failure::cancelled;
    tell(id, {.title = cancelled ? "Download abgebrochen" : "Download fehlgeschlagen",
              .body = in_quotes(download.name) +
                      (cancelled ? " wurde nicht gespeichert."
                                 : " wurde nicht gespeichert: " + failure_text(why))});
}

void Downloads::tell(std::uint64_t id, port::Notification notification) {
    notification.tag = tag_of(id);
    services_.notify(std::move(notification));
}

std::unique_ptr<Downloads> create(const AppManifest& app) {
    const facilities::BaseDirectories dirs = port::base_directories();
    fs::path folder = path_from_utf8(dirs.download.empty() ? dirs.home : dirs.download);
    std::shared_ptr<port::Notifier> notifier =
        port::create_notifier(app.identifier, app.product_name);
    // Filled by position: notify, reveal, clock. The first function shares ownership of the
    // notifier, which keeps it alive after create returns; the outcome of revealing is ignored.
    Services services{
        [notifier](port::Notification notification) { notifier->show(std::move(notification)); },
        [](const fs::path& path) { port::reveal_items({utf8_of(path)}, [](auto) {}); },
        [] { return Clock::now(); }};
    return std::make_unique<Downloads>(std::move(folder), std::move(services));
}

}  // namespace host::download
