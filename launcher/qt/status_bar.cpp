/*
 * Lays three labels side by side and reports left clicks on the bar. The labels are children of
 * the bar, which deletes them. Panels are addressed by index from 0 to 2, and at() throws for
 * others.
 */
#include "launcher/qt/status_bar.h"

#include <QLabel>
#include <QMouseEvent>

StatusBar::StatusBar(int firstWidth, int secondWidth, QWidget* parent)
    : QFrame(parent), firstWidth_(firstWidth), secondWidth_(secondWidth)
{
    for (QLabel*& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
    }
}

void StatusBar::SetPanelText(int panel, const QString& text)
{
    panels_.at(panel)->setText(text);
}

QString StatusBar::PanelText(int panel) const
{
    return panels_.at(panel)->text();
}

void StatusBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void StatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

void StatusBar::resizeEvent(QResizeEvent*)
{
    const int third = firstWidth_ + secondWidth_;
    panels_[0]->setGeometry(0, 0, firstWidth_, height());
    panels_[1]->setGeometry(firstWidth_, 0, secondWidth_, height());
    // With widths 20 and 300, a bar of 500 leaves 180 for the third panel; a bar of 250 would
    // leave -70, which becomes 0.
    panels_[2]->setGeometry(third, 0, std::max(0, width() - third), height());
}
