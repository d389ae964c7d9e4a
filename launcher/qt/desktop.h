#pragma once

#include "launcher/core/launcher_view.h"

#include <QString>

class QUrl;
class QWidget;

// What the window asks of the desktop and of the person in front of it: message boxes, the
// folder picker and the browser. The window only talks to this, so that tests can answer
// in place of a person.
class Desktop {
public:
    using Icon = MessageIcon;

    virtual ~Desktop() = default;

    // A message with one OK button; returns once it is closed.
    virtual void ShowMessage(QWidget* parent, Icon icon, const QString& caption, const QString& text) = 0;
    // A question with a warning icon and the buttons OK and Cancel; true only for OK.
    virtual bool AskOkCancel(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The system's folder picker; the chosen folder's full path, empty when cancelled.
    virtual QString PickFolder(QWidget* parent, const QString& title) = 0;
    // Opens an address in the default browser; failures are not reported.
    virtual void OpenUrl(const QUrl& url) = 0;
};

// The real desktop: Qt's message boxes, folder picker and the desktop's URL handler.
class SystemDesktop : public Desktop {
public:
    void ShowMessage(QWidget* parent, Icon icon, const QString& caption, const QString& text) override;
    bool AskOkCancel(QWidget* parent, const QString& caption, const QString& text) override;
    QString PickFolder(QWidget* parent, const QString& title) override;
    void OpenUrl(const QUrl& url) override;
};
