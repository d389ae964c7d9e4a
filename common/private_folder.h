#pragma once

#include <string>

// The private per-user folder for what must not be shared with other local users; on Linux
// "$XDG_RUNTIME_DIR/velmora" when that variable names a usable folder, else
// "${TMPDIR:-/tmp}/velmora-<uid>". Created with mode 0700 when missing. Returns the path with
// a trailing "/", or an empty string with *error set when the folder is a link, belongs to
// another user or is open to others: someone else could then read or plant files there.
std::string PreparePrivateFolder(std::string* error);
