// What the core refuses itself, for every backend alike: manifest settings no backend carries
// out, and window options that describe no window. The backend (here the fake one) is never
// asked for them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "compiled_context.hpp"
#include "core/app/app.hpp"
#include "core/app/app_state.hpp"
#include "fake_port.hpp"

namespace {

// `build` takes the context by move, so a new one is needed for each app.
host::AppContext context() {
    auto made = kalmora::compiled_app_context();
    EXPECT_TRUE(made) << made.error().message;
    return std::move(*made);
}

// Each row changes one setting of an otherwise buildable manifest and expects the refusal that
// names it. The two content policies share one text.
TEST(AppBuilder, RefusesManifestSettingsNoBackendCarriesOut) {
    using Manifest = host::AppManifest;
    struct Case {
        std::function<void(Manifest&)> set;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](Manifest& m) { m.content_security_policy = "default-src 'self'"; },
         "manifest setting security.csp/devCsp is not supported by this host"},
        {[](Manifest& m) { m.dev_content_security_policy = ""; },
         "manifest setting security.csp/devCsp is not supported by this host"},
        {[](Manifest& m) { m.local_headers["X-Frame-Options"] = "DENY"; },
         "manifest setting security.headers is not supported by this host"},
        {[](Manifest& m) { m.freeze_prototype = true; },
         "manifest setting security.freezePrototype is not supported by this host"},
        {[](Manifest& m) { m.isolation = true; },
         "manifest setting security.isolation is not supported by this host"},
        {[](Manifest& m) { m.asset_access_allow = {"$APPDATA/*"}; },
         "manifest setting security.assetAccess is not supported by this host"},
    };
    for (const Case& c : cases) {
        // Made anew per row, so that a setting from an earlier row cannot cause the refusal.
        host::AppContext ctx = context();
        c.set(ctx.manifest);
        auto app = host::AppBuilder().build(std::move(ctx), {});
        ASSERT_FALSE(app) << c.error;
        EXPECT_EQ(app.error().message, c.error);
    }
    // The unchanged context builds, which ties the refusals above to the settings the rows made.
    EXPECT_TRUE(host::AppBuilder().build(context(), {}));
}

TEST(AppBuilder, WindowOptionsWithoutLabelOrAreaAreRefused) {
    auto app = host::AppBuilder().build(context(), {});
    ASSERT_TRUE(app) << app.error().message;
    const auto options = [](std::string label, int width, int height) {
        host::WindowOptions o;
        o.label = std::move(label);
        o.inner_size = {width, height};
        // The four texts are filled so that a refusal can come from the label or the size alone.
        o.leave_question = {"t", "q", "s", "l"};
        return o;
    };
    EXPECT_EQ((*app)->create_window(options("", 800, 600)).error().message,
              "a window needs a label");
    EXPECT_EQ((*app)->create_window(options("main", 0, 600)).error().message,
              "window \"main\" has an empty inner size");
    // A negative side counts as empty just as zero does; one bad side is enough.
    EXPECT_EQ((*app)->create_window(options("main", 800, -1)).error().message,
              "window \"main\" has an empty inner size");
    // Goes through the four texts by member pointer and empties one per pass, which shows that a
    // single missing text is enough for the refusal.
    for (std::string host::LeaveQuestion::*text :
         {&host::LeaveQuestion::title, &host::LeaveQuestion::text, &host::LeaveQuestion::stay,
          &host::LeaveQuestion::leave}) {
        // Fresh options per pass keep the other three texts filled.
        auto o = options("main", 800, 600);
        (o.leave_question.*text).clear();
        EXPECT_EQ((*app)->create_window(std::move(o)).error().message,
                  "window \"main\" has no complete leave question");
    }
    // The label "main" was refused six times above; a refused attempt leaves nothing behind that
    // would block it.
    auto made = (*app)->create_window(options("main", 800, 600));
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->label(), "main");
}

// The session's end closes every window without asking its page, one after the other, and
// ends the loop.
TEST(AppBuilder, SessionEndDestroysEveryWindowAndQuits) {
    auto app = host::AppBuilder().build(context(), {});
    ASSERT_TRUE(app) << app.error().message;
    for (const char* label : {"second", "main"}) {
        host::WindowOptions o;
        o.label = label;
        o.leave_question = {"t", "q", "s", "l"};
        ASSERT_TRUE((*app)->create_window(std::move(o)));
    }
    host::port::Native& native = *(*app)->state().native;
    (*app)->state().end_session();
    EXPECT_EQ(native.destroyed, (std::vector<std::string>{"main", "second"}));
    EXPECT_TRUE(native.windows.empty());
    EXPECT_TRUE(native.views.empty());
    EXPECT_TRUE(native.actions.empty());  // nobody was asked to close
    EXPECT_TRUE(native.quit);
    EXPECT_TRUE((*app)->state().window_labels().empty());
}

// A label names one live window: a second window under it is refused before the backend is
// asked, the labels are listed in label order whatever the backend holds, and a label is free
// again once its window is gone.
TEST(AppBuilder, ALabelInUseIsRefusedUntilItsWindowIsGone) {
    auto app = host::AppBuilder().build(context(), {});
    ASSERT_TRUE(app) << app.error().message;
    const auto options = [](std::string label, std::string title) {
        host::WindowOptions o;
        o.label = std::move(label);
        o.title = std::move(title);
        o.leave_question = {"t", "q", "s", "l"};
        return o;
    };
    host::AppState& state = (*app)->state();
    host::port::Native& native = *state.native;
    ASSERT_TRUE((*app)->create_window(options("main", "first")));
    ASSERT_TRUE((*app)->create_window(options("aside", "aside")));
    const auto again = (*app)->create_window(options("main", "second"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "a window with the label \"main\" already exists");
    EXPECT_EQ(native.windows.at("main").title, "first");  // the backend was not asked
    // The popups' labels are theirs alone: the backend numbers them on its own.
    for (const char* kept : {"popup", "popup-1", "popup-x"}) {
        const auto refused = (*app)->create_window(options(kept, "window"));
        ASSERT_FALSE(refused) << kept;
        EXPECT_EQ(refused.error().message,
                  "the label \"" + std::string(kept) + "\" is kept for popup windows");
        EXPECT_FALSE(native.windows.contains(kept));
    }

    state.web_view_created("popup-1");  // a window the backend opened itself
    EXPECT_EQ(state.window_labels(), (std::vector<std::string>{"aside", "main", "popup-1"}));
    EXPECT_TRUE(state.label_in_use("popup-1"));

    host::port::destroy_window(native, "main");
    EXPECT_EQ(state.window_labels(), (std::vector<std::string>{"aside", "popup-1"}));
    ASSERT_TRUE((*app)->create_window(options("main", "third")));
    EXPECT_EQ(native.windows.at("main").title, "third");
    EXPECT_TRUE((*app)->create_window(options("popups", "a label of its own")));
}

}  // namespace
