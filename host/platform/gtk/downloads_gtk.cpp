// The engine's downloads, handed to the core's tracker (core/download/downloads.hpp).
//
// Each download the web context starts gets an id and asks the tracker, once the engine knows
// the suggested name ("decide-destination"), for the partial file to write: the engine is
// told to write there and may replace that file (it is the download's own, made empty for
// it). The engine writes through a file of its own beside it and moves it into place when it
// is done; "finished" then gives the file its final name. "failed" (the engine emits
// "finished" after it too) removes the partial file; a cancelled download is told apart from
// a failed one. Where the tracker cannot make a partial file, the download is cancelled.
// The tracker is made with the first download, so that a run without one never reads the
// user's folders or reaches the notification service for it.
#include <memory>

#include "core/download/downloads.hpp"
#include "core/download/utf8_path.hpp"
#include "platform/gtk/native.hpp"

namespace host::gtk {
namespace {

struct Watch {
    port::Native* app = nullptr;
    std::uint64_t id = 0;
    bool ended = false;
};

void free_watch(gpointer data) {
    delete static_cast<Watch*>(data);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    auto partial = watch.app->downloads->begin(watch.id, suggested ? suggested : "");
    if (!partial) {
        watch.ended = true;
        watch.app->state.report("download not saved: " + partial.error());
        webkit_download_cancel(download);
        return TRUE;
    }
    GError* raw = nullptr;
    GCharPtr uri(g_filename_to_uri(download::utf8_of(*partial).c_str(), nullptr, &raw));
    GErrorPtr error(raw);
    if (!uri) {
        watch.app->downloads->fail(watch.id, download::Failure::disk);
        watch.ended = true;
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer data) {
    const auto& watch = *static_cast<const Watch*>(data);
    if (watch.ended) return;
    std::optional<std::uint64_t> total;
    if (WebKitURIResponse* response = webkit_download_get_response(download)) {
        const guint64 length = webkit_uri_response_get_content_length(response);
        if (length > 0) total = length;
    }
    watch.app->downloads->progress(watch.id, webkit_download_get_received_data_length(download),
                                   total);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    if (watch.ended) return;
    watch.ended = true;
    download::Failure why = download::Failure::network;
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        why = download::Failure::cancelled;
    else if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        why = download::Failure::disk;
    watch.app->state.report(describe("download failed", error));
    watch.app->downloads->fail(watch.id, why);
}

void on_finished(WebKitDownload*, gpointer data) {
    auto& watch = *static_cast<Watch*>(data);
    if (watch.ended) return;
    watch.ended = true;
    watch.app->downloads->finish(watch.id);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto& app = *static_cast<port::Native*>(data);
    if (!app.downloads) app.downloads = download::create(app.state.context.manifest);
    auto* watch = new Watch{&app, app.next_download_id++, false};
    g_object_set_data_full(G_OBJECT(download), "host-download", watch, free_watch);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watch);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), watch);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), watch);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), watch);
}

}  // namespace

void watch_downloads(port::Native& app) {
    g_signal_connect(app.web_context.get(), "download-started", G_CALLBACK(on_download_started),
                     &app);
}

}  // namespace host::gtk
