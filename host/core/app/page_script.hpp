// A script the host adds to the documents of its web views.
//
// Contract: `text` runs at the creation of each document, before the document's own
// scripts. `world` empty means the page's own (main) script world; otherwise the script
// runs in the isolated script world of that name, invisible to the page's own scripts.
// `main_frame_only` limits it to top-level documents.
#pragma once

#include <string>

namespace host {

struct PageScript {
    std::string text;
    bool main_frame_only = true;
    std::string world;
};

}  // namespace host
