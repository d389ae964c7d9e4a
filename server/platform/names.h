#pragma once

// Names and paths as the system reads them: the separator of its paths, and what it would
// read in a request path or an upload name as more than the name of a folder or file.

#include <string>
#include <string_view>

// The separator of folders in paths given to the system and shown in log and console lines.
char PathSeparator();

// A decoded request path ("/" between its segments) as a path below the published folder.
std::string SystemPathOf(std::string_view requestPath);

// Whether the system would read a decoded request path as something other than folders and
// files below the published folder (a device, a data stream, another volume, a wildcard, a
// name it trims): such a path names nothing and is never opened.
bool IsForeignPath(std::string_view requestPath);

// Whether the system refuses segment, one folder or file name of an upload (neither empty
// nor "."), as the name of a new entry, or would read it as something else.
bool IsRefusedName(std::string_view segment);
