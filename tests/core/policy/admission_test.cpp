// Admission of calls by the compiled-in policy.
#include <gtest/gtest.h>

#include <string>

#include "policy_fixture.hpp"
#include "url/url.hpp"

namespace {

using host::policy::GrantContextKind;

// Rows are recognized as local by comparing with this text. It is also parsed like the other
// pages, so it must remain a valid URL.
constexpr const char* kLocalPage = "localapp://host/index.html";

// One call and its expected result. Window and web view labels are separate, so a row can show
// which of the two a decision depends on.
struct Case {
    const char* what;
    const char* command;
    const char* window;
    const char* webview;
    const char* page;  // page URL; kLocalPage marks the local content
    bool admitted;
    int grants;  // admitted: number of access grants; -1 when not checked
};

// A remote page needs the exact scheme, host and port of the hosted origin: port 443 equals no
// port, while 8443, plain http and a longer host are refused. Path, query, fragment and
// credentials do not matter. Facility commands also need the window "main", even from a local
// page. Own commands, those without a dot, pass from local pages in any window with no grant, but
// from remote pages only when granted.
TEST(Admission, CompiledInPolicy) {
    const Case cases[] = {
        // The hosted origin, any path, query or fragment.
        {"hosted root", "window.inner_size", "main", "main", "https://admin.kalmora.de/", true, 1},
        {"hosted no slash", "window.inner_size", "main", "main", "https://admin.kalmora.de", true,
         1},
        {"hosted deep path", "app.version", "main", "main", "https://admin.kalmora.de/a/b/c.html",
         true, 1},
        {"hosted query and fragment", "event.emit", "main", "main",
         "https://admin.kalmora.de/x?y=1&z#frag", true, 1},
        {"hosted explicit default port", "path.join", "main", "main",
         "https://admin.kalmora.de:443/", true, 1},
        {"hosted upper-case host normalised", "path.join", "main", "main",
         "https://ADMIN.Kalmora.DE/", true, 1},
        {"hosted own command", "notify_desktop", "main", "main", "https://admin.kalmora.de/dash",
         true, 1},
        {"hosted tray granted (host carries none)", "tray.new", "main", "main",
         "https://admin.kalmora.de/", true, 1},
        // Not the hosted origin.
        {"http", "window.inner_size", "main", "main", "http://admin.kalmora.de/", false, 0},
        {"other port", "window.inner_size", "main", "main", "https://admin.kalmora.de:8443/", false,
         0},
        {"subdomain", "window.inner_size", "main", "main", "https://x.admin.kalmora.de/", false, 0},
        {"parent domain", "window.inner_size", "main", "main", "https://kalmora.de/", false, 0},
        {"suffix trick", "window.inner_size", "main", "main",
         "https://admin.kalmora.de.evil.example/", false, 0},
        {"other origin", "window.inner_size", "main", "main", "https://evil.example/", false, 0},
        {"own command, other origin", "notify_desktop", "main", "main", "https://evil.example/",
         false, 0},
        {"own command over http", "notify_desktop", "main", "main", "http://admin.kalmora.de/",
         false, 0},
        {"credentials do not change the origin", "window.title", "main", "main",
         "https://u:p@admin.kalmora.de/", true, 1},
        // Window label other than main, whatever the web view.
        {"other window, main web view", "window.inner_size", "other", "main",
         "https://admin.kalmora.de/", false, 0},
        {"window label case", "window.inner_size", "Main", "main", "https://admin.kalmora.de/",
         false, 0},
        {"window label prefix", "window.inner_size", "main2", "main", "https://admin.kalmora.de/",
         false, 0},
        {"empty window label", "window.inner_size", "", "main", "https://admin.kalmora.de/", false,
         0},
        {"local, other window", "window.inner_size", "other", "main", kLocalPage, false, 0},
        {"own command, other window", "notify_desktop", "other", "main",
         "https://admin.kalmora.de/", false, 0},
        // Local content.
        {"local facility command", "window.inner_size", "main", "main", kLocalPage, true, 1},
        {"local own command needs no grant", "notify_desktop", "main", "main", kLocalPage, true, 0},
        {"local own command in any window", "notify_desktop", "other", "x", kLocalPage, true, 0},
        {"local unknown own command reaches the handler", "no_such_command", "main", "main",
         kLocalPage, true, 0},
        {"local own name in other case", "Notify_Desktop", "main", "main", kLocalPage, true, 0},
        {"remote unknown own command", "no_such_command", "main", "main",
         "https://admin.kalmora.de/", false, 0},
        {"remote own name in other case", "NOTIFY_DESKTOP", "main", "main",
         "https://admin.kalmora.de/", false, 0},
        {"remote own name with spaces", " notify_desktop", "main", "main",
         "https://admin.kalmora.de/", false, 0},
        // Withheld commands, everywhere.
        {"withheld window.set_title remote", "window.set_title", "main", "main",
         "https://admin.kalmora.de/", false, 0},
        {"withheld window.set_title local", "window.set_title", "main", "main", kLocalPage, false,
         0},
        {"withheld opener.open_path remote", "opener.open_path", "main", "main",
         "https://admin.kalmora.de/", false, 0},
        {"withheld opener.open_path local", "opener.open_path", "main", "main", kLocalPage, false,
         0},
        {"withheld webview.create remote", "webview.create", "main", "main",
         "https://admin.kalmora.de/", false, 0},
        {"withheld webview.create local", "webview.create", "main", "main", kLocalPage, false, 0},
        {"withheld app.set_theme local", "app.set_theme", "main", "main", kLocalPage, false, 0},
        // Unknown facility, odd names.
        {"unknown facility remote", "fs.read_file", "main", "main", "https://admin.kalmora.de/",
         false, 0},
        {"unknown facility local", "fs.read_file", "main", "main", kLocalPage, false, 0},
        {"facility case", "Window.inner_size", "main", "main", kLocalPage, false, 0},
        {"facility part only", "window.", "main", "main", kLocalPage, false, 0},
        {"bare facility name is an own name", "window", "main", "main", "https://admin.kalmora.de/",
         false, 0},
    };
    // The same policy object serves every row, so the rows must not depend on one another or on
    // their order.
    const auto& policy = policy_test::real_policy();
    for (const auto& c : cases) {
        // Adds the row's description to each failure in this iteration, since all rows share the
        // same assertion lines.
        SCOPED_TRACE(c.what);
        // Compared as std::string, because comparing two char pointers would compare addresses and
        // not text.
        const bool local = std::string(c.page) == kLocalPage;
        auto page = host::url::parse(c.page);
        // The page is dereferenced below, so a URL that does not parse ends the whole test,
        // including the rows after it.
        ASSERT_TRUE(page.has_value()) << c.page;
        // Whether the page is local is passed next to the URL. The test makes that decision
        // itself; the policy is not asked to derive it from the scheme.
        auto a = policy.admit(c.command, c.window, c.webview, *page, local);
        // Must be fatal: the branches below read either the error or the grants, and a wrong
        // outcome would make that access invalid.
        ASSERT_EQ(a.has_value(), c.admitted);
        if (!a) {
            // The refusal repeats the command exactly as it was called, including case and spaces,
            // and gives no reason. A withheld command and a wrong origin therefore read alike.
            EXPECT_EQ(a.error().message,
                      std::string("Command ") + c.command + " not allowed by ACL");
            continue;
        }
        // The count tells two kinds of admission apart: 0 means the call passed without needing a
        // grant, as for own commands from local pages, and 1 means a single grant matched.
        ASSERT_EQ(static_cast<int>(a->grants.size()), c.grants);
        for (const auto& g : a->grants) {
            // A call may only be admitted by grants of its own context, so a local grant must not
            // appear for a remote page or the reverse. Rows with 0 grants skip this loop.
            EXPECT_EQ(g.context.kind, local ? GrantContextKind::Local : GrantContextKind::Remote);
        }
    }
}

TEST(Admission, DefaultPolicyAdmitsOnlyOwnCommandsFromLocalPages) {
    // A default-constructed policy has no files loaded, so this shows what holds before any grant
    // exists.
    const host::policy::AccessPolicy empty;
    auto page = host::url::parse("https://admin.kalmora.de/");
    ASSERT_TRUE(page.has_value());
    // The three calls use the same URL, and the first two differ only in the local flag. That
    // shows that the flag decides and not the address. The third is local too but names a facility
    // command, which needs a grant.
    EXPECT_TRUE(empty.admit("notify_desktop", "main", "main", *page, true).has_value());
    EXPECT_FALSE(empty.admit("notify_desktop", "main", "main", *page, false).has_value());
    EXPECT_FALSE(empty.admit("window.title", "main", "main", *page, true).has_value());
    // Opening is refused as well when no scope has been loaded that could allow the address.
    EXPECT_FALSE(empty.allows_open("https://x", std::nullopt).has_value());
}

}  // namespace
