/*
 * Builds the launcher's window from controls at fixed positions and ties it to the controller in
 * both directions. Clicks and the server process's signals go to controller_, which works on the
 * window through the LauncherView overrides; these read or change the controls or pass a request
 * on to desktop_. Matters of display alone, such as revealing the password, the waving mast and
 * the large QR code, stay in the window. The constructor has to create the controls before it sets
 * the tab order and connects the events, since both use the pointers that CreateControls fills.
 */
#include "launcher/qt/main_form.h"

#include "launcher/core/config_file.h"
#include "launcher/qt/context_menu.h"
#include "launcher/qt/desktop.h"
#include "launcher/qt/qr_code_view.h"
#include "launcher/qt/status_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

// Has to stay outside the unnamed namespace below: Q_INIT_RESOURCE declares a function in the
// namespace around it and would then fail to link. The static local makes the registration run
// once, however many windows are made.
static void LoadPictures()
{
    // The pictures are built into the launcher's library; a library's resources are
    // registered by hand.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)loaded;
}

namespace {

const QColor markColor(255, 0, 0);

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The pictures are drawn on white, which stands for "transparent".
QPixmap PictureOnWhite(const QString& resource)
{
    // A ":/" path gives a null pixmap until LoadPictures has registered the resources, so the
    // constructor calls that first.
    QPixmap picture(resource);
    picture.setMask(picture.createMaskFromColor(Qt::white));
    return picture;
}

LauncherFiles FilesOf(const LauncherSetup& setup)
{
    return {setup.configFile.toStdString(), setup.serverProgram.toStdString()};
}

}  // namespace

