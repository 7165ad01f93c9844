/*
 * Gives forward-only sources their seeking and length operations; each of the three throws a
 * KdbFailure with UnsupportedMethod and its own name, so none ever returns.
 */
#include "core/stream/StreamSource.h"

#include "core/KdbFailures.h"

namespace corvane {

uint32_t StreamSource::moveReadOffset(int32_t) { throw KdbFailure(FailureCode::UnsupportedMethod, "moveReadOffset"); }

uint32_t StreamSource::setReadOffset(uint32_t) { throw KdbFailure(FailureCode::UnsupportedMethod, "setReadOffset"); }

uint32_t StreamSource::lengthOfRemainingReadbleBytes() {
  throw KdbFailure(FailureCode::UnsupportedMethod, "lengthOfRemainingReadbleBytes");
}

}  // namespace corvane
