// The port's duties (port.hpp), checked the same way on every backend: each test drives the
// backend through the port's functions and the core's public objects only, and the rig
// (rig.hpp) of the backend it is linked with gives it a running loop and a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compiled_context.hpp"
#include "core/app/app.hpp"
#include "core/app/app_state.hpp"
#include "core/app/page_failures.hpp"
#include "port.hpp"
#include "rig.hpp"

namespace {

using namespace std::chrono_literals;

// What one document told the host once it had loaded ("report"): the caller's web view and
// address as the host knows them, and the marks the document-start scripts left in its top
// frame and in its one child frame (each "<name>", or "<name>+host" when the host's scripts
// had run before it).
struct Report {
    std::string webview;
    std::string address;
    std::string tag;  // the page's own, given by Rig::page
    std::vector<std::string> top_marks;
    std::vector<std::string> child_marks;
};

// What the suite's pages called.
struct PageCalls {
    std::vector<Report> reports;
    // The answers of "hold" calls, kept until the test gives them.
    std::vector<std::shared_ptr<host::bridge::Answer>> held;
    // The values the answers of "hold" calls reached their documents with ("received").
    std::vector<std::string> received;
};

constexpr auto kLimit = 20s;  // the bound of every wait for the engine
const std::string kLocal =
    std::string(host::port::kLocalScheme) + "://" + std::string(host::port::kLocalHost);

// Percent-encodes everything but letters and digits, for a query value.
std::string encoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 15];
    }
    return out;
}

std::span<const unsigned char> bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

class PortConformance : public ::testing::Test {
  protected:
    PortConformance() : rig_(conformance::make_rig()) {
        pages_ = {
            {"/c/top.html", rig_->page("top", "/c/child.html", false)},
            {"/c/second.html", rig_->page("second", "/c/child.html", false)},
            {"/c/hold.html", rig_->page("hold", "/c/child.html", true)},
            {"/c/child.html", rig_->child_page()},
        };
    }

    // Skips the test, saying so by name, when the backend declares the duty unsupported.
    bool unsupported(std::string_view duty) {
        for (const auto& u : rig_->unsupported()) {
            if (u.duty != duty) continue;
            std::cout << "not supported by this backend: " << duty << " (" << u.why << ")\n";
            RecordProperty("unsupported", std::string(duty));
            return true;
        }
        return false;
    }

    // Runs `body` on the backend's loop with the suite's pages at the local origin.
    void run(const std::function<void(host::App&)>& body) {
        auto context = kalmora::compiled_app_context();
        ASSERT_TRUE(context) << context.error().message;
        for (const auto& [path, text] : pages_) context->local_content.add(path, bytes(text));
        host::AppBuilder builder;
        builder.invoke_handler([this](host::bridge::CommandCall& call) { return take(call); });
        builder.setup([&](host::App& app) -> std::expected<void, host::HostError> {
            rig_->started(app);
            body(app);
            host::port::Native& native = *app.state().native;
            for (const auto& label : app.state().window_labels())
                host::port::destroy_window(native, label);
            host::port::quit(native);
            return {};
        });
        auto app = std::move(builder).build(std::move(*context), {});
        ASSERT_TRUE(app) << app.error().message;
        ASSERT_TRUE((*app)->run()) << "the application did not run on " << rig_->name();
    }

    // The suite pages' own commands.
    bool take(host::bridge::CommandCall& call) {
        const auto* args = std::get_if<nlohmann::json>(&call.args);
        if (call.command == "report" && args != nullptr) {
            Report r;
            r.webview = call.caller.webview_label;
            r.address = call.caller.page_url.href;
            r.tag = args->value("tag", "");
            for (const auto& m : args->value("top", nlohmann::json::array()))
                r.top_marks.push_back(m.get<std::string>());
            for (const auto& m : args->value("child", nlohmann::json::array()))
                r.child_marks.push_back(m.get<std::string>());
            calls_.reports.push_back(std::move(r));
            call.answer->resolve(nullptr);
            return true;
        }
        if (call.command == "hold") {
            calls_.held.push_back(call.answer);
            return true;
        }
        if (call.command == "received" && args != nullptr) {
            calls_.received.push_back(args->value("value", ""));
            call.answer->resolve(nullptr);
            return true;
        }
        return false;
    }