// Members are built in the order in which the header declares them, so setup_ and server_ exist
// when controller_ takes them. The control pointers are still null at that point, so the
// controller must not call the view while it is being constructed.
MainForm::MainForm(const LauncherTexts& texts, const ControlTexts& controlTexts, LauncherSetup setup,
                   Desktop& desktop, QWidget* parent)
    : QWidget(parent),
      texts_(texts),
      controlTexts_(controlTexts),
      setup_(std::move(setup)),
      desktop_(desktop),
      controller_(texts, controlTexts, FilesOf(setup_), *this, server_)
{
    LoadPictures();
    setObjectName("mainForm");
    setWindowTitle(Text(texts_.ProductText));
    setWindowIcon(QIcon(":/images/velmora.png"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(484, 202);
    CreateControls();
    SetTabOrder();
    ConnectEvents();
    // Centres the window in the screen area that panels leave free. With a free area of 1920 by
    // 1080 at 0,0 the centre is 959,539; the window's own centre is 241,100, so its top left
    // corner goes to 718,439.
    move(screen()->availableGeometry().center() - rect().center());
}

QLineEdit* MainForm::CreateLabelledEdit(const QString& name, const QString& label, const QRect& geometry)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    auto* caption = new QLabel(label, this);
    caption->setObjectName(name + "Label");
    // The caption ends where the edit begins: for the user box at top 88 it covers the rows 71 to
    // 87.
    caption->setGeometry(geometry.left(), geometry.top() - 17, geometry.width(), 17);
    caption->setBuddy(edit);
    return edit;
}

void MainForm::CreateControls()
{
    qrCode_ = new QrCodeView(this);
    qrCode_->setObjectName("BarcodeQR1");
    qrCode_->setGeometry(336, 96, 61, 58);
    qrCode_->setCursor(Qt::PointingHandCursor);

    stopButton_ =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogNoButton), Text(controlTexts_.StopCaption), this);
    stopButton_->setObjectName("btnStop");
    stopButton_->setGeometry(48, 128, 211, 30);
    // The window's cancel key: a shortcut only acts while its button is shown.
    stopButton_->setShortcut(QKeySequence(Qt::Key_Escape));
    stopButton_->hide();

    activateButton_ =
        new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), Text(controlTexts_.ActivateCaption), this);
    activateButton_->setObjectName("btnActivate");
    activateButton_->setGeometry(48, 128, 211, 30);

    folderButton_ = new QPushButton("...", this);
    folderButton_->setObjectName("Button1");
    folderButton_->setGeometry(232, 37, 24, 25);

    revealButton_ = new QPushButton("*", this);
    revealButton_->setObjectName("Button2");
    revealButton_->setGeometry(192, 88, 19, 25);

    userBox_ = CreateLabelledEdit("edtUsername", Text(controlTexts_.UserLabel), {48, 88, 72, 25});

    folderBox_ = CreateLabelledEdit("edtPath", Text(controlTexts_.FolderLabel), {51, 37, 181, 25});
    folderBox_->setReadOnly(true);

    passwordBox_ = CreateLabelledEdit("edtPassword", Text(controlTexts_.PasswordLabel), {120, 88, 72, 25});
    passwordBox_->setEchoMode(QLineEdit::Password);
    passwordBox_->setStyleSheet("lineedit-password-character: 42");  // "*"

    // Wide enough for five digits of the usual desktop fonts, right edge in line with "...".
    portBox_ = CreateLabelledEdit("edtPort", Text(controlTexts_.PortLabel), {213, 88, 43, 25});
    // Stops the typing of anything but digits, yet lets through an empty box and numbers such as
    // 99999, so the box's text need not be a usable port.
    portBox_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), portBox_));
    portBox_->setTextMargins(-2, 0, -2, 0);
    portBox_->setText(Text(LauncherSettings().port));

    addressLine_ = CreateLabelledEdit("edtUrl", Text(controlTexts_.UrlLabel), {277, 56, 187, 17});
    addressLine_->setReadOnly(true);
    addressLine_->setFrame(false);
    addressLine_->setAlignment(Qt::AlignCenter);
    QPalette urlPalette = addressLine_->palette();
    urlPalette.setColor(QPalette::Base, urlPalette.color(QPalette::Button));
    addressLine_->setPalette(urlPalette);

    const struct {
        const char* name;
        const char* picture;
    } mastFrames[] = {{"Image1", ":/images/mast1.png"}, {"Image2", ":/images/mast2.png"}};
    // Adding a picture without widening mastFrames_ fails to compile, which keeps the loop's index
    // valid for both arrays.
    static_assert(std::size(mastFrames) == std::tuple_size_v<decltype(mastFrames_)>);
    for (std::size_t index = 0; index < mastFrames_.size(); ++index) {
        QLabel* frame = new QLabel(this);
        frame->setObjectName(mastFrames[index].name);
        frame->setGeometry(272, 128, 26, 24);
        frame->setPixmap(PictureOnWhite(mastFrames[index].picture));
        frame->setCursor(Qt::WhatsThisCursor);
        // Both frames lie on the same spot, so only the first starts out shown; WaveMast depends
        // on this start.
        frame->setHidden(index != 0);
        mastFrames_[index] = frame;
    }

    contextMenuButton_ = new QToolButton(this);
    contextMenuButton_->setObjectName("btnRightClick");
    contextMenuButton_->setGeometry(448, 0, 28, 28);
    contextMenuButton_->setAutoRaise(true);
    contextMenuButton_->setFocusPolicy(Qt::NoFocus);
    contextMenuButton_->setIcon(PictureOnWhite(":/images/mouse.png"));
    contextMenuButton_->setIconSize(QSize(24, 24));
    contextMenuButton_->setToolTip(Text(texts_.MenuHintText));

    statusBar_ = new StatusBar(10, 320, this);
    statusBar_->setObjectName("StatusBar1");
    statusBar_->setGeometry(0, 180, 484, 22);
    statusBar_->setCursor(Qt::PointingHandCursor);
    statusBar_->SetPanelText(2, setup_.publisherText);

    mastTimer_ = new QTimer(this);
    mastTimer_->setObjectName("Timer1");
    // The timer is only set up here; ShowControls starts it once the server runs.
    mastTimer_->setInterval(500);
}

