#pragma once

// Secure randomness from the operating system.

#include <cstddef>

// --- Randomness -------------------------------------------------------------------

// Fills buffer from the system's cryptographically secure source; throws when it fails.
void FillSecureRandom(void* buffer, std::size_t size);
