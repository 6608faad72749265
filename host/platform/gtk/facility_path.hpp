// The `path` facility: well-known directories and POSIX path operations for pages.
//
// Contract (answers are strings unless noted; errors are texts):
//   resolve_directory {directory, path?} → the folder (core/facilities/directories.hpp),
//     with `path` (relative) joined onto it; an absolute `path` is an error
//   resolve {paths: [..]} → absolute path against the process's working directory
//   normalize {path}, dirname {path}, extname {path}, basename {path, ext?} (ext is cut
//     off the end when the name ends with it), is_absolute {path} → bool,
//   join {paths: [..]}
// Nothing touches the file system. Thread-agnostic.
#pragma once

#include <memory>

#include "core/app/facility.hpp"

namespace host::gtk {

std::shared_ptr<Facility> create_path_facility();

}  // namespace host::gtk
