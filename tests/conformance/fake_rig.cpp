// The conformance rig of the fake backend (tests/core/fake_port.cpp): its engine model plays
// the suite's pages. A page is the text "page:<tag>"; a mark script is "mark:<name>". When
// the model commits a document whose content is a page, the rig posts the page's report
// through the core's dispatch as the document's transport would, with the marks the
// document's scripts left (a mark after a host script carries "+host").
#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app/app_state.hpp"
#include "core/app/call_dispatch.hpp"
#include "fake_port.hpp"
#include "rig.hpp"

namespace conformance {
namespace {

constexpr std::string_view kMark = "mark:";
constexpr std::string_view kPage = "page:";

class Ignored final : public host::bridge::Answer {
  public:
    void resolve(nlohmann::json /*value*/) override {}
    void reject(std::string /*message*/) override {}
};

nlohmann::json marks(const std::vector<std::string>& scripts) {
    nlohmann::json out = nlohmann::json::array();
    bool host_ran = false;
    for (const auto& s : scripts) {
        if (!s.starts_with(kMark)) {
            host_ran = true;
            continue;
        }
        out.push_back(s.substr(kMark.size()) + (host_ran ? "+host" : ""));
    }
    return out;
}

void play(host::port::Native& native, const host::port::Native::Document& document) {
    if (!document.content || !document.content->starts_with(kPage)) return;
    // From its load event: no user gesture.
    if (const std::string target = open_target(document.address); !target.empty())
        native.request_window(document.web_view, target, false);
    const nlohmann::json call = {{"id", 1},
                                 {"cmd", "report"},
                                 {"args",
                                  {{"tag", document.content->substr(kPage.size())},
                                   {"top", marks(document.top_scripts)},
                                   {"child", marks(document.child_scripts)}}}};
    (void)host::dispatch_call(native.state->dispatch_target(), document.address, call.dump(),
                              document.web_view, document.web_view,
                              [](std::uint64_t) { return std::make_shared<Ignored>(); });
}

class FakeRig final : public Rig {
  public:
    std::string name() const override { return "fake"; }
    std::vector<Unsupported> unsupported() const override {
        return {{duty::kAnswers, "its engine runs no page script, so no answer reaches a page"}};
    }

    void started(host::App& app) override {
        native_ = app.state().native;
        native_->on_document = play;
    }

    bool wait_until(host::App& app, const std::function<bool()>& done,
                    std::chrono::milliseconds /*limit*/) override {
        // The model is synchronous: what will happen has happened once the tasks ran.
        app.state().native->run_posted();
        return done();
    }

    std::string mark_script(std::string_view name) const override {
        return std::string(kMark) + std::string(name);
    }
    std::string page(std::string_view tag, std::string_view /*child_path*/,
                     bool /*hold*/) const override {
        return std::string(kPage) + std::string(tag);
    }
    std::string child_page() const override { return "child"; }

    std::string served(std::string_view path) override {
        return "http://127.0.0.1:8" + std::string(path);
    }
    bool requested(std::string_view path) override {
        const std::string address = served(path);
        for (const auto& r : native_->requests)
            if (r == address) return true;
        return false;
    }

    void navigate(host::App& app, std::string_view webview, std::string_view address) override {
        app.state().native->load(webview, address);
    }
    void click_to_open(host::App& app, std::string_view webview,
                       std::string_view address) override {
        app.state().native->request_window(webview, address, true);
    }
    void crash(host::App& app, std::string_view webview) override {
        app.state().native->page_ended(webview);
    }
    void hang(host::App& app, std::string_view webview) override {
        app.state().native->page_unresponsive(webview);
    }

  private:
    host::port::Native* native_ = nullptr;
};

}  // namespace

std::unique_ptr<Rig> make_rig() {
    return std::make_unique<FakeRig>();
}

}  // namespace conformance