    bool wait(host::App& app, const std::function<bool()>& done) {
        return rig_->wait_until(app, done, kLimit);
    }

    std::size_t reports_with(std::string_view tag, std::string_view webview = "main") const {
        return static_cast<std::size_t>(std::ranges::count_if(
            calls_.reports, [&](const Report& r) { return r.tag == tag && r.webview == webview; }));
    }

    // A window of the suite at `address` (the top page when empty).
    host::WindowOptions window(std::string label, const std::string& address = {}) {
        host::WindowOptions o;
        o.label = std::move(label);
        auto target = host::url::parse(address.empty() ? kLocal + "/c/top.html" : address);
        EXPECT_TRUE(target) << address;
        if (target) o.url = *target;
        o.inner_size = {320, 240};
        o.leave_question = {"Leave?", "Leave the page?", "Stay", "Leave"};
        return o;
    }

    static bool created(host::App& app, host::WindowOptions options) {
        auto made = app.create_window(std::move(options));
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made.has_value();
    }

    std::unique_ptr<conformance::Rig> rig_;
    std::vector<std::pair<std::string, std::string>> pages_;
    PageCalls calls_;
};

// A label that names nothing: queries answer nothing, actions do nothing, and a window that
// exists is not touched by them.
TEST_F(PortConformance, LabelThatNamesNothing) {
    run([&](host::App& app) {
        host::port::Native& native = *app.state().native;
        const auto nothing_answers = [&](std::string_view label) {
            EXPECT_FALSE(host::port::window_info(native, label));
            EXPECT_FALSE(host::port::web_view_bounds(native, label));
            for (auto action :
                 {host::port::WindowAction::Minimize, host::port::WindowAction::ToggleMaximize,
                  host::port::WindowAction::ToggleFullscreen, host::port::WindowAction::Close})
                host::port::window_action(native, label, action);
            host::port::edit_command(native, label, host::port::EditCommand::SelectAll);
            host::port::evaluate_script(native, label, "void 0;");
            host::port::set_menu_bar(native, label, {});
            EXPECT_FALSE(host::port::popup_menu(native, label, {}, host::port::Point{1, 1}));
            host::port::destroy_window(native, label);
        };
        nothing_answers("nobody");
        EXPECT_TRUE(app.state().window_labels().empty());
        EXPECT_TRUE(host::port::web_views(native).empty());

        ASSERT_TRUE(created(app, window("main")));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        nothing_answers("nobody");
        nothing_answers("mai");
        EXPECT_EQ(app.state().window_labels(), std::vector<std::string>{"main"});
        EXPECT_TRUE(host::port::window_info(native, "main"));
        // The destroyed window's label names nothing again.
        host::port::destroy_window(native, "main");
        nothing_answers("main");
        EXPECT_TRUE(app.state().window_labels().empty());
    });
}

// A used label is refused without touching the window that has it; the live windows and
// their web views are listed in label order.
TEST_F(PortConformance, UsedLabelRefusedAndLabelsInOrder) {
    run([&](host::App& app) {
        host::port::Native& native = *app.state().native;
        for (const char* label : {"b", "c", "a"}) ASSERT_TRUE(created(app, window(label)));
        ASSERT_TRUE(wait(app, [&] { return calls_.reports.size() == 3; }));
        EXPECT_FALSE(app.create_window(window("b", kLocal + "/c/second.html")));
        const std::vector<std::string> order{"a", "b", "c"};
        EXPECT_EQ(app.state().window_labels(), order);
        std::vector<std::string> views;
        for (const auto& v : host::port::web_views(native)) {
            EXPECT_EQ(v.label, v.window_label);
            views.push_back(v.label);
        }
        std::ranges::sort(views);
        EXPECT_EQ(views, order);
        // The refused window loaded nothing: "b" still shows its first page.
        EXPECT_EQ(reports_with("second", "b"), 0U);
        host::port::destroy_window(native, "c");
        EXPECT_EQ(app.state().window_labels(), (std::vector<std::string>{"a", "b"}));
    });
}

