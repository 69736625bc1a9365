#include "helpers/PrefsFixture.h"
#include "prefs/PagesDlg.h"
#include "prefs/PreferencesCommand.h"
#include "prefs/PreviewMemo.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace velmora;

// The dialog as a person sees it: each page is drawn, no caption is cut off, no control
// leaves its page. Set VELMORA_PREFS_GRAB to a folder to keep the pictures.
class TestDialogLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pages_data();
    void pages();
};

void TestDialogLook::initTestCase() {
    // The program maps the Windows face names onto the installed Song faces at start-up.
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("AR PL UMing CN"),
                                                        QStringLiteral("Noto Serif CJK SC")});
}

void TestDialogLook::pages_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("常规") << 0;
    QTest::newRow("座右铭") << 1;
}

void TestDialogLook::pages() {
    QFETCH(int, page);
    TempHome home;
    const QString folder = prefsfixture::makeMottoFolder(home.path());
    prefsfixture::writeFile(
        folder + "格言.txt",
        QStringLiteral("# 注释\n淡泊以明志，\n宁静以致远。\n\n学而不思则罔，\n思而不学则殆。\n")
            .toUtf8());
    MottoSettings s;
    s.CurrentMottoFile = QStringLiteral("格言.txt");
    s.CurrentFileLineNumber = 4;
    s.MottoPosition = 6;
    s.MaxMottoLines = 3;
    s.XMargin = s.YMargin = 10;
    s.RefreshBeforeDraw = true;
    TPagesDlg dlg;
    preparePreferences(dlg, s, folder);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.PageControl1->setCurrentIndex(page);
    QWidget* sheet = dlg.PageControl1->widget(page);

    for (QWidget* w : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == dlg.lbMottoFilePath)
            continue; // a long folder path runs on past the page, as a label does
        QVERIFY2(sheet->rect().contains(w->geometry()), qPrintable(w->objectName()));
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QPushButton*>(w))
            QVERIFY2(w->sizeHint().width() <= w->width() + 2, qPrintable(w->objectName()));
    }

    const QImage shot = dlg.grab().toImage();
    QCOMPARE(shot.size(), dlg.size() * dlg.devicePixelRatio());
    const QString dir = qEnvironmentVariable("VELMORA_PREFS_GRAB");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("prefs-page%1.png").arg(page + 1))));
}

QTEST_MAIN(TestDialogLook)
#include "tst_dialoglook.moc"
