#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// text as a QR code filling an image of size pixels (the code is square and centred), white
// only when the text is empty or too long for a code.
QImage DrawQrCode(const QString& text, QSize size);

// Shows a text as a QR code in black on white, with the quiet zone of four modules around it
// that readers need. Module edges fall on device pixels at every scale, so the code stays
// sharp; modules may then differ by one pixel in size, which readers tolerate.
class QrCodeView : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeView(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
