/*
 * Encodes a text as a QR code, paints it into an image, and shows that image in a clickable view
 * or in a window sized to fit. The view stores the text alone and encodes it again for each paint
 * or measurement. Painting and ModulePixels compute the size in device pixels in the same way, so
 * the module size reported is the one drawn.
 */
#include "launcher/qt/qr_code_view.h"

#include "launcher/core/qr_matrix.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

int QrCodeModules(const QString& text)
{
    return EncodeQrCode(text.toStdString()).size;
}

QImage DrawQrCode(const QString& text, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QrMatrix code = EncodeQrCode(text.toStdString());
    const QrPlacement place = PlaceQrCode(code.size, size.width(), size.height());
    if (place.modulePixels == 0) {
        return image;
    }
    QPainter painter(&image);
    for (int y = 0; y < code.size; ++y) {
        for (int x = 0; x < code.size; ++x) {
            if (code.IsDark(x, y)) {
                painter.fillRect(place.left + x * place.modulePixels, place.top + y * place.modulePixels,
                                 place.modulePixels, place.modulePixels, Qt::black);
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
    // A view 100 wide at a ratio of 1.5 is measured as 150 device pixels.
    return PlaceQrCode(QrCodeModules(text_), qRound(width() * ratio), qRound(height() * ratio)).modulePixels;
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    QImage image = DrawQrCode(text_, QSize(qRound(width() * ratio), qRound(height() * ratio)));
    // Without the ratio, the 150 pixels made for a view 100 wide would be painted as 150 logical
    // units and run over its edge.
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPoint(0, 0), image);
}

void QrCodeView::mouseReleaseEvent(QMouseEvent* event)
{
    // The position is checked because the release also arrives here when the pointer was dragged
    // off the view; letting go outside is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

QrCodeWindow::QrCodeWindow(const QString& text, QWidget* parent)
    : QWidget(parent, Qt::Dialog), view_(new QrCodeView(this))
{
    // Closing deletes the window, so it must be created with new, and a plain pointer to it is
    // invalid afterwards.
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
    const int side = QrCodeModules(text) * kLargeQrModulePixels;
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
