/*
 * Drives the main window's save button through Qt's own file dialog and checks what ends up on
 * disk. Three files whose names begin with the export's name are laid down first, a bare name is
 * typed into the dialog, and afterwards the export must be a JPEG while the three still hold their
 * bytes. The typing is queued before the click, because the click returns only after the dialog
 * has closed.
 */
#include "app/SavePictureDialog.h"
#include "app/VelmoraMainForm.h"
#include "support/AppWorld.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

// The JPEG export through the real save dialog, a name typed as a user types it.
class TestExportDialog : public QObject {
    Q_OBJECT
private slots:
    void typedNameKeepsTheFilesBeside();
};

void TestExportDialog::typedNameKeepsTheFilesBeside() {
    AppWorld world;
    ProgramState& state = world.state;
    const QStringList mine{"typed.jpg.backup", "typed.jpg.nef001", "typed.jpg.Zq81xy"};
    for (const QString& name : mine) {
        QFile f(state.ApplicationDir + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    SavePictureDialog::clearNextAnswer();
    {
        TVelmoraMainForm window(state);
        bool typed = false;
        // Fires from the dialog's own event loop, when that dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(QStringLiteral("typed"));
            QTest::keyClick(edit, Qt::Key_Return);
            typed = true;
        });
        window.tbtnSaveWallpaper->click();
        // A failed QVERIFY inside the lambda leaves only the lambda, so this flag ends the test
        // when the typing did not finish.
        QVERIFY(typed);
    }
    QCOMPARE(world.boxes.errors, QStringList());
    QCOMPARE(world.boxes.shown, QStringList());
    QCOMPARE(QImageReader(state.ApplicationDir + "/typed.jpg").format(), QByteArray("jpeg"));
    for (const QString& name : mine) {
        QFile f(state.ApplicationDir + "/" + name);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name + " was deleted"));
        QCOMPARE(f.readAll(), QByteArray("mine"));
    }
}

QTEST_MAIN(TestExportDialog)
#include "tst_exportdialog.moc"
