#include "qr_code_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <qrcodegen.hpp>

#include <optional>

namespace {

// Modules of white on every side: two are enough for phone cameras and leave the small box
// of the main window room for larger modules.
constexpr int kQuietZone = 2;
// The large code's modules in logical pixels: 10 device pixels or more at every scale factor
// from 1 up, where a phone further off needs 6.
constexpr int kLargeModule = 10;

std::optional<qrcodegen::QrCode> Encode(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    try {
        // The lowest level gives the fewest modules, so the largest ones in a given box.
        return qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::LOW);
    } catch (const qrcodegen::data_too_long&) {
        return std::nullopt;
    }
}

// Whole pixels a module takes when a code of modules fills side pixels.
int ModulePixelsIn(int side, int modules)
{
    return modules == 0 ? 0 : side / modules;
}

}  // namespace

int QrCodeModules(const QString& text)
{
    const std::optional<qrcodegen::QrCode> code = Encode(text);
    return code ? code->getSize() + 2 * kQuietZone : 0;
}

QImage DrawQrCode(const QString& text, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const std::optional<qrcodegen::QrCode> code = Encode(text);
    if (!code) {
        return image;
    }
    const int modules = code->getSize() + 2 * kQuietZone;
    const int step = ModulePixelsIn(std::min(size.width(), size.height()), modules);
    if (step == 0) {
        return image;
    }
    // Whatever the whole modules leave over goes to the margins, evenly.
    const int left = (size.width() - step * modules) / 2 + step * kQuietZone;
    const int top = (size.height() - step * modules) / 2 + step * kQuietZone;
    QPainter painter(&image);
    for (int y = 0; y < code->getSize(); ++y) {
        for (int x = 0; x < code->getSize(); ++x) {
            if (code->getModule(x, y)) {
                painter.fillRect(left + x * step, top + y * step, step, step, Qt::black);
            }
        }
    }
    return image;
}

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {}

void QrCodeView::SetText(const QString& text)
{
    if (text != text_) {
        text_ = text;
        update();
    }
}

int QrCodeView::ModulePixels() const
{
    const qreal ratio = devicePixelRatioF();
    const int side = std::min(qRound(width() * ratio), qRound(height() * ratio));
    return ModulePixelsIn(side, QrCodeModules(text_));
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    QImage image = DrawQrCode(text_, QSize(qRound(width() * ratio), qRound(height() * ratio)));
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPoint(0, 0), image);
}

void QrCodeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

QrCodeWindow::QrCodeWindow(const QString& text, QWidget* parent)
    : QWidget(parent, Qt::Dialog), view_(new QrCodeView(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setCursor(Qt::PointingHandCursor);
    connect(view_, &QrCodeView::clicked, this, &QWidget::close);
    SetText(text);
}

void QrCodeWindow::SetText(const QString& text)
{
    setWindowTitle(text);
    view_->SetText(text);
    const int side = QrCodeModules(text) * kLargeModule;
    setFixedSize(side, side);
}

void QrCodeWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
