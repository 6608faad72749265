/*
 * Looks up a call's command name in a table, runs the handler found there, and turns a returned
 * result into the call's resolve or reject.
 */
#include "core/facilities/command_table.hpp"

#include <utility>

namespace host::facilities {

void answer(const bridge::CommandCall& call, Result result) {
    if (result)
        call.answer->resolve(std::move(*result));
    else
        call.answer->reject(std::move(result.error()));
}

TableFacility::TableFacility(std::string name, CommandTable table, FacilityScripts scripts)
    : name_(std::move(name)), table_(std::move(table)), scripts_(std::move(scripts)) {}

bool TableFacility::dispatch(bridge::CommandCall& call) {
    const auto it = table_.find(call.command);
    if (it == table_.end()) return false;
    // True means only that the command was taken: a raw handler may answer later. False above
    // leaves the call unanswered, so that it can still be reported as not found.
    it->second.run(call);
    return true;
}

bool TableFacility::serves_deep_arguments(std::string_view command) const {
    const auto it = table_.find(command);
    return it != table_.end() && it->second.deep_arguments;
}

std::vector<std::string> TableFacility::commands() const {
    std::vector<std::string> out;
    out.reserve(table_.size());
    for (const auto& [name, command] : table_) out.push_back(name);
    return out;
}

}  // namespace host::facilities
