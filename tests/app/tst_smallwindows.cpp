/*
 * Drives the quit dialog, the about box and the wallpaper preview as real widgets and compares
 * their looks, answers and effects with fixed values. A modal window blocks inside exec(), so the
 * input meant for it is queued with a zero timer beforehand and arrives once the window's own
 * event loop turns. Tests that click a link or press the about box's button put a recording shell
 * in place first, so what would have been opened is read from a list. Every test function builds
 * its own window, but the clipboard belongs to the whole system and keeps what a test leaves
 * there.
 */
#include "app/AboutBox.h"
#include "app/Addresses.h"
#include "app/ClickLabel.h"
#include "app/Fonts.h"
#include "app/OKBottomDlg.h"
#include "app/PreviewForm.h"
#include "desktop/Shell.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using namespace velmora;

class TestSmallWindows : public QObject {
    Q_OBJECT
private slots:
    void quitDialogLayout() {
        TOKBottomDlg dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("真到要关闭程序？"));
        QCOMPARE(dlg.size(), QSize(273, 87));
        QCOMPARE(dlg.cbNeverAsk->geometry(), QRect(86, 18, 99, 17));
        QCOMPARE(dlg.cbNeverAsk->text(), QStringLiteral("不要再询问了"));
        QVERIFY(!dlg.cbNeverAsk->isChecked());
        QCOMPARE(dlg.OKBtn->geometry(), QRect(15, 52, 110, 25));
        QCOMPARE(dlg.OKBtn->text(), QStringLiteral("退出程序"));
        QCOMPARE(dlg.CancelBtn->geometry(), QRect(143, 52, 110, 25));
        QCOMPARE(dlg.CancelBtn->text(), QStringLiteral("最小化到托盘"));
        QVERIFY(dlg.CancelBtn->isDefault());
        // "最小化到托盘" is first in the tab order, then the check box, then "退出程序".
        QStringList order;
        // The focus chain is a ring that starts at the dialog itself, so three steps from it give
        // the three children in tab order. The chain also holds widgets that take no focus, so a
        // new child placed among these three would turn up in the list and fail the comparison.
        QWidget* w = &dlg;
        for (int i = 0; i < 3; ++i) {
            w = w->nextInFocusChain();
            order << w->objectName();
        }
        QCOMPARE(order, QStringList({"CancelBtn", "cbNeverAsk", "OKBtn"}));
    }

    // The expected answers are plain numbers, so renumbering the dialog's results fails here even
    // when the dialog and its enumerators still agree. Every way out other than the quit button
    // gives 2: dismissing the dialog in passing must not end the program.
    void quitDialogAnswers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::newRow("quit button") << "ok" << 1;
        QTest::newRow("hide button") << "cancel" << 2;
        QTest::newRow("enter") << "enter" << 2;
        QTest::newRow("escape") << "esc" << 2;
        QTest::newRow("close box") << "close" << 2;
    }
    void quitDialogAnswers() {
        QFETCH(QString, action);
        QFETCH(int, answer);
        TOKBottomDlg dlg;
        // Queued before exec() and run by the dialog's own event loop; acting before exec() would
        // hit a dialog that is not open yet. The dialog is also the timer's context, so the lambda
        // cannot run after the dialog is gone.
        QTimer::singleShot(0, &dlg, [&] {
            if (action == "ok")
                dlg.OKBtn->click();
            else if (action == "cancel")
                dlg.CancelBtn->click();
            else if (action == "enter")
                QTest::keyClick(&dlg, Qt::Key_Return);
            else if (action == "esc")
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.close();
        });
        QCOMPARE(dlg.exec(), answer);
    }

    // Enter presses the button that has the focus; elsewhere it is the default button.
    void quitDialogEnterOnFocus_data() {
        // The first column holds object names, since the test looks the widget up with
        // findChild(), which gives null for a name that does not exist. Renaming a widget in the
        // dialog means changing it here and in the tab order test.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("answer");
        QTest::newRow("退出程序") << "OKBtn" << int(TOKBottomDlg::Quit);
        QTest::newRow("最小化到托盘") << "CancelBtn" << int(TOKBottomDlg::Hide);
        QTest::newRow("check box") << "cbNeverAsk" << int(TOKBottomDlg::Hide);
    }
    void quitDialogEnterOnFocus() {
        QFETCH(QString, focus);
        QFETCH(int, answer);
        TOKBottomDlg dlg;
        QTimer::singleShot(0, &dlg, [&] {
            auto* target = dlg.findChild<QWidget*>(focus);
            target->setFocus(Qt::TabFocusReason);
            // The key goes to the focused widget, not to the dialog. A check box does not take
            // Return, so the key travels up to the dialog, which presses its default button; that
            // is why the check box row expects Hide.
            QTest::keyClick(target, Qt::Key_Return);
        });
        QCOMPARE(dlg.exec(), answer);
    }

    // The link is drawn underlined: a row of link-coloured pixels under the text, measured on
    // the rendered label, whatever the style sheet does to the font.
    void websiteLinkIsDrawnUnderlined() {
        velmora::registerFontSubstitutions(); // the program's faces, whose metrics the line must
                                              // survive
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage shown = box.Label2->grab().toImage();
        // The longest run over all rows of the picture; the run itself starts at 0 in each row, so
        // strokes in different rows do not add up. A label 60 pixels wide needs a run of 48 (60 *
        // 8 / 10).
        int longest = 0;
        for (int y = 0; y < shown.height(); ++y) {
            int run = 0;
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // A pixel counts when it is strongly blue with little red and green: (0, 0, 255)
                // does, while a half-blended edge pixel such as (128, 128, 255) does not and ends
                // the run.
                run = c.blue() > 160 && c.red() < 110 && c.green() < 110 ? run + 1 : 0;
                longest = qMax(longest, run);
            }
        }
        // Chinese glyphs have short strokes; an underline runs across nearly the whole text.
        QVERIFY2(longest >= shown.width() * 8 / 10,
                 qPrintable(
                     QStringLiteral("longest blue run %1 of %2").arg(longest).arg(shown.width())));
    }

    // The homepage is a file of the program that exists in the build tree, where this test
    // runs, as well as once installed.
    void homepageExistsInTheBuildTree() {
#ifdef Q_OS_WIN
        const QString program = QStringLiteral("bin/velmora.exe");
#else
        const QString program = QStringLiteral("bin/velmora");
#endif
        QDir dir(QCoreApplication::applicationDirPath());
        // Climbs from the test's own directory until one holds the program; from build/tests/app
        // two steps reach build. At the root cdUp() returns false and ends the loop, and the check
        // below then reports that nothing was found.
        while (!QFileInfo::exists(dir.filePath(program)) && dir.cdUp()) {
        }
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY2(QFileInfo::exists(dir.filePath(program)), "no build tree above the test");
        const QUrl url(homepageAddress(bin));
        QVERIFY(url.isLocalFile());
        QVERIFY2(QFileInfo(url.toLocalFile()).isFile(), qPrintable(url.toString()));

        TAboutBox box;
        box.setHomepage(url.toString());
        QCOMPARE(box.homepage(), url.toString());
        // Shown as a path in the system's own separators (C:\..., not file:///C:/...).
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        QCOMPARE(box.Label1->toolTip(), path);
        // Only the start of the path is compared, three characters such as "/ho" or "C:\", while
        // the tool tip above must hold the path in full. The last check of this test demands that
        // the label still ends inside the panel, however deep the build tree lies.
        QVERIFY(box.Label1->text().startsWith(QStringLiteral("个人主页: ") + path.left(3)));
#ifdef Q_OS_WIN
        QVERIFY2(QRegularExpression(R"(^[A-Z]:\\[^/]+\\Readme\.txt$)").match(path).hasMatch(),
                 qPrintable(path));
        QVERIFY2(!box.Label1->text().contains(u'/'), qPrintable(box.Label1->text()));
#endif
        QVERIFY(box.Label1->geometry().right() < box.Panel1->width() - 2);
    }

    // The loop over the labels measures in panel coordinates. QRect::right() is left + width - 1,
    // so lblAuthor ends at 132 + 54 - 1 = 185; with a panel 281 wide, a label may end at 278 at
    // the latest.
    void aboutLayout() {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("关于Velmora..."));
        QCOMPARE(box.size(), QSize(298, 213));
        QVERIFY(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(box.Panel1->geometry(), QRect(8, 8, 281, 161));
        QCOMPARE(box.ProgramIcon->geometry(), QRect(12, 10, 64, 64));
        QCOMPARE(box.Version->text(), QStringLiteral("版本: 1.2"));
        QCOMPARE(box.Version->pos(), QPoint(88, 38));
        QCOMPARE(box.Label2->text(), QStringLiteral("座右铭网站"));
        QVERIFY(box.Label2->font().underline());
        QCOMPARE(box.Label2->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(box.Label3->text(), QStringLiteral("特别版"));
        QCOMPARE(box.lblAuthor->geometry(), QRect(132, 84, 54, 12));
        QCOMPARE(box.Comments->text(), QStringLiteral("联系作者:"));
        QCOMPARE(box.lblEmail->toolTip(), QStringLiteral("双击复制Email地址"));
        // The project's own domain, that of the application id; never a local placeholder.
        QVERIFY2(box.lblEmail->text().endsWith(QStringLiteral("@quorvane.com")),
                 qPrintable(box.lblEmail->text()));
        QVERIFY(box.Label1->text().startsWith(QStringLiteral("个人主页: ")));
        // The whole address is readable: no label runs past the panel's edge.
        for (QLabel* l : box.Panel1->findChildren<QLabel*>())
            QVERIFY2(l->geometry().right() < box.Panel1->width() - 2, qPrintable(l->objectName()));
        QCOMPARE(box.OKButton->geometry(), QRect(111, 180, 75, 25));
        QCOMPARE(box.OKButton->text(), QStringLiteral("确定"));
    }

    void linksOpenTheirAddressAndClose_data() {
        QTest::addColumn<bool>("homepage");
        QTest::newRow("motto website") << false;
        QTest::newRow("homepage") << true;
    }
    void linksOpenTheirAddressAndClose() {
        QFETCH(bool, homepage);
        // Declared before the override that points to it, so it is destroyed after that override
        // has ended.
        RecordingShell rec;
        const ScopedOverride shell(velmora::setShellService, &rec);
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        ClickLabel* link = homepage ? box.Label1 : box.Label2;
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
        // The list is compared as a whole, so a click that opens nothing fails as surely as one
        // that opens the address twice or opens something else besides.
        QCOMPARE(rec.calls,
                 QStringList{"url " + (homepage ? box.homepage() : MottoWebsiteAddress)});
        QVERIFY(!box.isVisible());
    }

    void okButtonOpensNothing() {
        RecordingShell rec;
        const ScopedOverride shell(velmora::setShellService, &rec);
        TAboutBox box;
        QTimer::singleShot(0, &box, [&] { box.OKButton->click(); });
        QCOMPARE(box.exec(), 1);
        QVERIFY(rec.calls.isEmpty());
    }

    void emailDoubleClickCopiesAddress() {
        TAboutBox box;
        // Puts a different text there first; otherwise an address left over from an earlier copy
        // would pass without the double-click doing anything.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        QTest::mouseDClick(box.lblEmail, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), box.lblEmail->text());
    }

    // Two different gestures switch the name: a double-click with Ctrl+Alt shows the second form,
    // and one with Ctrl alone brings back the first. The first form is read from the box instead
    // of being written out, so the test holds for whatever name is shown there.
    void authorNameForms() {
        TAboutBox box;
        const QString first = box.lblAuthor->text();
        QVERIFY(first != TAboutBox::AuthorSecondName);
        QTest::mouseClick(box.lblAuthor, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(box.lblAuthor->text(), first); // a single press changes nothing
        QTest::mouseDClick(box.lblAuthor, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(box.lblAuthor->text(), TAboutBox::AuthorSecondName);
        QTest::mouseDClick(box.lblAuthor, Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(box.lblAuthor->text(), first);
    }

    void previewShowsCanvasAtNaturalSizeFromTopLeft() {
        QImage canvas(40, 30, QImage::Format_RGB888);
        canvas.fill(Qt::red);
        // Marks the last column and row. Finding blue at (39, 29) in the grabbed window shows that
        // the picture is neither scaled nor centred; red at (0, 0) alone would not tell a
        // stretched picture from a natural one.
        canvas.setPixelColor(39, 29, Qt::blue);
        TPreviewForm preview(canvas);
        QCOMPARE(preview.windowTitle(), QStringLiteral("预览壁纸"));
        QVERIFY(preview.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(preview.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        const QImage shot = preview.grab().toImage();
        QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(39, 29), QColor(Qt::blue));
        QVERIFY(shot.pixelColor(41, 31) != QColor(Qt::red)); // window colour around it
    }

    // Shift and Ctrl have rows of their own because a modifier pressed alone produces a key event
    // without any text, which a handler looking at the typed text would miss.
    void previewClosesOnAnyKeyOrClick_data() {
        QTest::addColumn<int>("key"); // 0: mouse click
        QTest::newRow("click") << 0;
        QTest::newRow("shift alone") << int(Qt::Key_Shift);
        QTest::newRow("ctrl alone") << int(Qt::Key_Control);
        QTest::newRow("letter") << int(Qt::Key_A);
        QTest::newRow("escape") << int(Qt::Key_Escape);
    }
    void previewClosesOnAnyKeyOrClick() {
        QFETCH(int, key);
        TPreviewForm preview(QImage(10, 10, QImage::Format_RGB888));
        QTimer::singleShot(0, &preview, [&] {
            if (key == 0)
                QTest::mouseClick(&preview, Qt::LeftButton, {}, QPoint(5, 5));
            else
                QTest::keyPress(&preview, Qt::Key(key));
        });
        // A way out if the input does not close the preview: after three seconds exec() returns
        // 99, a result that neither accepting (1) nor rejecting (0) a dialog gives, and the test
        // fails instead of hanging.
        QTimer::singleShot(3000, &preview, [&] { preview.done(99); });
        QVERIFY(preview.exec() != 99);
    }
};

// Runs the private slots in the order of their declaration under a QApplication, which the widgets
// need.
QTEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
