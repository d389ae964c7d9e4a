/*
 * Answers the window's requests with Qt's own dialogs and the desktop's URL handler. The message
 * boxes live on the stack and run an event loop of their own, so each call blocks until the person
 * answers and no box outlives its call.
 */
#include "launcher/qt/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

QMessageBox::Icon BoxIcon(Desktop::Icon icon)
{
    switch (icon) {
    case Desktop::Icon::Information:
        return QMessageBox::Information;
    case Desktop::Icon::Warning:
        return QMessageBox::Warning;
    case Desktop::Icon::Error:
        return QMessageBox::Critical;
    case Desktop::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void SystemDesktop::ShowMessage(QWidget* parent, Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool SystemDesktop::AskOkCancel(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Escape and the title bar's close button count as Cancel, so the result is false for them
    // too.
    return box.exec() == QMessageBox::Ok;
}

QString SystemDesktop::PickFolder(QWidget* parent, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

void SystemDesktop::OpenUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
