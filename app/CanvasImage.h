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

    QSize sizeHint() const override { return m_canvas.size(); }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_canvas;
};

} // namespace velmora
