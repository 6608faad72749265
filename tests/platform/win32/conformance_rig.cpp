// The conformance rig of the WebView2 backend, against the WebView2 test double
// (tests/platform/win32/webview2_double/) under Wine. The double runs no page script, so the
// rig plays the suite's pages from outside: when a web view commits a document at the local
// origin, the rig asks for it as the engine would (a document request through the backend's
// resource filter) and, when the backend serves a suite page, posts what that page would post
// (a new window from its load event, its report, its hold and what the hold's answer was) as
// web messages of that document. Each played document has its own token, and takes only the
// answers the double says reached it under that token, as the page transport does. The rig
// hands the double its steps while it runs (KalmoraWebView2DoubleStep), a click that opens a
// window among them, and reads what happened from the double's log (KALMORA_WV2_LOG); the
// fixture server's addresses are page rules of the double's scenario whose requests leave
// early, so the log shows those that reached the network.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/app_state.hpp"
#include "platform/win32/native.hpp"
#include "rig.hpp"
#include "web_pages.hpp"

namespace conformance {
namespace {

using nlohmann::json;
using StepFunction = HRESULT (*)(HWND, const char*);

constexpr int kDocumentContext = 1;      // COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT
constexpr int kRenderProcessExited = 1;  // COREWEBVIEW2_PROCESS_FAILED_KIND_...
constexpr int kRenderProcessUnresponsive = 2;

std::filesystem::path temp_file(const wchar_t* prefix) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t file[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, prefix, 0, file);
    return file;
}

// The text between <title> and </title>; empty when there is none.
std::string title_of(const std::string& html) {
    const auto start = html.find("<title>");
    const auto end = html.find("</title>");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return html.substr(start + 7, end - start - 7);
}

class Win32Rig final : public Rig {
  public:
    Win32Rig() : log_path_(temp_file(L"wvl")), scenario_path_(temp_file(L"wvs")) {
        json pages = json::object();
        for (const auto path : kServedPaths)
            pages[served(path)] = {{"early_request", true}, {"title", "fixture"}};
        std::ofstream(scenario_path_) << json{{"pages", pages}}.dump();
        ::SetEnvironmentVariableW(L"KALMORA_WV2_LOG", log_path_.c_str());
        ::SetEnvironmentVariableW(L"KALMORA_WV2_SCENARIO", scenario_path_.c_str());
    }
    Win32Rig(const Win32Rig&) = delete;
    Win32Rig& operator=(const Win32Rig&) = delete;
    ~Win32Rig() override {
        std::error_code ignored;
        std::filesystem::remove(log_path_, ignored);
        std::filesystem::remove(scenario_path_, ignored);
    }

    std::string name() const override { return "webview2 (test double)"; }
    std::vector<Unsupported> unsupported() const override {
        return {{duty::kScriptOrder,
                 "the test double runs no document-start script, so no page can show which "
                 "scripts ran in it; the order the backend adds them in and their top-level "
                 "flag are checked against the double by the WebView2 backend's own tests "
                 "(DocumentScripts)"}};
    }

    void started(host::App& app) override {
        app.state().on_document_change(
            [this](std::string_view webview) { changed_.emplace_back(webview); });
    }

    bool wait_until(host::App& app, const std::function<bool()>& done,
                    std::chrono::milliseconds limit) override {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            play(app);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }

    std::string mark_script(std::string_view name) const override { return web::mark_script(name); }
    std::string page(std::string_view tag, std::string_view child_path, bool hold) const override {
        return web::page(tag, child_path, hold);
    }
    std::string child_page() const override { return web::child_page(); }

    std::string served(std::string_view path) override {
        return "http://127.0.0.1:8080" + std::string(path);
    }
    bool requested(std::string_view path) override {
        read_log();
        for (const auto& line : log_)
            if (line.value("act", "") == "network_request" && line.value("uri", "") == served(path))
                return true;
        return false;
    }

    void navigate(host::App& app, std::string_view webview, std::string_view address) override {
        step(app, webview, {{"act", "navigation"}, {"uri", address}, {"user_initiated", true}});
    }
    void click_to_open(host::App& app, std::string_view webview,
                       std::string_view address) override {
        step(
            app, webview,
            {{"act", "new_window"}, {"uri", address}, {"user_initiated", true}, {"frame", "main"}});
    }
    void crash(host::App& app, std::string_view webview) override {
        step(app, webview, {{"act", "process_failed"}, {"kind", kRenderProcessExited}});
    }
    void hang(host::App& app, std::string_view webview) override {
        step(app, webview, {{"act", "process_failed"}, {"kind", kRenderProcessUnresponsive}});
    }

  private:
    // A suite document the rig plays: where it was asked for, and, once the backend has
    // served it, the double's number of its web view and its count there (log lines "view",
    // "document"), the token its transport goes by and the calls it waits on (id: command).
    struct Document {
        std::string webview;
        std::string address;
        int view = 0;
        int count = 0;
        std::string tag;
        std::string token;
        std::uint64_t next_id = 1;
        std::vector<std::pair<std::uint64_t, std::string>> waiting;
    };

