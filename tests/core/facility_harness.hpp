// An application state on the fake backend, with the host's facilities, for calling
// facility commands as the bridge would.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app/app_state.hpp"
#include "core/facilities/builtin.hpp"
#include "fake_port.hpp"

namespace test {

// What a command answered. Both fields stay empty until an answer comes; a JSON null given to
// resolve still fills `value`, so it counts as answered.
struct Outcome {
    std::optional<nlohmann::json> value;
    std::optional<std::string> error;
    bool answered() const { return value || error; }
};

// Writes the answer into an Outcome owned by the caller. It keeps a reference, so the Outcome must
// live until the command has answered.
class RecordingAnswer final : public host::bridge::Answer {
  public:
    explicit RecordingAnswer(Outcome& out) : out_(out) {}
    void resolve(nlohmann::json value) override { out_.value = std::move(value); }
    void reject(std::string message) override { out_.error = std::move(message); }

  private:
    Outcome& out_;
};

class Harness {
  public:
    Harness() {
        state.context.manifest.identifier = "de.example.app";
        state.context.package.name = "Example";
        // The identifier and name are set before this line because the facilities and the handle
        // are built from the state.
        state.facilities = host::facilities::builtin_facilities(state);
        state.handle = std::make_shared<host::AppHandle>(
            state.context.manifest, state.context.package, state.facilities, &state.policy);
        // The state keeps the address of this object's own member, so a harness has to stay where
        // it was built; a copy would still point at the first one's native.
        state.native = &native;
        add_window("main");
    }

    // Enters a visible window with one web view of the same label, then announces the view to the
    // state. It does not go through create_window, so the view has no page and loads nothing.
    void add_window(const std::string& label) {
        native.windows[label].visible = true;
        native.views[label] = {label, {}};
        state.web_view_created(label);
    }

    // Calls "<facility>.<command>" from the web view `caller` (window of the same label).
    Outcome call(std::string_view facility, std::string command,
                 nlohmann::json args = nlohmann::json::object(),
                 const std::string& caller = "main") {
        return call_with(facility, std::move(command), std::move(args), caller);
    }
    // The same with any arguments, a bytes payload too.
    Outcome call_with(std::string_view facility, std::string command, host::bridge::Arguments args,
                      const std::string& caller = "main") {
        // Lives on this stack frame while the answer object refers to it, so commands called here
        // must answer before dispatch returns.
        Outcome out;
        host::bridge::CommandCall call{std::move(command),
                                       std::move(args),
                                       {caller, caller, {}, false},
                                       state.handle,
                                       {},
                                       std::make_shared<RecordingAnswer>(out)};
        // Stays false when no facility has the name and also when the one that has it does not
        // know the command; both end as "declined".
        bool taken = false;
        for (const auto& f : state.facilities)
            if (f->name() == facility) taken = f->dispatch(call);
        if (!taken) out.error = "declined";
        return out;
    }

    host::AppState state;
    host::port::Native native;
};

}  // namespace test
