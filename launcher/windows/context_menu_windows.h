#pragma once

// The folder context-menu entry that starts the launcher with the clicked folder, for this user
// alone: keys under HKEY_CURRENT_USER\Software\Classes written with the registry API, so no
// script and no administrator rights. Called as on Linux: OK in the question box writes the
// entries, any other answer removes them, and a false result shows *error in an error box.

#include <string>

// Writes "Directory\shell\velmora" (a right click on a folder, "%1") and
// "Directory\Background\shell\velmora" (a right click inside an open folder, "%V"): each with
// MUIVerb = verb, Icon = the quoted launcherPath and the subkey "command" whose default value
// is the quoted launcherPath, a blank and the quoted folder. Both are attempted; on any failure
// the result is false and *error names each key that could not be written and why.
bool WriteFolderMenuEntries(const std::string& verb, const std::string& launcherPath, std::string* error);

// Removes both keys with everything below them. Keys that are not there are no error; false
// with *error only when one exists and cannot be removed.
bool RemoveFolderMenuEntries(std::string* error);
