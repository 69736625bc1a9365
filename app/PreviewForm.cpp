#include "app/PreviewForm.h"

#include "desktop/SystemColors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace velmora {

TPreviewForm::TPreviewForm(const QImage& canvas, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(canvas) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("预览壁纸"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
    setWindowState(Qt::WindowFullScreen);
}

void TPreviewForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), velmora::systemColor(15)); // clBtnFace around the picture
    // The canvas is in device pixels: show it one to one, not scaled by the device ratio.
    QImage shown = m_picture;
    shown.setDevicePixelRatio(devicePixelRatioF());
    p.drawImage(QPoint(0, 0), shown);
}

void TPreviewForm::FormClick() {
    close();
}
void TPreviewForm::FormKeyDown() {
    close();
}

void TPreviewForm::mousePressEvent(QMouseEvent*) {
    FormClick();
}
void TPreviewForm::keyPressEvent(QKeyEvent*) {
    FormKeyDown();
}

} // namespace velmora