void MainForm::SetTabOrder()
{
    QWidget* const order[] = {folderBox_, folderButton_, userBox_,    passwordBox_, revealButton_,
                              portBox_,   addressLine_,  activateButton_, stopButton_};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // Each call links one pair, so the pairs have to run from front to back to form a single
        // chain. Tab skips whichever of Activate and Stop is hidden.
        setTabOrder(order[i - 1], order[i]);
    }
}

void MainForm::ConnectEvents()
{
    connect(qrCode_, &QrCodeView::clicked, this, &MainForm::ShowLargeQrCode);
    connect(folderButton_, &QPushButton::clicked, this, [this] { controller_.PickFolder(); });
    connect(revealButton_, &QPushButton::clicked, this, &MainForm::TogglePasswordShown);
    connect(activateButton_, &QPushButton::clicked, this, [this] { controller_.Activate(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { controller_.Stop(); });
    connect(contextMenuButton_, &QToolButton::clicked, this, &MainForm::AskForContextMenu);
    connect(statusBar_, &StatusBar::clicked, this, &MainForm::OpenPublisherPage);
    connect(mastTimer_, &QTimer::timeout, this, &MainForm::WaveMast);
    connect(&server_, &ServerProcess::ended, this, [this] { controller_.ServerEnded(); });
    connect(&server_, &ServerProcess::stopped, this, [this] { controller_.ServerStopped(); });
    connect(&server_, &ServerProcess::stopFailed, this, [this] { controller_.ServerStopFailed(); });
    addressLine_->installEventFilter(this);
    for (QLabel* frame : mastFrames_) {
        frame->installEventFilter(this);
    }
}

void MainForm::LoadSettings(const QString& folderArgument)
{
    controller_.Open(folderArgument.toStdString());
}

void MainForm::ShowServerAddress()
{
    controller_.ShowAddressOfPortBox();
}

void MainForm::BringToFront()
{
    // Clears the minimized bit and keeps the others; show() alone would leave a minimized window
    // minimized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

QString MainForm::StatusText() const
{
    return statusBar_->PanelText(1);
}

void MainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; skipping them leaves the focus where the person had it.
    if (!event->spontaneous()) {
        userBox_->setFocus();
    }
}

void MainForm::closeEvent(QCloseEvent* event)
{
    // When the controller refuses, ignoring the event keeps the window open. Close() comes through
    // here as well, so the controller is asked again then and has to agree by that time.
    if (controller_.CloseRequested()) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    // Returning true keeps the double click from the edit, which would otherwise select text.
    if (watched == addressLine_ && doubleClick) {
        controller_.OpenServerAddress();
        return true;
    }
    const bool onMast = watched == mastFrames_[0] || watched == mastFrames_[1];
    // The type is tested before the cast, because only a mouse event may be read as a QMouseEvent.
    // Clicks with other buttons fall through to the normal handling.
    if (onMast && (doubleClick || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ShowAbout();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::ShowLargeQrCode()
{
    if (QrCodeModules(qrCode_->Text()) == 0) {
        return;
    }
    // largeCode_ is a QPointer and turns null when its window is deleted, so a later click builds
    // a new one. A window that still exists is reused and stays where the person moved it.
    if (largeCode_ == nullptr) {
        largeCode_ = new QrCodeWindow(qrCode_->Text(), this);
        largeCode_->move(geometry().center() - largeCode_->rect().center());
    }
    largeCode_->show();
    largeCode_->raise();
    largeCode_->activateWindow();
}

void MainForm::TogglePasswordShown()
{
    passwordBox_->setEchoMode(passwordBox_->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                              : QLineEdit::Password);
}

void MainForm::ShowAbout()
{
    desktop_.ShowMessage(this, MessageIcon::Information, "About",
                         Text(texts_.ProductText) + ' ' + setup_.version + "\n\n" + setup_.publisherPage.toString());
}

void MainForm::OpenPublisherPage()
{
    desktop_.OpenUrl(setup_.publisherPage);
}

void MainForm::AskForContextMenu()
{
    QString error;
    // Cancel is an action of its own here: it removes the entries, and so does dismissing the box
    // with Escape. Removing entries that were never written succeeds without a message.
    const bool done = desktop_.AskOkCancel(this, Text(texts_.ProductText), Text(texts_.MenuQuestionText))
        ? WriteFolderMenuEntries(Text(texts_.MenuVerbText), setup_.launcherPath, &error)
        : RemoveFolderMenuEntries(&error);
    if (!done) {
        desktop_.ShowMessage(this, MessageIcon::Error, Text(texts_.ErrorCaptionText), error);
    }
}

void MainForm::WaveMast()
{
    // Exactly one of the two frames is shown at any time.
    for (QLabel* frame : mastFrames_) {
        // isHidden reads each frame's own flag. isVisible would be false for both frames while the
        // window is hidden, and flipping by it would show both at once.
        frame->setHidden(!frame->isHidden());
    }
}

ActivationBoxes MainForm::Boxes() const
{
    return {folderBox_->text().toStdString(), userBox_->text().toStdString(), passwordBox_->text().toStdString(),
            portBox_->text().toStdString()};
}

void MainForm::SetBoxText(Box box, const std::string& text)
{
    BoxOf(box)->setText(Text(text));
}

void MainForm::MarkRed(Box box, bool red)
{
    PaintRed(BoxOf(box), red);
}

void MainForm::Focus(Box box)
{
    BoxOf(box)->setFocus();
}

void MainForm::ShowAddress(const std::string& address)
{
    const QString url = Text(address);
    addressLine_->setText(url);
    qrCode_->SetText(url);
    // An existing large window follows the address. It is closed when the new text gives no code,
    // so that it does not go on showing the old one.
    if (largeCode_ != nullptr) {
        if (QrCodeModules(url) == 0) {
            largeCode_->close();
        } else {
            largeCode_->SetText(url);
        }
    }
}

void MainForm::SelectAddress()
{
    addressLine_->setFocus();
    addressLine_->selectAll();
}

void MainForm::ShowStatus(const std::string& text)
{
    statusBar_->SetPanelText(1, Text(text));
}

void MainForm::ShowControls(const ControlStates& controls)
{
    activateButton_->setHidden(controls.running);
    stopButton_->setHidden(!controls.running);
    if (!controls.running) {
        mastTimer_->stop();
    } else if (!mastTimer_->isActive()) {
        mastTimer_->start();
    }
    folderButton_->setEnabled(controls.folderPickerEnabled);
    folderBox_->setReadOnly(!controls.folderEditable);
    for (QLineEdit* box : {userBox_, passwordBox_, portBox_}) {
        box->setReadOnly(!controls.loginAndPortEditable);
    }
}

void MainForm::ShowMessage(MessageIcon icon, const std::string& caption, const std::string& text)
{
    desktop_.ShowMessage(this, icon, Text(caption), Text(text));
}

std::optional<std::string> MainForm::PickFolder(const std::string& title)
{
    const QString folder = desktop_.PickFolder(this, Text(title));
    // The picker reports a cancel as an empty path, which the controller gets as nullopt.
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder.toStdString();
}

void MainForm::OpenAddress(const std::string& address)
{
    desktop_.OpenUrl(QUrl(Text(address)));
}

void MainForm::Close()
{
    close();
}

QLineEdit* MainForm::BoxOf(Box box) const
{
    switch (box) {
    case Box::Folder:
        return folderBox_;
    case Box::User:
        return userBox_;
    case Box::Password:
        return passwordBox_;
    // Port leaves the switch for the return at the end, so every path gives a box. Without a
    // default label, compilers can warn when a new Box value is not handled.
    case Box::Port:
        break;
    }
    return portBox_;
}

void MainForm::PaintRed(QLineEdit* box, bool red)
{
    QPalette palette = box->palette();
    // Unmarking takes the application's colour for this kind of widget instead of a remembered
    // one, so marking a box twice cannot make red its normal colour.
    palette.setColor(QPalette::Base, red ? markColor : QApplication::palette(box).color(QPalette::Base));
    box->setPalette(palette);
}
