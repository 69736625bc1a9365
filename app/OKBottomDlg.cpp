/*
 * Builds a small fixed-size question box in which each button, Esc and the close box end in done()
 * with an Answer value, so the code that runs exec() reads the choice from its return. The check
 * box acts on nothing here; the caller has to look at its state.
 */
#include "app/OKBottomDlg.h"

#include "app/WindowLook.h"

#include <QCheckBox>
#include <QPushButton>

namespace velmora {

TOKBottomDlg::TOKBottomDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(QStringLiteral("真到要关闭程序？"));
    setDialogFont(this);
    setFixedSize(273, 87);

    // Creation order is the tab order: "最小化到托盘" first.
    CancelBtn = new QPushButton(QStringLiteral("最小化到托盘"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(143, 52, 110, 25);
    CancelBtn->setDefault(true);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(Hide); });

    cbNeverAsk = new QCheckBox(QStringLiteral("不要再询问了"), this);
    cbNeverAsk->setObjectName(QStringLiteral("cbNeverAsk"));
    cbNeverAsk->setGeometry(86, 18, 99, 17);

    OKBtn = new QPushButton(QStringLiteral("退出程序"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(15, 52, 110, 25);
    // Enter presses the focused button; with the focus elsewhere, the default one.
    OKBtn->setAutoDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(Quit); });

    CancelBtn->setFocus();
}

void TOKBottomDlg::reject() {
    // QDialog's own reject() would return 0, which is neither Answer. FormCloseQuery takes
    // whatever differs from Hide as consent to close, so 0 would end the program.
    done(Hide);
}

} // namespace velmora