// Document-start scripts: the host's first, then the window's in list order, each in every
// document its frame flag allows.
TEST_F(PortConformance, DocumentStartScriptsInOrderWithFrameFlags) {
    if (unsupported(conformance::duty::kScriptOrder)) GTEST_SKIP();
    run([&](host::App& app) {
        auto options = window("main");
        options.init_scripts = {{rig_->mark_script("a"), false},
                                {rig_->mark_script("b"), true},
                                {rig_->mark_script("c"), false}};
        ASSERT_TRUE(created(app, std::move(options)));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        const Report r = calls_.reports.front();
        EXPECT_EQ(r.top_marks, (std::vector<std::string>{"a+host", "b+host", "c+host"}));
        EXPECT_EQ(r.child_marks, (std::vector<std::string>{"a", "c"}));
        // Every new document runs them again.
        rig_->navigate(app, "main", kLocal + "/c/second.html");
        ASSERT_TRUE(wait(app, [&] { return reports_with("second") == 1; }));
        EXPECT_EQ(calls_.reports.back().top_marks, r.top_marks);
    });
}

// The core hears of every committed main-frame document and of the web view's end.
TEST_F(PortConformance, DocumentCommittedAndWebViewGoneReported) {
    run([&](host::App& app) {
        host::AppState& state = app.state();
        ASSERT_TRUE(created(app, window("main")));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        const auto first = state.documents.owner_of("main");
        ASSERT_TRUE(first);
        EXPECT_EQ(state.documents.owner_of("main"), first);  // no commit, same document
        rig_->navigate(app, "main", kLocal + "/c/second.html");
        ASSERT_TRUE(wait(app, [&] { return reports_with("second") == 1; }));
        const auto second = state.documents.owner_of("main");
        ASSERT_TRUE(second);
        EXPECT_NE(second, first);
        host::port::destroy_window(*state.native, "main");
        EXPECT_TRUE(wait(app, [&] { return !state.documents.owner_of("main"); }));
    });
}

// Every main-frame navigation is passed to the handler, a child frame's never.
TEST_F(PortConformance, NavigationHookAskedForTheMainFrameOnly) {
    run([&](host::App& app) {
        std::vector<std::string> asked;
        auto options = window("main");
        options.on_navigation = [&](const host::url::Url& target) {
            asked.push_back(target.href);
            return true;
        };
        ASSERT_TRUE(created(app, std::move(options)));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        rig_->navigate(app, "main", kLocal + "/c/second.html");
        ASSERT_TRUE(wait(app, [&] { return reports_with("second") == 1; }));
        EXPECT_EQ(asked,
                  (std::vector<std::string>{kLocal + "/c/top.html", kLocal + "/c/second.html"}));
    });
}

// With a navigation scope, a main-frame web navigation outside it goes to the handler
// before any request is made.
TEST_F(PortConformance, NavigationHookAskedBeforeAnyRequest) {
    if (unsupported(conformance::duty::kNavigationBeforeRequest)) GTEST_SKIP();
    run([&](host::App& app) {
        const std::string refused = rig_->served("/refused");
        std::vector<std::string> asked;
        auto guarded = window("guarded", refused);
        guarded.navigation_scope = host::NavigationScope{{"scope.invalid"}, {}, {}};
        guarded.on_navigation = [&](const host::url::Url& target) {
            asked.push_back(target.href);
            return false;
        };
        ASSERT_TRUE(created(app, std::move(guarded)));
        ASSERT_TRUE(wait(app, [&] { return !asked.empty(); }));
        EXPECT_EQ(asked.front(), refused);
        // The fixture server does see the requests of a window that lets them go.
        ASSERT_TRUE(created(app, window("open", rig_->served("/allowed"))));
        ASSERT_TRUE(wait(app, [&] { return rig_->requested("/allowed"); }));
        EXPECT_FALSE(rig_->requested("/refused"));
    });
}

