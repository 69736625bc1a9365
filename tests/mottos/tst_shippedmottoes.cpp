#include "mottos/MottoFile.h"
#include "mottos/MottoNavigation.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velmora;
using namespace Qt::StringLiterals;

// The motto files that ship with the program read cleanly and show whole mottos.
class TestShippedMottoes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reads_data();
    void reads();
    void copiedBesideTheExecutable();

private:
    QString m_folder;
};

void TestShippedMottoes::initTestCase() {
    const QString source =
        qEnvironmentVariable("VELMORA_SOURCE_DIR", QStringLiteral(QT_TESTCASE_SOURCEDIR "/../.."));
    m_folder = QDir(source).absoluteFilePath(u"mottoes"_s) + u'/';
    QVERIFY2(QDir(m_folder).exists(), qPrintable(m_folder));
}

void TestShippedMottoes::reads_data() {
    QTest::addColumn<QString>("name");
    const QStringList names = ListMottoFiles(m_folder).mid(1);
    QVERIFY(names.size() >= 3);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestShippedMottoes::reads() {
    QFETCH(QString, name);
    QFile file(m_folder + name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // A mark keeps the file readable where the system encoding is not UTF-8.
    QVERIFY(raw.startsWith("\xEF\xBB\xBF#"));

    const QStringList content = LoadMottoFile(m_folder, name);
    QVERIFY(!content.isEmpty());
    QVERIFY(!content.join(u'\n').contains(QChar::ReplacementCharacter));
    QVERIFY(!content.join(u'\n').contains(u'#'));

    // Stepping through the whole file with the default three lines shows every motto whole,
    // from the start of its block to its end, and comes back to the first one.
    const MottoReading first = ReadMottoText(content, 1, 3, 0);
    QVERIFY(!first.editorLines.isEmpty());
    MottoReading r = first;
    int shown = 0;
    do {
        QVERIFY(!r.editorLines.isEmpty());
        const qsizetype at = r.CurrentFileLineNumber - 1;
        QVERIFY2(isBlankMottoLine(content.value(at - 1)), "a motto shown from its middle");
        QVERIFY2(isBlankMottoLine(content.value(at + r.editorLines.size())),
                 "a motto longer than three lines");
        QVERIFY(++shown <= content.size());
        r = ReadMottoText(content, r.CurrentFileLineNumber, 3, 1);
    } while (r.CurrentFileLineNumber != first.CurrentFileLineNumber);
    QVERIFY(shown >= 5);
}

void TestShippedMottoes::copiedBesideTheExecutable() {
    const QString copies = QStringLiteral(QT_TESTCASE_BUILDDIR "/../../bin/mottoes/");
    const QStringList names = ListMottoFiles(m_folder).mid(1);
    for (const QString& name : names) {
        QFile source(m_folder + name);
        QFile copy(copies + name);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
        QCOMPARE(copy.readAll(), source.readAll());
    }
}

QTEST_GUILESS_MAIN(TestShippedMottoes)
#include "tst_shippedmottoes.moc"
