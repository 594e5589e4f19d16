/*
 * Draws the wizard's pictures with QPainter from a database drum, an arrow and, for the waiting
 * animation, a ring of dots. wiz_image maps a resource number to one drawing and paints a new
 * pixmap on each call, since nothing here is cached.
 */
#include "wizard_images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "tk_exception.h"

namespace {

const QColor source_blue(40, 96, 168);
const QColor target_teal(22, 140, 128);
const QColor arrow_orange(232, 136, 32);

// A database drum: a cylinder with an elliptic top, at `box`.
void draw_drum(QPainter& painter, const QRectF& box, const QColor& colour) {
    // The top ellipse and the rounded bottom are each 22% of the box's height; for example, a drum
    // 92 high has caps 20.24 high, and its body path runs between their middles.
    qreal cap = box.height() * 0.22;
    QLinearGradient side(box.topLeft(), box.topRight());
    side.setColorAt(0, colour.darker(130));
    side.setColorAt(0.45, colour.lighter(135));
    side.setColorAt(1, colour.darker(150));
    QPainterPath body;
    body.moveTo(box.left(), box.top() + cap / 2);
    body.lineTo(box.left(), box.bottom() - cap / 2);
    // A start of 180 and a sweep of 180 degrees, counter-clockwise in Qt, trace the lower half of
    // the bottom ellipse from left to right.
    body.arcTo(QRectF(box.left(), box.bottom() - cap, box.width(), cap), 180, 180);
    body.lineTo(box.right(), box.top() + cap / 2);
    body.closeSubpath();
    painter.setPen(QPen(colour.darker(200), std::max<qreal>(1, box.width() / 40)));
    painter.setBrush(side);
    painter.drawPath(body);
    painter.setBrush(colour.lighter(160));
    painter.drawEllipse(QRectF(box.left(), box.top(), box.width(), cap));
    // Two bands mark the records inside.
    painter.setBrush(Qt::NoBrush);
    for (int band = 1; band <= 2; ++band) {
        // The bands sit at one third and two thirds of the body below the top's middle; for a
        // height of 92 they fall at top+34.04 and top+57.96.
        qreal y = box.top() + cap / 2 + (box.height() - cap) * band / 3.0;
        painter.drawArc(QRectF(box.left(), y - cap / 2, box.width(), cap), 180 * 16, 180 * 16);
    }
}

void draw_arrow(QPainter& painter, const QRectF& box, const QColor& colour) {
    QPainterPath arrow;
    qreal mid = box.center().y();
    // The shaft's half-thickness is 22% of the height and the head is 42% of the width. The seven
    // points run around the outline from the shaft's top left.
    qreal shaft = box.height() * 0.22;
    qreal head = box.width() * 0.42;
    arrow.moveTo(box.left(), mid - shaft);
    arrow.lineTo(box.right() - head, mid - shaft);
    arrow.lineTo(box.right() - head, box.top());
    arrow.lineTo(box.right(), mid);
    arrow.lineTo(box.right() - head, box.bottom());
    arrow.lineTo(box.right() - head, mid + shaft);
    arrow.lineTo(box.left(), mid + shaft);
    arrow.closeSubpath();
    painter.setPen(QPen(colour.darker(160), 1));
    painter.setBrush(colour);
    painter.drawPath(arrow);
}

QPixmap transparent(int width, int height) {
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    return picture;
}

QPixmap frame_icon(int size) {
    QPixmap picture = transparent(size, size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_drum(painter, QRectF(size * 0.04, size * 0.08, size * 0.40, size * 0.62), source_blue);
    draw_drum(painter, QRectF(size * 0.56, size * 0.30, size * 0.40, size * 0.62), target_teal);
    draw_arrow(painter, QRectF(size * 0.28, size * 0.40, size * 0.44, size * 0.26), arrow_orange);
    return picture;
}

QPixmap watermark() {
    // As tall as the wizard's page area, so the exterior pages have no bare strip below it.
    const int width = 164, height = 436;
    QPixmap picture(width, height);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(24, 52, 104));
    sky.setColorAt(1, QColor(64, 132, 196));
    painter.fillRect(picture.rect(), sky);
    // Faint rows of records falling towards the target.
    painter.setPen(QPen(QColor(255, 255, 255, 36), 1));
    for (int row = 0; row < 20; ++row) {
        // Rows are 21 pixels apart, starting at y 18, so the last of the 20 rows falls at 417,
        // inside the 436 height. Line ends step back by 18 in cycles of four: 152, 134, 116, 98.
        int y = 18 + row * 21;
        painter.drawLine(12, y, width - 12 - (row % 4) * 18, y);
    }
    draw_drum(painter, QRectF(22, 86, 64, 92), source_blue.lighter(115));
    draw_arrow(painter, QRectF(62, 180, 50, 36), arrow_orange);
    draw_drum(painter, QRectF(80, 220, 64, 92), target_teal.lighter(115));
    return picture;
}

QPixmap wait_frame(int step) {
    const int size = 32;
    QPixmap picture = transparent(size, size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_drum(painter, QRectF(9, 7, 14, 19), source_blue);
    // Eight dots around the drum; the bright one walks round, one step per picture.
    for (int dot = 0; dot < 8; ++dot) {
        double angle = (dot * 45.0 - 90.0) * M_PI / 180.0;
        QPointF centre(16 + 13.5 * std::cos(angle), 16 + 13.5 * std::sin(angle));
        // Adding 8 keeps the remainder non-negative when dot exceeds step; for example, step 2 and
        // dot 5 give age 5. The dot with age 0 is the bright one.
        int age = (step - dot + 8) % 8;
        QColor colour = arrow_orange;
        // Alpha falls by 40 for each step behind (160, 120, 80) and then holds at the floor of 40.
        colour.setAlpha(age == 0 ? 255 : std::max(40, 200 - age * 40));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(centre, age == 0 ? 2.8 : 2.0, age == 0 ? 2.8 : 2.0);
    }
    return picture;
}

}  // namespace

QPixmap wiz_image(int resource) {
    if (resource == wiz_icon_frame) return frame_icon(64);
    if (resource == wiz_bitmap_header) return frame_icon(56);
    if (resource == wiz_bitmap_watermark) return watermark();
    if (resource >= wiz_icon_wait_first && resource <= wiz_icon_wait_last)
        return wait_frame(resource - wiz_icon_wait_first);
    throw tk_mail_assertion("wiz_img", __LINE__);
}
