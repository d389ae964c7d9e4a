#include "main_form.h"

#include "activation.h"
#include "config_file.h"
#include "context_menu.h"
#include "desktop.h"
#include "qr_code_view.h"
#include "server_address.h"
#include "status_bar.h"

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
    QPixmap picture(resource);
    picture.setMask(picture.createMaskFromColor(Qt::white));
    return picture;
}

}  // namespace

TmainForm::TmainForm(const LauncherTexts& texts, const ControlTexts& controlTexts, LauncherSetup setup,
                     Desktop& desktop, QWidget* parent)
    : QWidget(parent), texts_(texts), controlTexts_(controlTexts), setup_(std::move(setup)), desktop_(desktop)
{
    LoadPictures();
    setObjectName("mainForm");
    setWindowTitle(Text(texts_.ProductText));
    setWindowIcon(QIcon(":/images/velmora.png"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(484, 202);
    CreateControls();
    ShowState(LauncherState::Ready);
    SetTabOrder();
    ConnectEvents();
    move(screen()->availableGeometry().center() - rect().center());
}

QLineEdit* TmainForm::CreateLabelledEdit(const QString& name, const QString& label, const QRect& geometry)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    auto* caption = new QLabel(label, this);
    caption->setObjectName(name + "Label");
    caption->setGeometry(geometry.left(), geometry.top() - 17, geometry.width(), 17);
    caption->setBuddy(edit);
    return edit;
}

void TmainForm::CreateControls()
{
    BarcodeQR1 = new QrCodeView(this);
    BarcodeQR1->setObjectName("BarcodeQR1");
    BarcodeQR1->setGeometry(336, 96, 61, 58);
    BarcodeQR1->setCursor(Qt::PointingHandCursor);

    btnStop = new QPushButton(style()->standardIcon(QStyle::SP_DialogNoButton), Text(controlTexts_.StopCaption), this);
    btnStop->setObjectName("btnStop");
    btnStop->setGeometry(48, 128, 211, 30);
    // The window's cancel key: a shortcut only acts while its button is shown.
    btnStop->setShortcut(QKeySequence(Qt::Key_Escape));

    btnActivate =
        new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), Text(controlTexts_.ActivateCaption), this);
    btnActivate->setObjectName("btnActivate");
    btnActivate->setGeometry(48, 128, 211, 30);

    Button1 = new QPushButton("...", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(232, 37, 24, 25);

    Button2 = new QPushButton("*", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(192, 88, 19, 25);

    edtUsername = CreateLabelledEdit("edtUsername", Text(controlTexts_.UserLabel), {48, 88, 72, 25});

    edtPath = CreateLabelledEdit("edtPath", Text(controlTexts_.FolderLabel), {51, 37, 181, 25});
    edtPath->setReadOnly(true);

    edtPassword = CreateLabelledEdit("edtPassword", Text(controlTexts_.PasswordLabel), {120, 88, 72, 25});
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet("lineedit-password-character: 42");  // "*"

    // Wide enough for five digits of the usual desktop fonts, right edge in line with "...".
    edtPort = CreateLabelledEdit("edtPort", Text(controlTexts_.PortLabel), {213, 88, 43, 25});
    edtPort->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtPort));
    edtPort->setTextMargins(-2, 0, -2, 0);
    edtPort->setText(Text(LauncherSettings().port));

    edtUrl = CreateLabelledEdit("edtUrl", Text(controlTexts_.UrlLabel), {277, 56, 187, 17});
    edtUrl->setReadOnly(true);
    edtUrl->setFrame(false);
    edtUrl->setAlignment(Qt::AlignCenter);
    QPalette urlPalette = edtUrl->palette();
    urlPalette.setColor(QPalette::Base, urlPalette.color(QPalette::Button));
    edtUrl->setPalette(urlPalette);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(272, 128, 26, 24);
    Image1->setPixmap(PictureOnWhite(":/images/mast1.png"));
    Image1->setCursor(Qt::WhatsThisCursor);

    Image2 = new QLabel(this);
    Image2->setObjectName("Image2");
    Image2->setGeometry(272, 128, 26, 24);
    Image2->setPixmap(PictureOnWhite(":/images/mast2.png"));
    Image2->setCursor(Qt::WhatsThisCursor);
    Image2->hide();

    btnRightClick = new QToolButton(this);
    btnRightClick->setObjectName("btnRightClick");
    btnRightClick->setGeometry(448, 0, 28, 28);
    btnRightClick->setAutoRaise(true);
    btnRightClick->setFocusPolicy(Qt::NoFocus);
    btnRightClick->setIcon(PictureOnWhite(":/images/mouse.png"));
    btnRightClick->setIconSize(QSize(24, 24));
    btnRightClick->setToolTip(Text(texts_.MenuHintText));

    StatusBar1 = new StatusBar(10, 320, this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setGeometry(0, 180, 484, 22);
    StatusBar1->setCursor(Qt::PointingHandCursor);
    StatusBar1->SetPanelText(2, setup_.publisherText);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(500);
}

