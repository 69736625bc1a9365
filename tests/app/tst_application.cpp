/*
 * Tests how the running application reports errors, using a real VelmoraApplication made in main.
 * Some tests put a RecordingMessages in place of the message sink and read what arrived there;
 * others open real modal boxes, which BoxReader inspects and closes from inside their event loop.
 * The first test looks at the sink the application itself installed, so it has to run before the
 * tests that replace it.
 */
#include "app/MessageBoxes.h"
#include "app/VelmoraApplication.h"
#include "base/Messages.h"
#include "base/PlatformError.h"
#include "support/TempHome.h"

#include <QFont>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace velmora;

namespace {

// A control whose click handler fails the way the platform layer does.
class FailingButton : public QPushButton {
protected:
    // The base class goes first, so the button is released and has sent its click before the
    // exception leaves the handler. The second click in the test therefore starts from a normal
    // button.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QPushButton::mouseReleaseEvent(event);
        throw PlatformError(QStringLiteral("Bitmap image is not valid"));
    }
};

// Reads the next modal message box and closes it with OK.
struct BoxReader {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool seen = false;

    // Call this before opening the box. The box blocks its caller, so the zero timer fires in the
    // box's own event loop. The reader must outlive that loop, because the timer captures this.
    void arm() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Without a message box nothing is recorded and seen stays false, which the test then
            // reports.
            if (!box)
                return;
            seen = true;
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            // Ends the box's event loop; without it the call that opened the box would not return.
            box->accept();
        });
    }
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void applicationInstallsBoxesAndKaiFaces() {
        // The application object replaced the default sink with the message boxes.
        QVERIFY(dynamic_cast<MessageBoxes*>(&messages()));
        // The requested names are resolved through font substitution, so the test asks QFontInfo
        // for the family really used.
        QFont kai(QStringLiteral("楷体_GB2312"));
        kai.setPixelSize(43);
        QVERIFY2(QFontInfo(kai).family().contains(QStringLiteral("Kai")),
                 qPrintable(QFontInfo(kai).family()));
        QFont song(QStringLiteral("宋体"));
        QVERIFY2(QFontInfo(song).family().contains(QStringLiteral("Ming")),
                 qPrintable(QFontInfo(song).family()));
    }

    void errorInHandlerShowsStandardBoxAndGoesOn() {
        RecordingMessages boxes;
        setMessageSink(&boxes);
        FailingButton button;
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(boxes.errors, QStringList({"Bitmap image is not valid."}));
        // The program goes on: the next event is handled again.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(boxes.errors.size(), 2);
        setMessageSink(nullptr);
    }

    // A full stop is added only after a letter, Chinese ones included. A text that ends in an
    // apostrophe, a quotation mark or a stop is shown unchanged.
    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("apostrophe") << "Failed to get data for 'XMargin'"
                                    << "Failed to get data for 'XMargin'";
        QTest::newRow("letter") << "Bitmap image is not valid"
                                << "Bitmap image is not valid.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("chinese") << "文件错误"
                                 << "文件错误.";
        QTest::newRow("quote") << "Cannot open file \"x.bmp\""
                               << "Cannot open file \"x.bmp\"";
    }

    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        RecordingMessages boxes;
        setMessageSink(&boxes);
        showPlatformError(message);
        // Done before the comparison, since a failing QCOMPARE returns at once and the sink points
        // to a local object.
        setMessageSink(nullptr);
        QCOMPARE(boxes.errors, QStringList({shown}));
    }

    void messageBoxesShowCaptionIconAndOk() {
        MessageBoxes sink;
        BoxReader plain;
        plain.arm();
        sink.showMessage(QStringLiteral("哎呀！"));
        QVERIFY(plain.seen);
        QCOMPARE(plain.caption, QStringLiteral("Velmora"));
        QCOMPARE(plain.text, QStringLiteral("哎呀！"));
        QCOMPARE(plain.icon, QMessageBox::NoIcon);
        QCOMPARE(plain.buttons.size(), 1);

        BoxReader error;
        error.arm();
        sink.showError(QStringLiteral("Bitmap image is not valid."));
        QVERIFY(error.seen);
        QCOMPARE(error.caption, QStringLiteral("Velmora"));
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(error.buttons.size(), 1);
    }
};

// QTEST_MAIN would create a plain QApplication. The temporary home comes first so that it exists
// before the application starts and until after it ends.
int main(int argc, char** argv) {
    TempHome home;
    VelmoraApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
