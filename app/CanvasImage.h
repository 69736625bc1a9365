#pragma once

#include <QImage>
#include <QWidget>

namespace velmora {

// The picture control of the canvas: holds the canvas image and shows it unscaled at its
// own size, top-left aligned, so the scroll box around it scrolls over the whole desktop.
class CanvasImage : public QWidget {
    Q_OBJECT
public:
    explicit CanvasImage(QWidget* parent = nullptr);

    QImage& canvas() { return m_canvas; }
    const QImage& canvas() const { return m_canvas; }
    // Call after the canvas was repainted or resized: fits the control to the image.
    void canvasChanged();
    // The canvas's size in this control's logical pixels: each canvas pixel is one device
    // pixel of the screen, so at a ratio of 2 the control is half the canvas's size.
    QSize logicalSize() const;
    // A point of the canvas in the control's coordinates.
    QPoint toLogical(QPoint canvasPoint) const;

    QSize sizeHint() const override { return logicalSize(); }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QImage m_canvas;
};

} // namespace velmora
