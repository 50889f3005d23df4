/*
 * Passes a request for an answer key straight to the host layer, holding no state.
 */
#include "ops/context.h"

#include "host/host.h"

namespace ops {

int ConsolePrompt::key() { return host::read_key(); }

}  // namespace ops
