#pragma once

// Whether a Linux program keeps the files it writes for itself (the server's log, the
// launcher's config.ini) in its own folder or in the user's folders.

#include <string>

// True when a program in programFolder keeps its files there: it may write there and the
// folder is not /usr or below it. /usr belongs to the package manager: root may write there,
// but files left beside an installed program would outlive its package and be shared by every
// user. programFolder is an absolute path without a trailing "/".
bool KeepsFilesInProgramFolder(const std::string& programFolder, bool writable);

// The running program's folder when it keeps its files there, else "".
std::string ProgramFolderForOwnFiles();
