/*
 * Checks that resources made by a page, here images, belong to the document that made them, and
 * that path commands resolve against the harness's directories. An id works only in its own web
 * view and only until that document is replaced, the web view goes away or the page closes the
 * resource.
 */
#include <gtest/gtest.h>

#include "facility_harness.hpp"

namespace {

using nlohmann::json;

TEST(PageResources, BelongToTheCallingDocument) {
    test::Harness h;
    const json pixel = {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}};
    const auto made = h.call("image", "new", pixel);
    ASSERT_TRUE(made.value) << made.error.value_or("");
    const json rid = {{"rid", *made.value}};
    EXPECT_EQ(h.call("image", "size", rid).value, json({{"width", 1}, {"height", 1}}));

    h.add_window("other");
    EXPECT_EQ(h.call("image", "rgba", rid, "other").error,
              "image " + made.value->dump() + " not found");
    EXPECT_EQ(h.call("resources", "close", rid, "other").error,
              "resources.close: no resource " + made.value->dump() + " held by this page");

    // The web view is the same, but its new document must not inherit the image.
    h.state.document_committed("main");
    EXPECT_EQ(h.call("image", "rgba", rid).error, "image " + made.value->dump() + " not found");

    // With the web view gone there is no document left to own a new image, so even making one is
    // refused.
    h.state.web_view_gone("main");
    EXPECT_EQ(h.call("image", "new", pixel).error, "the calling web view is gone");
}

TEST(PageResources, CloseReleasesOnce) {
    test::Harness h;
    const auto made = h.call("image", "new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
    ASSERT_TRUE(made.value);
    EXPECT_EQ(h.call("resources", "close", {{"rid", *made.value}}).value, json(nullptr));
    EXPECT_TRUE(h.call("resources", "close", {{"rid", *made.value}}).error);
    // Zero is refused as an argument, before any resource is looked up, hence the different
    // message.
    EXPECT_EQ(h.call("resources", "close", {{"rid", 0}}).error,
              "invalid args `rid` for command `close`: invalid value: integer `0`, expected a "
              "resource id");
}

TEST(PathFacility, ResolvesAgainstThePlatformDirectories) {
    test::Harness h;
    // The parts are joined to the working directory and then tidied: /work/a/../b becomes /work/b.
    EXPECT_EQ(h.call("path", "resolve", {{"paths", {"a", "../b"}}}).value, json("/work/b"));
    EXPECT_EQ(
        h.call("path", "resolve_directory", {{"directory", "AppConfig"}, {"path", "x"}}).value,
        json("/home/test/.config/de.example.app/x"));
    EXPECT_EQ(h.call("path", "basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}).value, json("b"));
    // A single text is not treated as a list of one.
    EXPECT_EQ(h.call("path", "join", {{"paths", "a"}}).error,
              "path.join: paths must be an array of strings");
}

}  // namespace
