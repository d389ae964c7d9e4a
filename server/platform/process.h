#pragma once

// The process: stop requests from outside and its limits.

#include <cstddef>
#include <string>
#include <vector>

// --- Command line -----------------------------------------------------------------

// The arguments after the program's name, as UTF-8 and as the system hands them over: on
// Linux argv as it is (the shell or the launcher has split it); where the system keeps one
// command line, it is split by that system's rule.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The port served when the command line names none.
int DefaultServerPort();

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
