#pragma once

#include "platform/ProtectedValue.h"

// The first protected value of a process draws the key that enciphers every
// protected value, and with it OpenSSL sets up its random generator, which
// lives as long as the process. Drawn before fuzzing starts, so the leak check
// of each input does not take that one-time state for a leak.
inline void drawProcessKeys() { (void)corvane::platform::ProtectedValue::seal(std::string_view("warm-up")); }
