/*
 * Loads the Chinese translations once for the whole run and then checks Qt's own texts, first by
 * direct lookup and then on a real button box. The lookups depend on initTestCase() having run
 * first.
 */
#include "app/Translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <QtTest>

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString catalogue =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
        // A failure here makes Qt Test skip the remaining test functions, so a missing catalogue
        // is reported once by its path and not as a row of wrong texts.
        QVERIFY2(QFileInfo::exists(catalogue), qPrintable(catalogue + " (qt6-translations-l10n)"));
        // Before loading, Qt speaks English: the checks below see the loader's work.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        velmora::installChineseTranslations(*qApp);
    }

    // The context is part of the lookup key, so each text is asked for under the class that owns
    // it. The ampersand marks the shortcut letter, which the Chinese text carries in brackets:
    // "&Yes" becomes "是(&Y)".
    void qtTexts_data() {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("OK") << "QPlatformTheme"
                            << "OK" << QStringLiteral("确定");
        QTest::newRow("Cancel") << "QPlatformTheme"
                                << "Cancel" << QStringLiteral("取消");
        QTest::newRow("Yes") << "QPlatformTheme"
                             << "&Yes" << QStringLiteral("是(&Y)");
        QTest::newRow("No") << "QPlatformTheme"
                            << "&No" << QStringLiteral("否(&N)");
        QTest::newRow("details") << "QMessageBox"
                                 << "Show Details..." << QStringLiteral("显示详情...");
    }

    void qtTexts() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, chinese);
        const QByteArray c = context.toUtf8();
        const QByteArray s = source.toUtf8();
        QCOMPARE(QCoreApplication::translate(c.constData(), s.constData()), chinese);
    }

    // The buttons take their texts when the box is built, so it is created after the translations
    // are in place.
    void buttonBoxShowsChinese() {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