void TmainForm::SetTabOrder()
{
    QWidget* const order[] = {edtPath, Button1, edtUsername, edtPassword, Button2,
                              edtPort, edtUrl,  btnActivate, btnStop};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void TmainForm::ConnectEvents()
{
    connect(BarcodeQR1, &QrCodeView::clicked, this, &TmainForm::BarcodeQR1Click);
    connect(Button1, &QPushButton::clicked, this, &TmainForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TmainForm::Button2Click);
    connect(btnActivate, &QPushButton::clicked, this, &TmainForm::btnActivateClick);
    connect(btnStop, &QPushButton::clicked, this, &TmainForm::btnStopClick);
    connect(btnRightClick, &QToolButton::clicked, this, &TmainForm::btnRightClickClick);
    connect(StatusBar1, &StatusBar::clicked, this, &TmainForm::StatusBar1DblClick);
    connect(Timer1, &QTimer::timeout, this, &TmainForm::Timer1Timer);
    connect(&server_, &ServerProcess::ended, this, &TmainForm::ProcessEnded);
    connect(&server_, &ServerProcess::stopped, this, &TmainForm::ProcessStopped);
    connect(&server_, &ServerProcess::stopFailed, this, &TmainForm::StopFailed);
    for (QObject* control : {static_cast<QObject*>(edtUrl), static_cast<QObject*>(Image1),
                             static_cast<QObject*>(Image2)}) {
        control->installEventFilter(this);
    }
}

void TmainForm::LoadSettings(const QString& folderArgument)
{
    const LauncherSettings settings = ReadLauncherSettings(setup_.configFile.toStdString());
    edtPath->setText(Text(settings.path));
    edtPort->setText(Text(settings.port));
    ShowServerAddress();
    if (!folderArgument.isEmpty()) {
        edtPath->setText(folderArgument);
    }
}

void TmainForm::ShowServerAddress()
{
    const QString url = Text(LocalServerUrl(edtPort->text().toStdString()));
    edtUrl->setText(url);
    BarcodeQR1->SetText(url);
    if (largeCode_ != nullptr) {
        if (QrCodeModules(url) == 0) {
            largeCode_->close();
        } else {
            largeCode_->SetText(url);
        }
    }
}

void TmainForm::BringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

QString TmainForm::StatusText() const
{
    return StatusBar1->PanelText(1);
}

void TmainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        edtUsername->setFocus();
    }
}

