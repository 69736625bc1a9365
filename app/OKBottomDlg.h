#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace velmora {

// The quit confirmation. Read only through its result (1 quit, 2 hide) and its check box.
class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    enum Answer { Quit = 1, Hide = 2 };
    explicit TOKBottomDlg(QWidget* parent = nullptr);

    QCheckBox* cbNeverAsk;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

public slots:
    void reject() override; // Esc and the close box answer "hide"
};

} // namespace velmora
