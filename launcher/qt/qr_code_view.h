#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// Modules across the QR code of text, quiet zone included; 0 when the text is empty or too
// long for a code.
int QrCodeModules(const QString& text);

// text as a QR code in black on white, centred in an image of size pixels, each module a square
// of whole pixels, as many as fit, with a quiet zone of two modules (at the least) kept inside
// the image. White only when the text is empty or too long for a code, or the image is too
// small for one pixel a module.
QImage DrawQrCode(const QString& text, QSize size);

// Shows a text as a QR code. Drawn at the screen's resolution, so that module edges fall on
// device pixels at every scale and no scaling smooths them. A click on it is reported.
class QrCodeView : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeView(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    // Device pixels a module takes as the view is drawn now; 0 when there is no code.
    int ModulePixels() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
};

// A window of its own showing a text as a large QR code, for a phone's camera further off;
// Esc or a click closes it.
class QrCodeWindow : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeWindow(const QString& text, QWidget* parent = nullptr);

    void SetText(const QString& text);
    QrCodeView* View() const { return view_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QrCodeView* view_;
};
