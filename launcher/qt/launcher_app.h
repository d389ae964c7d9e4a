#pragma once

#include <QStringList>

class Desktop;

// The launcher from start to end: the texts, the single-instance check, the window with the
// stored settings and the folder argument (the first of arguments, which leaves out the
// program's own name), and the event loop until the window is closed. Needs a QApplication.
int RunLauncher(Desktop& desktop, const QStringList& arguments);
