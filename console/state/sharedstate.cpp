#include "state/sharedstate.h"

namespace state {

SharedState& Shared() noexcept
{
    static SharedState shared;
    return shared;
}

} // namespace state
