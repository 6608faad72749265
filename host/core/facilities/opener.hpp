// The opener facility: hands addresses to the system's default handler.
//
// Contract: `open_with_default` asks the desktop to open `uri` with its default program
// (a browser for web addresses, the mail program for mailto: ...) and returns once the
// request has been handed over; it never runs a shell or a command line. Errors (no
// handler, malformed address) come back as a HostError. `create` gives the facility, one
// table of commands, to register with the application builder. Commands (bare names):
//   open_url {url, with?}       -> null, when the access policy's opener scope allows it
//   reveal_item_in_dir {path} or {paths: [path, ...]} -> null once the file manager shows them
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "core/app/host_error.hpp"
#include "core/facilities/command_table.hpp"

namespace host::opener {

[[nodiscard]] std::expected<void, HostError> open_with_default(std::string_view uri);

[[nodiscard]] std::shared_ptr<facilities::TableFacility> create();

}  // namespace host::opener
