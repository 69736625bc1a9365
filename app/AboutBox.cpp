/*
 * Builds a fixed-size dialog from hand-placed coordinates, without a layout, and wires its
 * clickable labels to the handlers below. The constructor creates the widgets and then calls
 * setHomepage, which stores the address and puts a readable, possibly shortened form of it into
 * Label1. A click on Label1 opens the stored address, not the text on screen. Both link handlers
 * pass an address to the shell and then close the box, while the e-mail and author labels act in
 * place and leave it open.
 */
#include "app/AboutBox.h"

#include "app/Addresses.h"
#include "app/ClickLabel.h"
#include "app/ProgramPictures.h"
#include "app/WindowLook.h"
#include "desktop/Shell.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QUrl>

namespace velmora {

const QString TAboutBox::AuthorFirstName = QStringLiteral("维尔摩拉");
const QString TAboutBox::AuthorSecondName = QStringLiteral("Velmora");

namespace {
// No layout sizes these labels, so adjustSize fits each to its text here. A later setText would
// need another adjustSize, as setHomepage does.
QLabel* label(QWidget* parent, const char* name, const QString& text, QPoint at) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(at);
    l->adjustSize();
    return l;
}

// A template, so the caller gets its own pointer type back: Label2 is a ClickLabel, and a plain
// QLabel pointer could not be assigned to it.
template <class L> L* link(L* l) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    // A style sheet sets the whole font: the underline must be in it too.
    l->setStyleSheet(
        QStringLiteral("color: blue; text-decoration: underline; padding-bottom: 3px;"));
    l->setCursor(Qt::PointingHandCursor);
    return l;
}
} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于Velmora..."));
    setDialogFont(this);
    setFixedSize(298, 213);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 281, 161);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(12, 10, 64, 64);
    ProgramIcon->setPixmap(velmora::programIcon().pixmap(64, 64));

    ProductName = label(Panel1, "ProductName", QStringLiteral("Velmora"), {88, 16});
    Version = label(Panel1, "Version", QStringLiteral("版本: 1.2"), {88, 38});

    Label2 = link(new ClickLabel(QStringLiteral("座右铭网站"), Panel1));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(88, 60);
    Label2->adjustSize();
    connect(Label2, &ClickLabel::clicked, this, &TAboutBox::Label2Click);

    Label3 = label(Panel1, "Label3", QStringLiteral("特别版"), {155, 60});
    Copyright = label(Panel1, "Copyright", QStringLiteral("版权所有 © 2026"), {12, 84});

    lblAuthor = new ClickLabel(AuthorFirstName, Panel1);
    lblAuthor->setObjectName(QStringLiteral("lblAuthor"));
    // This rectangle stays when lblAuthorMouseDown swaps the name, so both name forms have to fit
    // into 54 by 12 pixels.
    lblAuthor->setGeometry(132, 84, 54, 12);
    connect(lblAuthor, &ClickLabel::pressed, this, &TAboutBox::lblAuthorMouseDown);

    Comments = label(Panel1, "Comments", QStringLiteral("联系作者:"), {12, 106});

    lblEmail = new ClickLabel(QStringLiteral(VELMORA_CONTACT_EMAIL), Panel1);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    lblEmail->move(72, 106);
    lblEmail->adjustSize();
    lblEmail->setToolTip(QStringLiteral("双击复制Email地址"));
    connect(lblEmail, &ClickLabel::doubleClicked, this, &TAboutBox::lblEmailDblClick);

    Label1 = new ClickLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(12, 128);
    Label1->setCursor(Qt::PointingHandCursor);
    // Comes after Label1 is created and moved, because setHomepage reads its font and x position
    // as well as the width of Panel1.
    setHomepage(homepageAddress(QCoreApplication::applicationDirPath()));
    connect(Label1, &ClickLabel::clicked, this, &TAboutBox::Label1Click);

    OKButton = new QPushButton(QStringLiteral("确定"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    // 1 is QDialog::Accepted. The links leave through close() instead, which ends the dialog as
    // rejected.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
}

void TAboutBox::setHomepage(const QString& address) {
    m_homepage = address;
    // A file is shown as its path, in the system's own separators.
    const QUrl url(address);
    const QString shown = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : address;
    // A long path keeps both ends readable inside the panel; the tooltip has all of it.
    const QString caption = QStringLiteral("个人主页: ");
    const QFontMetrics metrics(Label1->font());
    // The pixels left for the address, with a margin of 8 at the right: 281 - 12 - 8 = 261, less
    // the caption. A caption 60 pixels wide leaves 201; an address that fits is shown whole.
    const int room = Panel1->width() - Label1->x() - 8 - metrics.horizontalAdvance(caption);
    Label1->setText(caption + metrics.elidedText(shown, Qt::ElideMiddle, room));
    Label1->setToolTip(shown);
    Label1->adjustSize();
}

void TAboutBox::Label1Click() {
    velmora::shell().openUrl(m_homepage);
    close();
}

void TAboutBox::Label2Click() {
    velmora::shell().openUrl(MottoWebsiteAddress);
    close();
}

void TAboutBox::lblEmailDblClick() {
    // The text is copied as it stands, so anything added to lblEmail would land on the clipboard
    // too; the caption is kept apart in Comments.
    QGuiApplication::clipboard()->setText(lblEmail->text());
}

// ClickLabel reports the first press of a double-click with doubleClick false, which is ignored
// here. The button is not checked, so a double-click with any of them counts.
void TAboutBox::lblAuthorMouseDown(Qt::MouseButton, Qt::KeyboardModifiers shift, bool doubleClick) {
    if (!doubleClick)
        return;
    // Both keys must be down; a further one such as Shift does not matter. A double-click without
    // them puts the usual name back.
    const bool ctrlAlt = shift.testFlag(Qt::ControlModifier) && shift.testFlag(Qt::AltModifier);
    lblAuthor->setText(ctrlAlt ? AuthorSecondName : AuthorFirstName);
}

} // namespace velmora
