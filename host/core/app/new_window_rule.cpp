/*
 * Decides one window request, giving a default decision, which is Refuse without a target, until
 * both gesture and address have passed. The scope counts only when there is a navigation handler.
 */
#include "core/app/new_window_rule.hpp"

#include <utility>

namespace host {

NewWindowDecision NewWindowRule::decide(std::string_view address, bool user_initiated) const {
    if (!user_initiated) return {};
    auto target = url::parse(address);
    if (!target) return {};
    const bool stays = !has_handler_ || (scope_ && in_scope(*scope_, *target));
    return {stays ? NewWindowOutcome::Popup : NewWindowOutcome::HandOff, std::move(*target)};
}

}  // namespace host
