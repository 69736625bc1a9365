#pragma once

#include <QDialog>
#include <QImage>

namespace velmora {

// The full-screen preview of the canvas: natural size from the top-left, any click or key
// closes it.
class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewForm(const QImage& canvas, QWidget* parent = nullptr);
    const QImage& picture() const { return m_picture; }

    void FormClick();
    void FormKeyDown();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QImage m_picture;
};

} // namespace velmora
