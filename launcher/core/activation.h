#pragma once

// The checks Activate makes of the boxes before it saves the settings and starts the server.

#include "launcher/core/launcher_texts.h"

#include <optional>
#include <string>

// The port text the server is started with: "80" in place of a number below 1, the text as
// typed for 1 to 65535 ("080" stays "080"); nothing when it is no such number (empty, not
// decimal digits with an optional sign, beyond the signed 32-bit range, or above 65535).
std::optional<std::string> UsablePortText(const std::string& text);

// What the boxes hold when Activate is pressed, in UTF-8.
struct ActivationBoxes {
    std::string path;
    std::string user;
    std::string password;
    std::string port;
};

// What stops the start, in the order the checks are made. The box to mark red and give the
// focus follows from it: the folder, the user name, the password or the port.
enum class ActivationProblem { None, EmptyFolder, UserMissing, PasswordMissing, PortInvalid };

struct ActivationCheck {
    ActivationProblem problem = ActivationProblem::None;
    std::string port;  // the usable port text, when there is no problem
};

// A folder is needed; a user name and a password only together; a usable port.
ActivationCheck CheckActivation(const ActivationBoxes& boxes);

// The message that explains the problem; empty for None.
std::string ProblemText(ActivationProblem problem, const LauncherTexts& texts);
