#pragma once

// What the launcher's core asks of the system it runs on.

#include <string>

// The port the port box and a new config.ini start with.
std::string DefaultPortText();

// Where config.ini is kept: beside the launcher when that folder is writable (on Linux not
// when it is under /usr, where packages install it), else in the user's configuration folder
// ($XDG_CONFIG_HOME/velmora/, default ~/.config/velmora/, on Linux; %APPDATA%\Velmora\ on
// Windows).
std::string ConfigFilePath();