// A window whose handler keeps the fixture server's addresses and refuses https ones.
host::WindowOptions scoped(host::WindowOptions o, std::vector<std::string>& asked) {
    o.navigation_scope = host::NavigationScope{{"127.0.0.1"}, {}, {}};
    o.on_navigation = [&asked](const host::url::Url& target) {
        asked.push_back(target.href);
        return target.scheme != "https";
    };
    return o;
}

// Without a user gesture a request for a new window opens nothing and hands nothing on.
TEST_F(PortConformance, NewWindowWithoutGestureOpensNothing) {
    if (unsupported(conformance::duty::kNewWindowNoGesture)) GTEST_SKIP();
    run([&](host::App& app) {
        std::vector<std::string> asked;
        ASSERT_TRUE(created(app, scoped(window("main"), asked)));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        // The page asks from its load event, before it reports.
        for (const std::string& target :
             {rig_->served("/inside"), std::string("https://outside.invalid/")}) {
            rig_->navigate(app, "main", kLocal + "/c/second.html?open=" + encoded(target));
            ASSERT_TRUE(wait(app, [&] { return reports_with("second") == 1; }));
            calls_.reports.clear();
        }
        EXPECT_EQ(app.state().window_labels(), std::vector<std::string>{"main"});
        EXPECT_FALSE(rig_->requested("/inside"));
        for (const auto& a : asked) EXPECT_EQ(a.rfind(kLocal, 0), 0U) << a;
    });
}

// After a gesture, an address outside the scope goes to the handler and no window opens.
TEST_F(PortConformance, NewWindowOutsideScopeHandedOff) {
    if (unsupported(conformance::duty::kNewWindowHandOff)) GTEST_SKIP();
    run([&](host::App& app) {
        std::vector<std::string> asked;
        ASSERT_TRUE(created(app, scoped(window("main"), asked)));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        rig_->click_to_open(app, "main", "https://outside.invalid/x");
        ASSERT_TRUE(
            wait(app, [&] { return std::ranges::count(asked, "https://outside.invalid/x") == 1; }));
        EXPECT_EQ(app.state().window_labels(), std::vector<std::string>{"main"});
    });
}

// After a gesture, an address inside the scope opens a popup window of the application.
TEST_F(PortConformance, NewWindowInsideScopeOpensPopup) {
    if (unsupported(conformance::duty::kNewWindowPopup)) GTEST_SKIP();
    run([&](host::App& app) {
        std::vector<std::string> asked;
        ASSERT_TRUE(created(app, scoped(window("main"), asked)));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        rig_->click_to_open(app, "main", rig_->served("/popup"));
        ASSERT_TRUE(wait(app, [&] { return app.state().window_labels().size() == 2; }));
        EXPECT_TRUE(wait(app, [&] { return rig_->requested("/popup"); }));
    });
}

// A page process that ends is loaded again; a second end soon after shows the recovery page.
TEST_F(PortConformance, CrashReloadsThenShowsRecoveryPage) {
    if (unsupported(conformance::duty::kCrashRule)) GTEST_SKIP();
    run([&](host::App& app) {
        std::vector<std::string> recovered;
        auto options = window("main");
        options.recovery_page = [&](std::string_view address) {
            recovered.emplace_back(address);
            return rig_->page("recovery", "/c/child.html", false);
        };
        ASSERT_TRUE(created(app, std::move(options)));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        rig_->crash(app, "main");
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 2; }));
        EXPECT_TRUE(recovered.empty());
        rig_->crash(app, "main");
        ASSERT_TRUE(wait(app, [&] { return reports_with("recovery") == 1; }));
        EXPECT_EQ(recovered, std::vector<std::string>{kLocal + "/c/top.html"});
        EXPECT_EQ(reports_with("top"), 2U);
    });
}

