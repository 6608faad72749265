/*
 * Checks accelerator parsing and the menu commands, from building a menu to clicking its entries.
 * Pages build menus from resource ids, innermost items first, and then set them as a menu bar or
 * open them as a popup. The harness's native side keeps the resulting entries, so a test can
 * activate one as a user would and look at the scripts, edits or window actions that follow. Later
 * changes to an item have to show in a bar that is already set.
 */
#include <gtest/gtest.h>

#include "core/facilities/menu_model.hpp"
#include "facility_harness.hpp"

namespace {

using nlohmann::json;

TEST(MenuAccelerator, ParsesModifiersAndAsksForTheKey) {
    struct Case {
        const char* text;
        const char* error;  // null: parses
        bool control, shift, alt, super;
        const char* key;
    };
    // A single letter becomes lower case and does not imply Shift, so "Q" gives "q" with no
    // modifier, while a named key such as "F5" keeps its spelling. Super and Meta set the same
    // flag, so giving both is no error. In the failing rows only the message is compared.
    const Case cases[] = {
        {"CmdOrCtrl+Shift+Q", nullptr, true, true, false, false, "q"},
        {"alt+F5", nullptr, false, false, true, false, "F5"},
        {"Super+Meta+Delete", nullptr, false, false, false, true, "Delete"},
        {"Q", nullptr, false, false, false, false, "q"},
        {"Hyper+Q", "menu: unknown accelerator modifier \"Hyper\"", false, false, false, false, ""},
        {"Ctrl+<Shift>q", "menu: invalid accelerator \"Ctrl+<Shift>q\": \"<Shift>q\" is not a key",
         false, false, false, false, ""},
        {"Ctrl+", "menu: invalid accelerator \"Ctrl+\"", false, false, false, false, ""},
        {"Ctrl+Nothing", "menu: invalid accelerator \"Ctrl+Nothing\"", false, false, false, false,
         ""},
    };
    for (const auto& c : cases) {
        // The parser handles the modifiers and asks the function passed in whether a name such as
        // "Delete" is a key.
        const auto parsed = host::facilities::parse_accelerator(c.text, host::port::is_key_name);
        if (c.error) {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), c.error) << c.text;
            // A failed parse holds no value, so the checks below must not run for it.
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->control, c.control) << c.text;
        EXPECT_EQ(parsed->shift, c.shift) << c.text;
        EXPECT_EQ(parsed->alt, c.alt) << c.text;
        EXPECT_EQ(parsed->super, c.super) << c.text;
        EXPECT_EQ(parsed->key, c.key) << c.text;
    }
}

// The test framework creates a new fixture for each test, so resource ids, windows and recorded
// scripts do not carry over.
struct MenuFixture : ::testing::Test {
    test::Harness h;
    std::uint32_t make(json args) {
        const auto out = h.call("menu", "new", std::move(args));
        // This cannot be an ASSERT, since those return without a value and this function returns
        // an id. The test goes on after a failure, so 0, which is not a valid resource id, is
        // returned instead of reading a missing value.
        EXPECT_TRUE(out.value) << out.error.value_or("");
        return out.value ? (*out.value)["rid"].get<std::uint32_t>() : 0;
    }
};

TEST_F(MenuFixture, MenuBarFollowsTheModelAndClicksReachTheHandler) {
    const auto item =
        make({{"kind", "item"}, {"id", "save"}, {"text", "Save"}, {"accelerator", "Ctrl+S"}});
    const auto check = make({{"kind", "check"}, {"id", "wrap"}, {"text", "Wrap"}});
    // A parent lists the ids of its children, so these must exist before it is made.
    const auto sub = make({{"kind", "submenu"}, {"text", "File"}, {"items", {item, check}}});
    const auto menu = make({{"kind", "menu"}, {"items", {sub}}, {"handler", 42}});
    ASSERT_EQ(h.call("menu", "set_as_window_menu", {{"rid", menu}}).value, json(nullptr));

    auto* bar = &h.native.menu_bars["main"];
    ASSERT_EQ(bar->size(), 1U);
    ASSERT_EQ((*bar)[0].children.size(), 2U);
    EXPECT_EQ((*bar)[0].children[0].text, "Save");
    EXPECT_EQ((*bar)[0].children[0].accelerator->key, "s");

    // Changes the text through the item's id alone. The bar shows the new text without being set
    // again.
    ASSERT_TRUE(h.call("menu", "set_text", {{"rid", item}, {"text", "Save all"}}).value);
    bar = &h.native.menu_bars["main"];
    EXPECT_EQ((*bar)[0].children[0].text, "Save all");

    (*bar)[0].children[0].on_activate();
    ASSERT_EQ(h.native.scripts.size(), 1U);
    // The compared text stops after "rid": so that the test does not depend on the id's value.
    EXPECT_NE(h.native.scripts[0].text.find(
                  R"(deliver(42,{"event":"menu-event","id":"save","payload":{"id":"save","rid":)"),
              std::string::npos);

    (*bar)[0].children[1].on_activate();
    // The click changes the model at once, so the page already gets the new state. The entry in
    // the bar is looked at only after the posted work has run.
    EXPECT_EQ(h.call("menu", "is_checked", {{"rid", check}}).value, json(true));
    h.native.run_posted();
    EXPECT_TRUE(h.native.menu_bars["main"][0].children[1].checked);
}

