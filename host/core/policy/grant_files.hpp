// Grant files: the JSON text from which the command access policy is built.
//
// Each file is one JSON object; every member is optional, unknown members are errors:
//
//   "facility": "<name>"          the facility whose commands "commands" names; without
//                                 it "commands" names the program's own commands
//   "commands": ["<name>", ...]   bare command names (a-z, 0-9, `_`), no duplicates
//   "grants":   [<grant>, ...]    the grants every command of "commands" receives, in
//                                 order; required, and non-empty, with "commands"
//   "refused":  {"<command>": [<grant>, ...]}   refusal table entries; keys are bare own
//                                 names or "<facility>.<command>"
//   "command_scopes": {"<decimal u64>": <any JSON>}
//   "facility_scopes": {"<facility>": {"allow": [<entry>...], "deny": [<entry>...]}}
//   "own_command_manifest": <bool>     (false when no file sets it)
//
//   <grant> = {"context": "local"} or {"context": "remote", "origin": "hosted"},
//             plus "windows": ["<label pattern>"...], "webviews": [...] (both default to
//             empty) and "scope": <u64> (a key of "command_scopes")
//   <entry> = {"url": "<wildcard pattern>", "application": "<name>"?}
//
// A remote grant for the hosted origin gets the pattern "https://" + the hosted host,
// compiled with UrlPattern::compile_grant (all grants share one compiled pattern).
// Files are applied in the order given; grants of a command named by several files are
// appended in that order. "refused", "command_scopes", "facility_scopes" and
// "own_command_manifest" may each appear in one file only. `AccessPolicy::from_json`
// (declared in core/policy/access_policy.hpp) implements this; every failure is a
// message "<file>: <place>: <problem>".
#pragma once

#include "core/policy/access_policy.hpp"
