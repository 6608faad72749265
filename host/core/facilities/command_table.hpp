// A facility made of one table from command name to handler.
//
// Contract: `TableFacility(name, table, scripts)` takes every call whose bare command name
// is in the table and declines the rest (the bridge then answers "Command <name> not
// found"). A handler made with `answering` returns its outcome, which answers the call:
// a JSON value resolves it, an error text rejects it; a raw handler answers the call
// itself (at once or later). `deep_arguments` marks the commands that read their arguments
// member by member (Facility::serves_deep_arguments). `commands()` lists the table's names
// in order, for the lists derived from it.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/facility.hpp"
#include "core/app/page_script.hpp"
#include "core/bridge/command_call.hpp"

namespace host::facilities {

using Result = std::expected<nlohmann::json, std::string>;

struct Command {
    std::function<void(bridge::CommandCall&)> run;
    bool deep_arguments = false;
};

using CommandTable = std::map<std::string, Command, std::less<>>;

// Answers `call` with `result`.
void answer(const bridge::CommandCall& call, Result result);

// A handler that answers with what `run` returns.
template <class F>
Command answering(F run, bool deep_arguments = false) {
    return Command{[run = std::move(run)](bridge::CommandCall& call) { answer(call, run(call)); },
                   deep_arguments};
}

struct FacilityScripts {
    std::vector<PageScript> page;
    std::vector<PageScript> api;
};

class TableFacility : public Facility {
  public:
    TableFacility(std::string name, CommandTable table, FacilityScripts scripts = {});

    [[nodiscard]] std::string_view name() const override { return name_; }
    [[nodiscard]] std::vector<PageScript> page_scripts() const override { return scripts_.page; }
    [[nodiscard]] std::vector<PageScript> api_scripts() const override { return scripts_.api; }
    bool dispatch(bridge::CommandCall& call) override;
    [[nodiscard]] bool serves_deep_arguments(std::string_view command) const override;

    [[nodiscard]] std::vector<std::string> commands() const override;

  private:
    std::string name_;
    CommandTable table_;
    FacilityScripts scripts_;
};

}  // namespace host::facilities
