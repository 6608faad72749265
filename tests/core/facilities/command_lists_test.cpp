// The facilities' command tables are the one list of what each facility serves. The grant
// files and the page scripts name commands too; they are checked against the tables here, so
// that no served command is unreachable for want of a grant and no page script calls a
// command that nothing serves. Granted commands without a handler are answered "Command …
// not found"; which ones those are is pinned below, so a change to either side is seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/facilities/notification.hpp"
#include "core/facilities/opener.hpp"
#include "facility_harness.hpp"

namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// facility name -> commands its grant file lists.
std::map<std::string, Names> granted_commands() {
    std::map<std::string, Names> out;
    for (const auto& entry :
         fs::directory_iterator(fs::path(KALMORA_SOURCE_DIR) / "config/grants")) {
        if (entry.path().extension() != ".json" || entry.path().filename() == "policy.json")
            continue;
        const auto file = nlohmann::json::parse(read_file(entry.path()));
        if (!file.contains("facility")) continue;  // the program's own commands
        for (const auto& command : file.at("commands"))
            out[file.at("facility").get<std::string>()].insert(command.get<std::string>());
    }
    return out;
}

// facility name -> commands the host's facilities serve.
std::map<std::string, Names> served_commands(test::Harness& h) {
    std::vector<std::shared_ptr<host::Facility>> all = h.state.facilities;
    all.push_back(host::notification::create());
    all.push_back(host::opener::create());
    std::map<std::string, Names> out;
    for (const auto& facility : all) {
        const auto commands = facility->commands();
        EXPECT_FALSE(commands.empty()) << facility->name();
        out[std::string(facility->name())].insert(commands.begin(), commands.end());
    }
    return out;
}

TEST(CommandLists, EveryServedCommandIsGranted) {
    test::Harness h;
    const auto granted = granted_commands();
    for (const auto& [facility, commands] : served_commands(h)) {
        ASSERT_TRUE(granted.contains(facility)) << "no grant file for " << facility;
        for (const auto& command : commands)
            EXPECT_TRUE(granted.at(facility).contains(command)) << facility << "." << command;
    }
}

TEST(CommandLists, GrantedButUnservedCommandsAreTheKnownOnes) {
    test::Harness h;
    const auto served = served_commands(h);
    std::map<std::string, Names> unserved;
    for (const auto& [facility, commands] : granted_commands()) {
        for (const auto& command : commands)
            if (!served.contains(facility) || !served.at(facility).contains(command))
                unserved[facility].insert(command);
    }
    // Facilities this host does not carry at all answer "plugin <name> not found".
    unserved.erase("tray");
    const std::map<std::string, Names> expected = {
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
          "get_pending", "list_channels", "permission_state", "register_action_types",
          "register_listener", "remove_active", "show"}},
    };
    EXPECT_EQ(unserved, expected);
}

TEST(CommandLists, PageScriptsCallOnlyServedCommands) {
    test::Harness h;
    const auto served = served_commands(h);
    const std::regex literal_call(R"(invoke\('([a-z_]+)\.([a-z_]+)')");
    int calls = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(KALMORA_SOURCE_DIR) / "host/scripts")) {
        if (entry.path().extension() != ".js") continue;
        const std::string text = read_file(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), literal_call), end; it != end;
             ++it) {
            ++calls;
            const std::string facility = (*it)[1], command = (*it)[2];
            EXPECT_TRUE(served.contains(facility) && served.at(facility).contains(command))
                << entry.path().filename() << " calls " << facility << "." << command;
        }
    }
    EXPECT_GT(calls, 0) << "the page scripts' calls were not found";
}

}  // namespace
