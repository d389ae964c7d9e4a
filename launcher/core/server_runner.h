#pragma once

// Starts and stops the one server the launcher runs. How its end is noticed differs per system;
// each runner reports the end on the window's thread to the controller: ServerEnded,
// ServerStopped or ServerStopFailed.

#include "launcher/core/server_launch.h"

class ServerRunner {
public:
    virtual ~ServerRunner() = default;

    // False when the program could not be started. A started server may still end at once (a
    // port that is taken); that end is reported as any other.
    virtual bool Start(const ServerLaunch& launch) = 0;
    // Started and not ended yet, a server being stopped included.
    virtual bool IsRunning() const = 0;
    // Asks the server to end and returns at once. Asking again while a stop is under way
    // changes nothing.
    virtual void Stop() = 0;
};
