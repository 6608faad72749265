// What becomes of a page's request for a new window (window.open, a link with a target, a
// form with a target).
//
// Contract: a NewWindowRule is made from the window's options and decides each request of
// that window from the address the engine reports and whether a user gesture started it;
// which frame asked plays no part. `decide` is pure:
//  - a request no user gesture started is refused: nothing opens and nothing is handed on,
//    whatever its address (page script on a timer must not open the browser again and again);
//  - an address that does not parse is refused;
//  - a user-started request to an address outside the window's navigation scope is handed
//    off: its target goes to the window's navigation handler, which hands what it refuses
//    to the default browser, and no window opens. A window without a scope but with a
//    handler hands every user-started request off: the handler is the only judge there;
//  - a user-started request inside the scope (or in a window without a handler, where
//    every address stays) asks for a popup window of the application's own: the backend
//    opens one whose navigations obey the same handler and scope, under a label no grant of
//    the access policy names (popup_window.hpp: its place and its label).
// The backend always keeps the engine from opening a window itself.
#pragma once

#include <optional>
#include <string_view>

#include "core/app/navigation_scope.hpp"
#include "core/app/window_options.hpp"
#include "url/url.hpp"

namespace host {

enum class NewWindowOutcome { Refuse, HandOff, Popup };

struct NewWindowDecision {
    NewWindowOutcome outcome = NewWindowOutcome::Refuse;
    std::optional<url::Url> target;  // HandOff and Popup: the parsed address
};

class NewWindowRule {
  public:
    explicit NewWindowRule(const WindowOptions& window)
        : scope_(window.navigation_scope), has_handler_(static_cast<bool>(window.on_navigation)) {}

    [[nodiscard]] NewWindowDecision decide(std::string_view address, bool user_initiated) const;

  private:
    std::optional<NavigationScope> scope_;
    bool has_handler_;
};

}  // namespace host
