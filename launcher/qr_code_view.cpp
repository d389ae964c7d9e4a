#include "qr_code_view.h"

#include <QPainter>

#include <qrcodegen.hpp>

#include <cmath>
#include <optional>

namespace {

constexpr int quietZone = 4;  // modules of white on every side

std::optional<qrcodegen::QrCode> Encode(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    try {
        // The lowest level gives the largest modules; a higher one is taken when it fits
        // in the same size.
        return qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::LOW);
    } catch (const qrcodegen::data_too_long&) {
        return std::nullopt;
    }
}

}  // namespace

QImage DrawQrCode(const QString& text, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const std::optional<qrcodegen::QrCode> code = Encode(text);
    if (!code) {
        return image;
    }
    const int modules = code->getSize() + 2 * quietZone;
    const int side = std::min(size.width(), size.height());
    const double step = static_cast<double>(side) / modules;
    const int left = (size.width() - side) / 2;
    const int top = (size.height() - side) / 2;
    // Each module spans from its rounded start to the rounded start of the next one.
    const auto edge = [step](int module) { return static_cast<int>(std::lround(module * step)); };
    QPainter painter(&image);
    for (int y = 0; y < code->getSize(); ++y) {
        for (int x = 0; x < code->getSize(); ++x) {
            if (code->getModule(x, y)) {
                const int x0 = edge(x + quietZone);
                const int y0 = edge(y + quietZone);
                painter.fillRect(left + x0, top + y0, edge(x + quietZone + 1) - x0, edge(y + quietZone + 1) - y0,
                                 Qt::black);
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

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Drawn at the screen's resolution, so that no scaling blurs or shifts the edges.
    const qreal ratio = devicePixelRatioF();
    QImage image = DrawQrCode(text_, QSize(qRound(width() * ratio), qRound(height() * ratio)));
    image.setDevicePixelRatio(ratio);
    painter.drawImage(QPoint(0, 0), image);
}
