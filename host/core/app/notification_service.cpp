/*
 * Offers notifications both to pages, through bridge commands, and to host code, through show. A
 * table maps command names to handlers, and the Facility methods forward to it. The notify command
 * checks its arguments, then calls the same show that host code uses, so both routes share one
 * lazily created platform notifier. The two permission commands give fixed answers, so a page is
 * always told that it may notify.
 */
#include <memory>
#include <string>
#include <variant>

#include "core/app/app_handle.hpp"
#include "core/app/host_scripts.hpp"
#include "core/app/notification_service.hpp"
#include "core/bridge/argument_reader.hpp"
#include "core/facilities/command_table.hpp"
#include "port.hpp"

namespace host::notification {
namespace {

class TableService final : public Service {
  public:
    // The notify handler captures `this`, so the object must stay at one address while the table
    // lives; create() builds it in place inside the shared_ptr.
    TableService()
        : table_("notification",
                 {{"notify",
                   facilities::Command{[this](bridge::CommandCall& call) { notify(call); }, true}},
                  {"request_permission",
                   facilities::answering(
                       [](const bridge::CommandCall&) -> facilities::Result { return "granted"; })},
                  {"is_permission_granted",
                   facilities::answering(
                       [](const bridge::CommandCall&) -> facilities::Result { return true; })}},
                 {scripts::notification_page_scripts(), scripts::notification_api_scripts()}) {}

    std::vector<PageScript> page_scripts() const override { return table_.page_scripts(); }
    std::vector<PageScript> api_scripts() const override { return table_.api_scripts(); }
    bool dispatch(bridge::CommandCall& call) override { return table_.dispatch(call); }
    std::vector<std::string> commands() const override { return table_.commands(); }
    // notify reads options.title and options.body only; other option members may be anything.
    bool serves_deep_arguments(std::string_view command) const override {
        return table_.serves_deep_arguments(command);
    }

    std::expected<void, HostError> show(const AppManifest& app, const Request& request) override {
        // The identifier and product name of the first successful creation stick, since later
        // calls reuse the notifier. If none could be created, the pointer stays null, nothing is
        // shown, and the next call tries again.
        if (!notifier_) notifier_ = port::create_notifier(app.identifier, app.product_name);
        if (notifier_) notifier_->show({request.title, request.body});
        return {};
    }

  private:
    // notify {options: {title: text, body?: text, ...}}.
    void notify(bridge::CommandCall& call) {
        // Rejects the call with the reason tied to one key. Each path through notify answers once,
        // so the code returns straight after any rejection.
        const auto bad = [&](std::string_view key, const std::string& reason) {
            call.answer->reject(bridge::invalid_args_message("notify", key, reason));
        };
        // The arguments are either JSON or raw bytes; a bytes payload has no keys to read and is
        // refused before any lookup.
        const auto* args = std::get_if<nlohmann::json>(&call.args);
        if (!args)
            return bad("options",
                       "command notify expected a value for key options but the IPC call used a "
                       "bytes payload");
        if (!args->is_object() || !args->contains("options"))
            return bad("options", "command notify missing required key options");
        const auto& options = (*args)["options"];
        if (!options.is_object())
            return bad("options", "invalid type: " + bridge::describe_json_value(options) +
                                      ", expected a map");
        // The options object is passed as if it were the whole argument object, so the reader
        // finds "title" at its top level.
        auto title = bridge::read_string_arg("notify", "title", nlohmann::json(options));
        if (!title) return call.answer->reject(std::move(title.error()));
        std::string body;
        // A missing or null body becomes empty text; any other value goes through the reader,
        // whose error rejects the call.
        if (const auto it = options.find("body"); it != options.end() && !it->is_null()) {
            auto read = bridge::read_string_arg("notify", "body", nlohmann::json(options));
            if (!read) return call.answer->reject(std::move(read.error()));
            body = std::move(*read);
        }
        // The result of show is discarded and the page gets null. A call without an app shows
        // nothing but is still answered.
        if (call.app) (void)show(call.app->manifest(), {std::move(*title), std::move(body)});
        call.answer->resolve(nullptr);
    }

    std::unique_ptr<port::Notifier> notifier_;  // made with the first notification
    facilities::TableFacility table_;
};

}  // namespace

std::shared_ptr<Service> create() {
    return std::make_shared<TableService>();
}

}  // namespace host::notification
