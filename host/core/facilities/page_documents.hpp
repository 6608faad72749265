// The documents of the host's web views, as owners of page resources.
//
// Contract: every live web view (by label) has one current document, and every document one
// resource owner, made on first use and never reused. When the web view commits a new
// main-frame document or goes away, the resources of its document are released and the
// web view's next owner is a new one. `owner_of` answers nothing for a web view that is not
// live; `web_view_of` answers the web view of an owner whose document is still current.
// Event loop thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/facilities/resource_table.hpp"

namespace host::facilities {

class PageDocuments {
  public:
    void created(std::string_view webview);
    void committed(std::string_view webview);
    void gone(std::string_view webview);

    [[nodiscard]] std::optional<ResourceOwner> owner_of(std::string_view webview);
    [[nodiscard]] std::optional<std::string> web_view_of(ResourceOwner owner) const;

    ResourceTable& resources() { return resources_; }

  private:
    void release(std::string_view webview);

    std::map<std::string, std::optional<ResourceOwner>, std::less<>> live_;
    std::map<ResourceOwner, std::string> views_;
    ResourceOwner next_ = 1;
    ResourceTable resources_;
};

}  // namespace host::facilities
