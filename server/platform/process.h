#pragma once

// The process: stop requests from outside and its limits.

#include <cstddef>

// --- Stopping ---------------------------------------------------------------------

// SIGINT and SIGTERM then request a stop, as Esc does.
void InstallStopSignals();
// Asks the main thread to stop serving; safe from any thread.
void RequestStop();
// Blocks the main thread until a stop is requested.
void WaitForStopRequest();

// --- Limits -----------------------------------------------------------------------

// Raises the soft limit of open descriptors to the hard limit and returns it.
std::size_t RaiseDescriptorLimit();
