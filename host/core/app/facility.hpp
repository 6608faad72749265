// A host facility: a named group of host commands with the page scripts that go with them.
//
// Contract: `name` is the facility's name on the bridge ("notification", "opener", ...).
// `page_scripts` run in every top-level document after the bridge scripts, in facility
// registration order; `api_scripts` are the facility's part of the host page API and run
// only when the manifest switches that API on. `dispatch` takes a call addressed to this
// facility and answers it; it returns false when the command is not one of its own.
// `serves_deep_arguments(command)` is true only for commands that read their arguments
// member by member through the argument reader (core/bridge/argument_reader.hpp), which
// reports a member that held the deep-value marker (core/bridge/deep_value.hpp); calls whose
// arguments nested deeper than the bridge's limit reach only those commands and are refused
// for all others.
// `commands` lists the bare names of the commands `dispatch` takes, in name order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app/page_script.hpp"
#include "core/bridge/command_call.hpp"

namespace host {

class Facility {
  public:
    virtual ~Facility() = default;
    virtual std::string_view name() const = 0;
    virtual std::vector<PageScript> page_scripts() const { return {}; }
    virtual std::vector<PageScript> api_scripts() const { return {}; }
    virtual bool dispatch(bridge::CommandCall& /*call*/) { return false; }
    virtual bool serves_deep_arguments(std::string_view /*command*/) const { return false; }
    [[nodiscard]] virtual std::vector<std::string> commands() const { return {}; }
};

}  // namespace host