TEST_F(MenuFixture, PredefinedItemsActOnTheirWindow) {
    const auto menu = h.call("menu", "create_default", {{"handler", 1}});
    ASSERT_TRUE(menu.value);
    // Unlike the menu bar, a popup is given a position, which must arrive unchanged at the native
    // side.
    ASSERT_TRUE(
        h.call("menu", "popup", {{"rid", (*menu.value)["rid"]}, {"at", {{"x", 3}, {"y", 4}}}})
            .value);
    ASSERT_EQ(h.native.popups.size(), 1U);
    auto& popup = h.native.popups[0];
    EXPECT_EQ(popup.at->x, 3);
    popup.entries[0].children[1].on_activate();  // File > Quit
    popup.entries[1].children[0].on_activate();  // Edit > Undo
    popup.entries[2].children[0].on_activate();  // Window > Minimize
    // Each click must lead to one native action of its own kind; the sizes below would reveal a
    // second one.
    EXPECT_TRUE(h.native.quit);
    ASSERT_EQ(h.native.edits.size(), 1U);
    EXPECT_EQ(h.native.edits[0].second, host::port::EditCommand::Undo);
    ASSERT_EQ(h.native.actions.size(), 1U);
    EXPECT_EQ(h.native.actions[0].second, host::port::WindowAction::Minimize);
    EXPECT_TRUE(h.native.scripts.empty());  // predefined items do not reach the page
}

TEST_F(MenuFixture, RefusesCyclesAndForeignDocuments) {
    const auto sub = make({{"kind", "submenu"}, {"text", "A"}});
    const auto inner = make({{"kind", "submenu"}, {"text", "B"}, {"items", {sub}}});
    // "B" already contains "A", so adding "B" to "A" would close a loop and building the entries
    // would never end.
    EXPECT_EQ(h.call("menu", "append", {{"rid", sub}, {"items", {inner}}}).error,
              "menu.append: a menu cannot contain itself (or nest deeper than 32 levels)");
    h.add_window("other");
    // The id is valid, but only for the page in "main". Another page gets the same answer as for
    // an id that does not exist.
    EXPECT_EQ(h.call("menu", "text", {{"rid", sub}}, "other").error,
              "menu.text: no menu or item " + std::to_string(sub));
    // A new document drops the menus of the old one, so now even "main" no longer knows the id.
    // The popup check below therefore needs a freshly made menu.
    h.state.document_committed("main");
    EXPECT_EQ(h.call("menu", "text", {{"rid", sub}}).error,
              "menu.text: no menu or item " + std::to_string(sub));
    h.native.windows["main"].visible = false;
    const auto menu = make({{"kind", "menu"}});
    EXPECT_EQ(h.call("menu", "popup", {{"rid", menu}}).error,
              "menu.popup: the window is not shown");
}

TEST_F(MenuFixture, DeepMenusAreShownToTheLimit) {
    // The leaf plus one submenu per allowed level makes one level too many: with a limit of 32, 33
    // levels are built. Setting the menu still succeeds, and the innermost level, the leaf, is
    // left out.
    auto rid = make({{"kind", "item"}, {"text", "leaf"}});
    for (int i = 0; i < host::facilities::kMaxMenuDepth; ++i)
        rid = make({{"kind", "submenu"}, {"text", "level"}, {"items", {rid}}});
    const auto menu = make({{"kind", "menu"}, {"items", {rid}}});
    ASSERT_TRUE(h.call("menu", "set_as_app_menu", {{"rid", menu}}).value);
    int depth = 0;
    const std::vector<host::port::MenuEntry>* level = &h.native.menu_bars["main"];
    // Follows the first child down until a level has no entries, counting the levels that were
    // really handed to the native side.
    while (!level->empty()) {
        ++depth;
        level = &(*level)[0].children;
    }
    EXPECT_EQ(depth, host::facilities::kMaxMenuDepth);
}

}  // namespace