// A page process that stops answering is acted on only when the hang lasts.
TEST_F(PortConformance, LastingHangReloads) {
    if (unsupported(conformance::duty::kHangRule)) GTEST_SKIP();
    run([&](host::App& app) {
        ASSERT_TRUE(created(app, window("main")));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        for (int i = 1; i < host::PageFailures::kHangReports; ++i) rig_->hang(app, "main");
        EXPECT_EQ(reports_with("top"), 1U);
        rig_->hang(app, "main");
        EXPECT_TRUE(wait(app, [&] { return reports_with("top") == 2; }));
    });
}

// An answer reaches the document that called, and never the document after it, whose
// calls have the same ids.
TEST_F(PortConformance, AnswersReachOnlyTheCallingDocument) {
    if (unsupported(conformance::duty::kAnswers)) GTEST_SKIP();
    run([&](host::App& app) {
        const std::string hold = kLocal + "/c/hold.html";
        ASSERT_TRUE(created(app, window("main", hold)));
        ASSERT_TRUE(wait(app, [&] { return calls_.held.size() == 1; }));
        calls_.held[0]->resolve("first");
        ASSERT_TRUE(wait(app, [&] { return calls_.received.size() == 1; }));
        EXPECT_EQ(calls_.received[0], "first");
        // Reload: the next document's call waits while the earlier one's is answered.
        rig_->navigate(app, "main", hold);
        ASSERT_TRUE(wait(app, [&] { return calls_.held.size() == 2; }));
        rig_->navigate(app, "main", hold);
        ASSERT_TRUE(wait(app, [&] { return calls_.held.size() == 3; }));
        calls_.held[1]->resolve("stale");
        calls_.held[2]->resolve("fresh");
        ASSERT_TRUE(wait(app, [&] { return calls_.received.size() >= 2; }));
        EXPECT_EQ(calls_.received, (std::vector<std::string>{"first", "fresh"}));
    });
}

// The local origin serves the local content at its one host; other hosts of its scheme fail.
TEST_F(PortConformance, LocalOriginServesItsHostOnly) {
    if (unsupported(conformance::duty::kLocalOrigin)) GTEST_SKIP();
    run([&](host::App& app) {
        const std::string other = std::string(host::port::kLocalScheme) + "://other/c/top.html";
        ASSERT_TRUE(created(app, window("other", other)));
        ASSERT_TRUE(created(app, window("main")));
        ASSERT_TRUE(wait(app, [&] { return reports_with("top") == 1; }));
        EXPECT_EQ(calls_.reports.front().address, kLocal + "/c/top.html");
        rig_->navigate(app, "main", kLocal + "/c/second");  // found as second.html
        ASSERT_TRUE(wait(app, [&] { return reports_with("second") == 1; }));
        EXPECT_EQ(reports_with("top", "other"), 0U);
    });
}

// Close asks the page, and a page without objections lets its window go; destroy asks nobody.
TEST_F(PortConformance, CloseLetsAWillingPageGo) {
    if (unsupported(conformance::duty::kCloseSequence)) GTEST_SKIP();
    run([&](host::App& app) {
        host::port::Native& native = *app.state().native;
        for (const char* label : {"main", "second"}) ASSERT_TRUE(created(app, window(label)));
        ASSERT_TRUE(wait(app, [&] { return calls_.reports.size() == 2; }));
        host::port::window_action(native, "main", host::port::WindowAction::Close);
        ASSERT_TRUE(wait(app, [&] {
            return app.state().window_labels() == std::vector<std::string>{"second"};
        }));
        EXPECT_TRUE(wait(app, [&] { return !app.state().documents.owner_of("main"); }));
    });
}

// What this backend declares it cannot do, listed once by name.
TEST_F(PortConformance, DeclaredUnsupportedDuties) {
    for (const auto& u : rig_->unsupported())
        std::cout << "not supported by this backend: " << u.duty << " (" << u.why << ")\n";
    std::cout << rig_->name() << ": " << rig_->unsupported().size()
              << " duties declared unsupported\n";
    SUCCEED();
}

}  // namespace
