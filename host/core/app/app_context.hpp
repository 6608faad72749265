// The compiled-in data an application is built from, besides its access policy.
//
// Contract: `default_icon_rgba` is 32x32 pixels, 8-bit RGBA, rows top to bottom (4096
// bytes) and must outlive the application (compiled-in data, used in place).
// `bridge_scripts` run first in every top-level document; `page_api_scripts` are the
// host's own page-side modules of the host page API, added after the facilities' page
// scripts when the manifest switches that API on (each facility's `api_scripts` follow).
// Both default to the host's compiled-in scripts (core/app/host_scripts.hpp).
#pragma once

#include <span>
#include <vector>

#include "core/app/host_scripts.hpp"
#include "core/app/local_content.hpp"
#include "core/app/manifest.hpp"
#include "core/app/page_script.hpp"

namespace host {

inline constexpr int kDefaultIconSize = 32;

struct AppContext {
    AppManifest manifest;
    PackageInfo package;
    std::span<const unsigned char> default_icon_rgba;
    LocalContent local_content;
    std::vector<PageScript> bridge_scripts = scripts::bridge_scripts();
    std::vector<PageScript> page_api_scripts = scripts::page_api_scripts();
};

}  // namespace host
