// A facility made of one table from command name to handler.
//
// Contract: `TableFacility(name, table, scripts)` takes every call whose bare command name
// is in the table and declines the rest (the bridge then answers "Command <name> not
// found"). A handler made with `answering` returns its outcome, which answers the call:
// a JSON value resolves it, an error text rejects it; a raw handler answers the call
// itself (at once or later). `deep_arguments` marks the commands that read their arguments
// member by member (Facility::serves_deep_arguments). `commands()` lists the table's names
// in order, for the lists derived from it. `CommandFacility<Base>` is the same table on a
// facility interface of its own (`Base` derives from Facility), for a facility that also
// offers calls of its own to the program; `TableFacility` is the table on Facility itself.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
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

template <class Base>
class CommandFacility : public Base {
  public:
    CommandFacility(std::string name, CommandTable table, FacilityScripts scripts = {})
        : name_(std::move(name)), table_(std::move(table)), scripts_(std::move(scripts)) {}

    [[nodiscard]] std::string_view name() const override { return name_; }
    [[nodiscard]] std::vector<PageScript> page_scripts() const override { return scripts_.page; }
    [[nodiscard]] std::vector<PageScript> api_scripts() const override { return scripts_.api; }
    bool dispatch(bridge::CommandCall& call) override {
        const auto it = table_.find(call.command);
        if (it == table_.end()) return false;
        it->second.run(call);
        return true;
    }
    [[nodiscard]] bool serves_deep_arguments(std::string_view command) const override {
        const auto it = table_.find(command);
        return it != table_.end() && it->second.deep_arguments;
    }
    [[nodiscard]] std::vector<std::string> commands() const override {
        std::vector<std::string> out;
        out.reserve(table_.size());
        for (const auto& entry : table_) out.push_back(entry.first);
        return out;
    }

  private:
    std::string name_;
    CommandTable table_;
    FacilityScripts scripts_;
};

using TableFacility = CommandFacility<Facility>;

}  // namespace host::facilities
