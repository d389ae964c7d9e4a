#pragma once

#include "launcher/core/launcher_controller.h"
#include "launcher/core/launcher_texts.h"
#include "launcher/core/launcher_view.h"
#include "launcher/qt/server_process.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>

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
// server. The core's controller decides what Activate, Stop and closing do and what each state
// shows; the window draws it. The controls' object names are the ones tests find them by.
class MainForm : public QWidget, private LauncherView {
    Q_OBJECT

public:
    MainForm(const LauncherTexts& texts, const ControlTexts& controlTexts, LauncherSetup setup, Desktop& desktop,
             QWidget* parent = nullptr);

    // Fills the boxes from config.ini and shows the address; a non-empty folder argument then
    // replaces the stored folder (it is saved by the next activation only).
    void LoadSettings(const QString& folderArgument);
    // Shows the address for the port box's text in the address line and the QR code.
    void ShowServerAddress();
    // Restores, raises and activates the window; asked for by a later launcher.
    void BringToFront();

    bool IsRunning() const { return controller_.IsRunning(); }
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

    // What the window does by itself.
    void ShowLargeQrCode();
    void TogglePasswordShown();
    void ShowAbout();
    void OpenPublisherPage();
    void AskForContextMenu();
    void WaveMast();

    // LauncherView: what the controller shows.
    ActivationBoxes Boxes() const override;
    void SetBoxText(Box box, const std::string& text) override;
    void MarkRed(Box box, bool red) override;
    void Focus(Box box) override;
    void ShowAddress(const std::string& address) override;
    void SelectAddress() override;
    void ShowStatus(const std::string& text) override;
    void ShowControls(const ControlStates& controls) override;
    void ShowMessage(MessageIcon icon, const std::string& caption, const std::string& text) override;
    std::optional<std::string> PickFolder(const std::string& title) override;
    void OpenAddress(const std::string& address) override;
    void Close() override;

    QLineEdit* BoxOf(Box box) const;
    static void PaintRed(QLineEdit* box, bool red);

    const LauncherTexts texts_;
    const ControlTexts controlTexts_;
    const LauncherSetup setup_;
    Desktop& desktop_;
    ServerProcess server_;
    LauncherController controller_;

    QrCodeView* qrCode_ = nullptr;
    QPointer<QrCodeWindow> largeCode_;  // the code in a window of its own, while it is open
    QPushButton* stopButton_ = nullptr;
    QPushButton* activateButton_ = nullptr;
    QPushButton* folderButton_ = nullptr;  // opens the folder picker
    QPushButton* revealButton_ = nullptr;  // shows or hides the password
    QLineEdit* userBox_ = nullptr;
    QLineEdit* folderBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr;
    QLineEdit* portBox_ = nullptr;
    QLineEdit* addressLine_ = nullptr;
    std::array<QLabel*, 2> mastFrames_{};  // one of the two is shown; they take turns while the server runs
    QToolButton* contextMenuButton_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    QTimer* mastTimer_ = nullptr;
};
