// Built only by the layering test, which expects it to fail: the platform
// library sees its own headers, never those of the database core above it.
#include "platform/Base64.h"
#include "core/ByteBuffer.h"