void TmainForm::closeEvent(QCloseEvent* event)
{
    // The server never outlives the window: the window waits, still responsive, for its end.
    if (server_.IsRunning() && !abandonServer_) {
        event->ignore();
        closing_ = true;
        server_.Stop();
        return;
    }
    event->accept();
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (watched == edtUrl && doubleClick) {
        edtUrlDblClick();
        return true;
    }
    if ((watched == Image1 || watched == Image2)
        && (doubleClick || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image2Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TmainForm::BarcodeQR1Click()
{
    if (QrCodeModules(BarcodeQR1->Text()) == 0) {
        return;
    }
    if (largeCode_ == nullptr) {
        largeCode_ = new QrCodeWindow(BarcodeQR1->Text(), this);
        largeCode_->move(geometry().center() - largeCode_->rect().center());
    }
    largeCode_->show();
    largeCode_->raise();
    largeCode_->activateWindow();
}

void TmainForm::Button1Click()
{
    const QString folder = desktop_.PickFolder(this, Text(texts_.SelectDirectoryText));
    if (!folder.isEmpty()) {
        edtPath->setText(folder);
    }
}

void TmainForm::Button2Click()
{
    edtPassword->setEchoMode(edtPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
}

void TmainForm::edtUrlDblClick()
{
    if (IsRunning()) {
        desktop_.OpenUrl(QUrl(edtUrl->text()));
    }
}

void TmainForm::Image2Click()
{
    desktop_.ShowMessage(this, Desktop::Icon::Information, "About",
                         Text(texts_.ProductText) + ' ' + setup_.version + "\n\n" + setup_.publisherPage.toString());
}

void TmainForm::StatusBar1DblClick()
{
    desktop_.OpenUrl(setup_.publisherPage);
}

void TmainForm::btnActivateClick()
{
    for (QLineEdit* box : {edtUsername, edtPassword, edtPort}) {
        MarkRed(box, false);
    }
    const std::string path = edtPath->text().toStdString();
    const std::string user = edtUsername->text().toStdString();
    const std::string password = edtPassword->text().toStdString();
    const ActivationCheck check = CheckActivation({path, user, password, edtPort->text().toStdString()});
    if (check.problem != ActivationProblem::None) {
        RefuseActivation(check.problem);
        return;
    }
    edtPort->setText(Text(check.port));
    ShowServerAddress();

    std::string error;
    if (!WriteLauncherSettings(setup_.configFile.toStdString(), {path, check.port}, &error)) {
        desktop_.ShowMessage(this, Desktop::Icon::Error, Text(texts_.ErrorCaptionText),
                             Text(texts_.SettingsNotSavedText + "\n\n" + error));
        return;
    }
    if (!server_.Start(MakeServerLaunch(setup_.serverProgram.toStdString(), path, check.port, user, password))) {
        ShowState(LauncherState::StartFailed);
        return;
    }
    startedOnce_ = true;
    ShowState(LauncherState::Running);
    edtUrl->setFocus();
    edtUrl->selectAll();
}

QLineEdit* TmainForm::BoxOf(ActivationProblem problem) const
{
    switch (problem) {
    case ActivationProblem::EmptyFolder:
        return edtPath;
    case ActivationProblem::UserMissing:
        return edtUsername;
    case ActivationProblem::PasswordMissing:
        return edtPassword;
    case ActivationProblem::PortInvalid:
    case ActivationProblem::None:
        break;
    }
    return edtPort;
}

void TmainForm::RefuseActivation(ActivationProblem problem)
{
    QLineEdit* const box = BoxOf(problem);
    MarkRed(box, true);
    desktop_.ShowMessage(this, Desktop::Icon::Warning, Text(texts_.ErrorCaptionText),
                         Text(ProblemText(problem, texts_)));
    if (problem == ActivationProblem::EmptyFolder) {
        Button1Click();
        MarkRed(box, false);
        return;  // a folder picked here is started by the next Activate
    }
    box->setFocus();
}

void TmainForm::btnStopClick()
{
    server_.Stop();
}

void TmainForm::btnRightClickClick()
{
    QString error;
    const bool done = desktop_.AskOkCancel(this, Text(texts_.ProductText), Text(texts_.MenuQuestionText))
        ? WriteFolderMenuEntries(Text(texts_.MenuVerbText), setup_.launcherPath, &error)
        : RemoveFolderMenuEntries(&error);
    if (!done) {
        desktop_.ShowMessage(this, Desktop::Icon::Error, Text(texts_.ErrorCaptionText), error);
    }
}

void TmainForm::Timer1Timer()
{
    // Exactly one of the two frames is shown at any time.
    Image1->setHidden(!Image1->isHidden());
    Image2->setHidden(!Image2->isHidden());
}

void TmainForm::ProcessEnded()
{
    // The server ends by itself mostly when it cannot listen on the port.
    ShowState(LauncherState::PortOccupied);
    edtPort->setFocus();
}

void TmainForm::ProcessStopped()
{
    ShowState(LauncherState::Stopped);
    if (closing_) {
        close();
    }
}

void TmainForm::StopFailed()
{
    ShowState(LauncherState::StopFailed);
    if (closing_) {
        abandonServer_ = true;
        close();
    }
}

void TmainForm::ShowState(LauncherState state)
{
    state_ = state;
    const ControlStates controls = ControlsIn(state, startedOnce_);
    SetStatus(Text(StatusTextOf(state, texts_, controlTexts_)));
    btnActivate->setHidden(controls.running);
    btnStop->setHidden(!controls.running);
    if (!controls.running) {
        Timer1->stop();
    } else if (!Timer1->isActive()) {
        Timer1->start();
    }
    Button1->setEnabled(controls.folderPickerEnabled);
    edtPath->setReadOnly(!controls.folderEditable);
    for (QLineEdit* box : {edtUsername, edtPassword, edtPort}) {
        box->setReadOnly(!controls.loginAndPortEditable);
    }
    MarkRed(edtPort, controls.portMarked);
}

void TmainForm::SetStatus(const QString& text)
{
    StatusBar1->SetPanelText(1, text);
}

void TmainForm::MarkRed(QLineEdit* box, bool red)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, red ? markColor : QApplication::palette(box).color(QPalette::Base));
    box->setPalette(palette);
}
