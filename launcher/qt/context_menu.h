#pragma once

#include <QString>

// The folder context-menu entry that starts the launcher with the clicked folder, written per
// user for the file managers of the desktop (no administrator rights needed).
//
// For the caller (the click of btnRightClick): ask MenuQuestionText (caption ProductText, warning
// icon, OK and Cancel); on OK call
//     WriteFolderMenuEntries(MenuVerbText, QCoreApplication::applicationFilePath(), &error)
// and on any other answer RemoveFolderMenuEntries(&error). When either returns false, show `error`
// in an error message box (caption ErrorCaptionText). Nothing goes to the status line, and the
// launcher keeps no record of whether the entries exist.
//
// On Linux these are three files under $XDG_DATA_HOME (default ~/.local/share): the KDE service
// menu kio/servicemenus/velmora.desktop, the GNOME Files script nautilus/scripts/<verb> and the
// Nemo action nemo/actions/velmora.nemo_action. Their icon is the theme icon "velmora", which
// `cmake --install` provides. A Windows build supplies its own implementation of these two
// functions.

// Writes the entries, titled `verb`, that start the executable `launcherPath` (an absolute path)
// with the clicked folder as its only argument. Each file is replaced whole or not at all; an
// entry left from an earlier verb (the other language) is removed. Every entry is attempted; on
// any failure the result is false and *error names each file that could not be written and why.
bool WriteFolderMenuEntries(const QString& verb, const QString& launcherPath, QString* error);

// Removes every entry that WriteFolderMenuEntries writes, whatever its verb. Entries that are not
// there are no error; false with *error only when one exists and cannot be removed.
bool RemoveFolderMenuEntries(QString* error);
