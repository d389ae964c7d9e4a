/*
 * Sets up Qt, then hands the arguments after the program's name to RunLauncher.
 */
#include "launcher/qt/desktop.h"
#include "launcher/qt/launcher_app.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("velmora");
    SystemDesktop desktop;
    return RunLauncher(desktop, QApplication::arguments().mid(1));
}
