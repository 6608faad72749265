// Notifications are attributed to the application that runs: every notifier the core makes
// carries the manifest's identifier and product name to the backend, whatever they are.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiled_context.hpp"
#include "core/app/app.hpp"
#include "core/app/app_state.hpp"
#include "core/download/downloads.hpp"
#include "core/facilities/notification.hpp"
#include "fake_port.hpp"

namespace {

// Discards the result. The test reads what happened from the fake desktop, but the call still
// needs an answer to settle.
struct NullAnswer final : host::bridge::Answer {
    void resolve(nlohmann::json /*value*/) override {}
    void reject(std::string /*message*/) override {}
};

TEST(NotifierIdentity, EveryNotifierCarriesTheManifestsIdentity) {
    auto context = kalmora::compiled_app_context();
    ASSERT_TRUE(context) << context.error().message;
    // Replaced before the build, so that an identity taken from the compiled-in values instead of
    // the manifest would show up as a mismatch.
    context->manifest.identifier = "org.example.other";
    context->manifest.product_name = "Other Product";
    host::AppBuilder builder;
    builder.facility(host::notification::create());
    auto app = std::move(builder).build(std::move(*context), {});
    ASSERT_TRUE(app) << app.error().message;
    host::AppState& state = (*app)->state();
    const std::pair<std::string, std::string> identity{"org.example.other", "Other Product"};

    auto& desktop = fake::desktop();
    // The fake desktop is shared state. Clearing it after the build leaves only what the dispatch
    // and the download service below create.
    desktop.notifiers.clear();
    desktop.notifications.clear();
    host::bridge::CommandCall call{"notify",
                                   nlohmann::json{{"options", {{"title", "Hallo"}}}},
                                   {"main", "main", {}, false},
                                   state.handle,
                                   {},
                                   std::make_shared<NullAnswer>()};
    // Stays false if no facility has that name or the one found declines the command, so both
    // cases stop the test.
    bool taken = false;
    for (const auto& facility : state.facilities)
        if (facility->name() == "notification") taken = facility->dispatch(call);
    ASSERT_TRUE(taken);
    ASSERT_EQ(desktop.notifications.size(), 1U);
    EXPECT_EQ(desktop.notifications[0].title, "Hallo");

    const auto downloads = host::download::create(state.context.manifest);
    ASSERT_TRUE(downloads);
    // Two equal entries: one notifier made while notify was dispatched, one made by the download
    // service. A third, or one with another identity, fails the comparison.
    EXPECT_EQ(desktop.notifiers, (std::vector{identity, identity}));
}

}  // namespace
