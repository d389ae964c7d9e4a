#pragma once

#include "activation.h"
#include "launcher_state.h"
#include "launcher_texts.h"
#include "server_process.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class Desktop;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QrCodeView;
class QrCodeWindow;
class StatusBar;

// What the window needs from outside besides its texts.
struct LauncherSetup {
    QString configFile;     // config.ini
    QString serverProgram;  // the velmoraconsole to start
    QString launcherPath;   // this program, for the file manager's folder entries
    QString publisherText;  // the publisher's web address shown in the status bar
    QUrl publisherPage;     // opened by a click on the status bar
    QString version;        // shown in the About box
};

// The launcher's one window: the folder, the port and the optional login to publish with,
// the server's address as text and as a QR code, and the buttons that start and stop the
// server. Idle until Activate starts a server, Running until it is stopped or ends.
class TmainForm : public QWidget {
    Q_OBJECT

public:
    TmainForm(const LauncherTexts& texts, const ControlTexts& controlTexts, LauncherSetup setup, Desktop& desktop,
              QWidget* parent = nullptr);

    // Fills the boxes from config.ini and shows the address; a non-empty folder argument then
    // replaces the stored folder (it is saved by the next activation only).
    void LoadSettings(const QString& folderArgument);
    // Shows the address for the port box's text in the address line and the QR code.
    void ShowServerAddress();
    // Restores, raises and activates the window; asked for by a later launcher.
    void BringToFront();

    bool IsRunning() const { return ControlsIn(state_, startedOnce_).running; }
    QString StatusText() const;
    ServerProcess& Server() { return server_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QLineEdit* CreateLabelledEdit(const QString& name, const QString& label, const QRect& geometry);
    void SetTabOrder();
    void ConnectEvents();

    // Handlers of the controls.
    void BarcodeQR1Click();
    void Button1Click();
    void Button2Click();
    void edtUrlDblClick();
    void Image2Click();
    void StatusBar1DblClick();
    void btnActivateClick();
    void btnStopClick();
    void btnRightClickClick();
    void Timer1Timer();

    // Reports of the server process.
    void ProcessEnded();
    void ProcessStopped();
    void StopFailed();

    // Marks the box at fault, explains and gives it the focus; an empty folder opens the picker.
    void RefuseActivation(ActivationProblem problem);
    QLineEdit* BoxOf(ActivationProblem problem) const;
    // The status line and the controls as the state has them.
    void ShowState(LauncherState state);
    void SetStatus(const QString& text);
    static void MarkRed(QLineEdit* box, bool red);

    const LauncherTexts texts_;
    const ControlTexts controlTexts_;
    const LauncherSetup setup_;
    Desktop& desktop_;
    ServerProcess server_;
    LauncherState state_ = LauncherState::Ready;
    bool startedOnce_ = false;  // the folder box can be typed into after the first start
    bool closing_ = false;      // the window closes once the server has ended
    bool abandonServer_ = false;

    QrCodeView* BarcodeQR1 = nullptr;
    QPointer<QrCodeWindow> largeCode_;  // the code in a window of its own, while it is open
    QPushButton* btnStop = nullptr;
    QPushButton* btnActivate = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPath = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtPort = nullptr;
    QLineEdit* edtUrl = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QToolButton* btnRightClick = nullptr;
    StatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;
};
