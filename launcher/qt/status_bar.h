#pragma once

#include <QFrame>

#include <array>

class QLabel;

// A bar of three sunken panels along the bottom edge of the window: a narrow empty one, the
// status line, and the publisher's address, which takes the rest of the bar.
class StatusBar : public QFrame {
    Q_OBJECT

public:
    StatusBar(int firstWidth, int secondWidth, QWidget* parent = nullptr);

    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;

signals:
    // A click or a double click anywhere on the bar.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, 3> panels_{};
    int firstWidth_;
    int secondWidth_;
};
