// The GSettings desktops in a first login's state and just after, against the real gsettings
// tool and schemas kept in a keyfile under a temporary home: where no picture covers the
// screen the canvas shows the desktop's own colours (one, or a gradient); a default picture
// no package installs is the desktop showing its colours, with no message; a missing picture
// the user chose is named by its error.
#include "base/PlatformError.h"
#include "compose/Canvas.h"
#include "desktop/LiveDesktop.h"
#include "desktop/Registry.h"
#include "desktop/Screen.h"
#include "desktop/linux/GnomeDesktop.h"
#include "support/Gsettings.h"
#include "support/ScopedOverride.h"
#include "support/TempHome.h"
#include "support/TestDoubles.h"

#include <QFile>
#include <QUrl>
#include <QtTest>

using namespace velmora;
using Flavour = GnomeDesktop::Flavour;

Q_DECLARE_METATYPE(GnomeDesktop::Flavour)

namespace {
const QSize kScreen(64, 40);

struct Refreshed {
    QImage canvas;
    QString error; // the message box's text; empty when none
};

Refreshed refresh() {
    Refreshed r;
    CanvasState state;
    try {
        refreshCanvas(r.canvas, state, QString());
    } catch (const PlatformError& e) {
        r.error = e.message();
    }
    return r;
}

QString rgb(QRgb c) {
    return QStringLiteral("%1,%2,%3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}
} // namespace

class TestGsettingsStock : public QObject {
    Q_OBJECT

    std::unique_ptr<KeyfileSettingsHome> m_home;
    FakeScreen m_screen{QRect(QPoint(0, 0), kScreen), QRect(QPoint(0, 0), kScreen)};

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("gsettings").isEmpty())
            QSKIP("gsettings is not installed");
    }
    void init() { m_home = std::make_unique<KeyfileSettingsHome>(); }
    void cleanup() { m_home.reset(); }

    // Corners and middles of the canvas: top-left, bottom-left, top-right, the middle row's
    // left end, all as "r,g,b".
    void canvasShowsDesktopState_data() {
        QTest::addColumn<Flavour>("flavour");
        QTest::addColumn<QStringList>("settings"); // key, value as gsettings takes it
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("pixels");
        // MATE's own default names '${prefix}/…/Stripes.png', which never exists: caja shows
        // its blue to green vertical gradient.
        QTest::newRow("MATE first login")
            << Flavour::Mate << QStringList() << QString()
            << QStringList{"87,144,186", "60,143,38", "87,144,186", "73,143,110"};
        QTest::newRow("MATE horizontal, no picture")
            << Flavour::Mate << QStringList{"picture-filename",   "''",
                                            "color-shading-type", "'horizontal-gradient'",
                                            "primary-color",      "'#000000'",
                                            "secondary-color",    "'#ffffff'"}
            << QString() << QStringList{"1,1,1", "1,1,1", "253,253,253", "1,1,1"};
        QTest::newRow("MATE picture chosen, missing")
            << Flavour::Mate << QStringList{"picture-filename", "'@/gone.png'"}
            << "Cannot open file \"@/gone.png\"" << QStringList();
        // Debian 12's Cinnamon names GNOME's slideshow, which a Cinnamon system does not have.
        QTest::newRow("Cinnamon first login") << Flavour::Cinnamon << QStringList() << QString()
                                              << QStringList{"0,0,0", "0,0,0", "0,0,0", "0,0,0"};
        QTest::newRow("Cinnamon picture chosen, missing")
            << Flavour::Cinnamon << QStringList{"picture-uri", "'file://@/gone.jpg'"}
            << "Cannot open file \"@/gone.jpg\"" << QStringList();
        QTest::newRow("GNOME none, solid colour")
            << Flavour::Gnome
            << QStringList{"picture-options", "'none'", "primary-color", "'#102030'"} << QString()
            << QStringList{"16,32,48", "16,32,48", "16,32,48", "16,32,48"};
        QTest::newRow("GNOME colour Qt cannot read: the store's colour")
            << Flavour::Gnome
            << QStringList{"picture-options", "'none'", "primary-color", "'rgb(1,2,3)'"}
            << QString() << QStringList{"0,0,0", "0,0,0", "0,0,0", "0,0,0"};
    }
    void canvasShowsDesktopState() {
        QFETCH(Flavour, flavour);
        QFETCH(QStringList, settings);
        QFETCH(QString, error);
        QFETCH(QStringList, pixels);
        GnomeDesktop desktop(flavour);
        const ScopedOverride store(Registry::setStoreFile, m_home->storeFile());
        const ScopedOverride screen(setScreenService, static_cast<ScreenService*>(&m_screen));
        const ScopedOverride live(setLiveDesktop, static_cast<LiveDesktop*>(&desktop));
        for (qsizetype i = 0; i + 1 < settings.size(); i += 2)
            gsettings({"set", desktop.schema(), settings[i],
                       QString(settings[i + 1]).replace("@", m_home->path())});
        const QString stock = gsettings({"get", desktop.schema(), desktop.pictureKey()});
        if (settings.isEmpty() && flavour == Flavour::Cinnamon &&
            QFile::exists(QUrl(GnomeDesktop::textOfVariant(stock)).toLocalFile()))
            QSKIP("Cinnamon's default picture is installed here");

        const Refreshed r = refresh();
        if (error.isEmpty())
            QCOMPARE(r.error, QString());
        else
            QVERIFY2(r.error.startsWith(error.replace("@", m_home->path())), qPrintable(r.error));
        // Start-up changes no setting of the desktop's.
        QCOMPARE(gsettings({"get", desktop.schema(), desktop.pictureKey()}), stock);
        if (pixels.isEmpty())
            return;
        QCOMPARE(r.canvas.size(), kScreen);
        const int right = kScreen.width() - 1, bottom = kScreen.height() - 1;
        QCOMPARE((QStringList{rgb(r.canvas.pixel(0, 0)), rgb(r.canvas.pixel(0, bottom)),
                              rgb(r.canvas.pixel(right, 0)),
                              rgb(r.canvas.pixel(0, kScreen.height() / 2))}),
                 pixels);
    }
};

QTEST_MAIN(TestGsettingsStock)
#include "tst_gsettings_stock.moc"
