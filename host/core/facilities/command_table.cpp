/*
 * Settles a call from its handler's outcome: any value resolves it, even JSON null; errors reject.
 */
#include "core/facilities/command_table.hpp"

#include <utility>

namespace host::facilities {

void answer(const bridge::CommandCall& call, Result result) {
    if (result)
        call.answer->resolve(std::move(*result));
    else
        call.answer->reject(std::move(result.error()));
}

}  // namespace host::facilities