    void step(host::App& app, std::string_view webview, const json& what) {
        const host::win32::WebWindow* window = app.state().native->window(webview);
        const auto run_step =
            reinterpret_cast<StepFunction>(reinterpret_cast<void*>(::GetProcAddress(
                ::GetModuleHandleW(L"WebView2Loader.dll"), "KalmoraWebView2DoubleStep")));
        if (window == nullptr || run_step == nullptr) return;
        (void)run_step(window->window.get(), what.dump().c_str());
    }

    void read_log() {
        std::ifstream file(log_path_, std::ios::binary);
        file.seekg(static_cast<std::streamoff>(log_offset_));
        std::string line;
        while (std::getline(file, line)) {
            if (file.eof()) break;  // a line still being written
            log_offset_ += line.size() + 1;
            auto entry = json::parse(line, nullptr, false);
            if (!entry.is_discarded()) log_.push_back(std::move(entry));
        }
    }

    // The document posts a call of `command`, as its transport would: its token, a line
    // feed, the call.
    void call(host::App& app, Document& document, std::string_view command, const json& args) {
        const std::uint64_t id = document.next_id++;
        document.waiting.emplace_back(id, command);
        const json text = {{"id", id}, {"cmd", command}, {"args", args}};
        step(app, document.webview,
             {{"act", "web_message"},
              {"source", document.address},
              {"text", document.token + "\n" + text.dump()}});
    }

    // A message the backend posted reached the document the web view showed then (the log
    // line's count); its transport takes it only under its own token, and only for a call
    // it waits on. The page goes on as the suite's page does: a "hold" page holds once its
    // report is answered, and passes the hold's answer on.
    void answered(host::App& app, const json& line) {
        const auto reached = std::ranges::find_if(played_, [&](const Document& d) {
            return d.view == line.value("view", -1) && d.count == line.value("document", -1);
        });
        if (reached == played_.end()) return;
        const std::string text = line.value("text", "");
        const auto feed = text.find('\n');
        if (feed == std::string::npos || text.substr(0, feed) != reached->token) return;
        const json answer = json::parse(text.substr(feed + 1), nullptr, false);
        if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_unsigned())
            return;
        const auto id = answer["id"].get<std::uint64_t>();
        const auto call_of =
            std::ranges::find_if(reached->waiting, [&](const auto& c) { return c.first == id; });
        if (call_of == reached->waiting.end()) return;
        const std::string command = call_of->second;
        reached->waiting.erase(call_of);
        if (command == "report" && reached->tag == "hold") {
            call(app, *reached, "hold", json::object());
        } else if (command == "hold") {
            const json& value = answer.contains("value") ? answer["value"] : json();
            call(app, *reached, "received",
                 {{"value", value.is_string() ? value.get<std::string>() : value.dump()}});
        }
    }

    // Asks for each newly committed local document and plays the suite pages served.
    void play(host::App& app) {
        host::port::Native& native = *app.state().native;
        for (const auto& label : std::exchange(changed_, {})) {
            const host::win32::WebWindow* window = native.window(label);
            if (window == nullptr || !window->view) continue;
            LPWSTR raw = nullptr;
            if (FAILED(window->view->get_Source(&raw))) continue;
            std::string address = host::win32::take_engine_text(raw);
            if (!address.starts_with(std::string(host::port::kLocalScheme) + ":")) continue;
            step(app, label,
                 {{"act", "resource_request"}, {"uri", address}, {"context", kDocumentContext}});
            Document document;
            document.webview = label;
            document.address = std::move(address);
            asked_.push_back(std::move(document));
        }
        read_log();
        for (; log_played_ < log_.size(); ++log_played_) {
            const json line = log_[log_played_];
            const std::string act = line.value("act", "");
            const int view = line.value("view", -1);
            if (act == "source_changed") shown_[view] = line.value("document", -1);
            if (act == "post_web_message") answered(app, line);
            if (act != "resource_response" || asked_.empty()) continue;
            if (line.value("uri", "") != asked_.front().address) continue;
            Document document = asked_.front();
            asked_.pop_front();
            const json& response = line["response"];
            if (!response.is_object() || response.value("status", 0) != 200) continue;
            document.tag = title_of(response.value("body_text", ""));
            if (document.tag.empty() || document.tag == "child") continue;
            document.view = view;
            document.count = shown_[view];
            document.token = "conformance" + std::to_string(played_.size() + 1);
            if (const std::string target = open_target(document.address); !target.empty())
                step(app, document.webview,
                     {{"act", "new_window"},
                      {"uri", target},
                      {"user_initiated", false},
                      {"frame", "main"}});
            played_.push_back(std::move(document));
            call(app, played_.back(), "report",
                 {{"tag", played_.back().tag}, {"top", json::array()}, {"child", json::array()}});
        }
    }

    std::filesystem::path log_path_;
    std::filesystem::path scenario_path_;
    std::size_t log_offset_ = 0;
    std::vector<json> log_;
    std::size_t log_played_ = 0;
    std::vector<std::string> changed_;
    std::deque<Document> asked_;
    std::map<int, int> shown_;  // the document each web view of the double shows
    std::vector<Document> played_;
};

}  // namespace

std::unique_ptr<Rig> make_rig() {
    return std::make_unique<Win32Rig>();
}

}  // namespace conformance
