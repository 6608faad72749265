// What the core refuses itself, for every backend alike: manifest settings no backend carries
// out, and window options that describe no window. The backend (here the fake one) is never
// asked for them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app_context.hpp"
#include "core/app/app.hpp"

namespace {

host::AppContext context() {
    auto made = kalmora::compiled_app_context();
    EXPECT_TRUE(made) << made.error().message;
    return std::move(*made);
}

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
        host::AppContext ctx = context();
        c.set(ctx.manifest);
        auto app = host::AppBuilder().build(std::move(ctx), {});
        ASSERT_FALSE(app) << c.error;
        EXPECT_EQ(app.error().message, c.error);
    }
    EXPECT_TRUE(host::AppBuilder().build(context(), {}));
}

TEST(AppBuilder, WindowOptionsWithoutLabelOrAreaAreRefused) {
    auto app = host::AppBuilder().build(context(), {});
    ASSERT_TRUE(app) << app.error().message;
    const auto options = [](std::string label, int width, int height) {
        host::WindowOptions o;
        o.label = std::move(label);
        o.inner_size = {width, height};
        return o;
    };
    EXPECT_EQ((*app)->create_window(options("", 800, 600)).error().message,
              "a window needs a label");
    EXPECT_EQ((*app)->create_window(options("main", 0, 600)).error().message,
              "window \"main\" has an empty inner size");
    EXPECT_EQ((*app)->create_window(options("main", 800, -1)).error().message,
              "window \"main\" has an empty inner size");
    auto made = (*app)->create_window(options("main", 800, 600));
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->label(), "main");
}

}  // namespace
