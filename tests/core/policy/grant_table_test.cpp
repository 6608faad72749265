// The compiled-in grant files against the granted command names the program must carry.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "policy_fixture.hpp"

namespace {

using host::policy::GrantContextKind;

// Facility → granted commands. Every command not listed here is withheld.
const std::map<std::string, std::set<std::string>> kGranted = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "runtime_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// A second statement of the table's size, kept apart from the name lists: adding or dropping a
// name in `kGranted` also means changing its count here and the total of 110 in the first test.
// The counts add up to that total: 8+4+5+22+16+2+8+1+12+4+28 = 110.
const std::map<std::string, std::size_t> kGrantedCount = {
    {"app", 8},           {"event", 4},   {"image", 5},   {"menu", 22},
    {"notification", 16}, {"opener", 2},  {"path", 8},    {"resources", 1},
    {"tray", 12},         {"webview", 4}, {"window", 28},
};

// Uses only EXPECT, so one bad grant reports each wrong field and the caller goes on to its next
// grant. The window list must be exactly `main`; a second label beside it fails too.
void expect_main_window_only(const host::policy::CommandGrant& g) {
    EXPECT_EQ(g.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(g.webviews.empty());
    EXPECT_FALSE(g.scope.has_value());
}

// Walks the loaded table, regroups its dotted names by facility and compares the result with the
// lists above, checking the contexts of each grant on the way.
TEST(GrantTable, EveryFacilityGrantIsLocalAndRemoteForTheMainWindow) {
    const auto& table = policy_test::real_policy().grants();
    std::map<std::string, std::set<std::string>> found;
    for (const auto& [name, grants] : table) {
        // This name has no dot and a single grant, so the checks below would fail on it; the next
        // test covers it.
        if (name == "notify_desktop") continue;
        const auto dot = name.find('.');
        // Must stop here: with `npos` the addition below wraps to 0, and the whole name would be
        // filed as both facility and command.
        ASSERT_NE(dot, std::string::npos) << name;
        // Splits at the first dot: `menu.set_text` goes under `menu` as `set_text`.
        found[name.substr(0, dot)].insert(name.substr(dot + 1));

        SCOPED_TRACE(name);
        // An ASSERT because both elements are indexed next. The order counts as well: local first,
        // remote second.
        ASSERT_EQ(grants.size(), 2u);
        EXPECT_EQ(grants[0].context.kind, GrantContextKind::Local);
        // A local context carries no compiled pattern, while the remote one below must have both
        // its text and a compiled pattern.
        EXPECT_EQ(grants[0].context.pattern, nullptr);
        EXPECT_EQ(grants[1].context.kind, GrantContextKind::Remote);
        EXPECT_EQ(grants[1].context.pattern_text, "https://admin.kalmora.de");
        EXPECT_NE(grants[1].context.pattern, nullptr);
        for (const auto& g : grants) expect_main_window_only(g);
    }
    // Map equality works in both directions: a granted command missing from `kGranted` fails just
    // as a listed one that is not granted.
    EXPECT_EQ(found, kGranted);
    std::size_t total = 0;
    for (const auto& [facility, names] : found) {
        // `at` throws for a facility without a count, which also fails the test.
        EXPECT_EQ(names.size(), kGrantedCount.at(facility)) << facility;
        total += names.size();
    }
    EXPECT_EQ(total, 110u);
    // The 110 facility commands plus `notify_desktop`, the one name the loop skipped.
    EXPECT_EQ(table.size(), 111u);
}

TEST(GrantTable, OwnCommandIsRemoteOnly) {
    const auto& table = policy_test::real_policy().grants();
    const auto it = table.find("notify_desktop");
    ASSERT_NE(it, table.end());
    // Exactly one grant, and it is remote, so this command has no local grant, unlike the facility
    // commands.
    ASSERT_EQ(it->second.size(), 1u);
    EXPECT_EQ(it->second[0].context.kind, GrantContextKind::Remote);
    EXPECT_EQ(it->second[0].context.pattern_text, "https://admin.kalmora.de");
    expect_main_window_only(it->second[0]);
}

TEST(GrantTable, OtherTablesAndTheOpenerScope) {
    const auto& policy = policy_test::real_policy();
    EXPECT_TRUE(policy.refused().empty());
    EXPECT_TRUE(policy.command_scopes().empty());
    EXPECT_FALSE(policy.own_command_manifest());
    // With the size fixed at one, the `at` below also proves that the only scope is the opener's,
    // since it throws for a different name.
    ASSERT_EQ(policy.facility_scopes().size(), 1u);
    const auto& opener = policy.facility_scopes().at("opener");
    std::vector<std::string> urls;
    for (const auto& e : opener.allow) {
        urls.push_back(e.url);
        EXPECT_FALSE(e.application.has_value());
    }
    // Compared as a vector, so the order of the entries in the grant files matters here.
    EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_TRUE(opener.deny.empty());
}

}  // namespace
