// The real StatusNotifierItem hosts of a sway session, headless, with the real program running
// native on Wayland: swaybar from Debian's own sway configuration, and waybar with a
// configuration of this test's own that shows only its tray (Debian gives waybar none that
// sway starts). Each shows the icon in its bar, read back by the bar's pixels; a click on those
// pixels with sway's own seat cursor hides and shows the window (read from sway's tree), a right
// click opens the program's menu with all its items and 退出 in it ends the program. A bar that
// starts after the program, and one killed and started again, shows the icon again.
#include "support/TempHome.h"

#include "helpers/DesktopChecks.h"
#include "helpers/HeadlessSway.h"
#include "helpers/OpenSessionBus.h"
#include "helpers/VirtualPointer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QtTest>
#include <memory>
#include <optional>

#include <csignal>

namespace {
const QSize kOutput(640, 480);
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
// The host's icon against ours, drawn at the same size: mean difference per channel, 0 to 255.
// A host draws its own scaling of the picture; another picture differs by far more.
constexpr double kSameIcon = 40;
// How long a host may take to show the icon once it runs.
constexpr int kIconWaitMs = 5000;
// The menu's rows: 下一条, 上一条, 选项..., 关于..., 使用说明, 登录时启动, 退出.
constexpr int kMenuRows = 7;

// Debian's own sway configuration, with or without its bar.
QString debianConfig(bool withBar) {
    QFile file(QStringLiteral("/etc/sway/config"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    if (withBar)
        return text;
    QStringList kept;
    int depth = 0;
    for (const QString& line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (depth == 0 && t.startsWith(QLatin1String("bar")) && t.endsWith(u'{')) {
            depth = 1;
            continue;
        }
        if (depth > 0) {
            depth += int(t.count(u'{')) - int(t.count(u'}'));
            continue;
        }
        kept << line;
    }
    return kept.join(u'\n');
}

QJsonObject swayTree() {
    QProcess query;
    query.start(QStringLiteral("swaymsg"), {"-r", "-t", "get_tree"});
    query.waitForFinished(10000);
    return QJsonDocument::fromJson(query.readAllStandardOutput()).object();
}

void collect(const QJsonObject& node, qint64 pid, QList<QJsonObject>& found) {
    if (pid > 0 && node.value("pid").toInteger() == pid)
        found << node;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            collect(child.toObject(), pid, found);
}

// Where sway draws a window's surface, at the size the window asked for.
QRect drawnAt(const QJsonObject& con) {
    const QJsonObject rect = con.value("rect").toObject();
    const QJsonObject inner = con.value("window_rect").toObject();
    const QJsonObject size = con.value("geometry").toObject();
    return {rect.value("x").toInt() + inner.value("x").toInt(),
            rect.value("y").toInt() + inner.value("y").toInt(), size.value("width").toInt(),
            size.value("height").toInt()};
}

// The height sway keeps free for the bar: where the workspace starts.
int barHeight() {
    for (const QJsonValue& output : swayTree().value("nodes").toArray())
        for (const QJsonValue& ws : output.toObject().value("nodes").toArray())
            if (ws.toObject().value("name").toString() != QLatin1String("__i3_scratch"))
                return ws.toObject().value("rect").toObject().value("y").toInt();
    return 0;
}

int distance(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

QRgb mostCommon(const QImage& image, QRect area) {
    QHash<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[image.pixel(x, y)];
    QRgb best = 0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > count.value(best, -1))
            best = it.key();
    return best;
}

// Both hosts put the tray at the right end of the bar: the first thing other than the bar's
// colour met from the right edge, up to the next column of bar colour only.
QRect rightmostInBar(const QImage& shot, int height) {
    if (height <= 0 || shot.isNull())
        return {};
    const QRgb bar = mostCommon(shot, QRect(shot.width() - 40, 0, 40, height));
    auto column = [&](int x) {
        QRect c;
        for (int y = 0; y < height; ++y)
            if (distance(shot.pixel(x, y), bar) > 24)
                c |= QRect(x, y, 1, 1);
        return c;
    };
    QRect found;
    for (int x = shot.width() - 1; x >= shot.width() / 2; --x) {
        const QRect c = column(x);
        if (c.isEmpty() && !found.isEmpty())
            break;
        found |= c;
    }
    return found;
}

// Mean difference per channel between the bar's box and our icon drawn there over the bar.
double iconDifference(const QImage& shot, QRect box) {
    if (box.width() < 8 || box.height() < 8)
        return 255;
    QImage ours(box.size(), QImage::Format_RGB32);
    ours.fill(mostCommon(shot, QRect(shot.width() - 40, 0, 40, box.bottom() + 1)));
    QPainter painter(&ours);
    QSvgRenderer(qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/app/icons/velmora.svg")
        .render(&painter, QRectF(QPointF(0, 0), QSizeF(box.size())));
    painter.end();
    double sum = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            sum += distance(shot.pixel(box.x() + x, box.y() + y), ours.pixel(x, y)) / 3.0;
    return sum / (box.width() * box.height());
}

// The rows of a menu drawn in area: runs of at least four pixel rows with text across the
// middle of the area (separators are one row; a row inked all across is an edge, not text),
// each as the rectangle it fills.
QList<QRect> textRows(const QImage& shot, QRect area) {
    const QRgb paper = mostCommon(shot, area);
    const int left = area.left() + area.width() / 8, right = area.right() - area.width() / 8;
    QList<QRect> rows;
    int start = -1;
    for (int y = area.top(); y <= area.bottom() + 1; ++y) {
        int ink = 0;
        for (int x = left; y <= area.bottom() && x <= right; ++x)
            ink += distance(shot.pixel(x, y), paper) > 150 ? 1 : 0;
        if (ink > (right - left) * 4 / 5)
            ink = 0;
        if (ink >= 2 && start < 0)
            start = y;
        if (ink < 2 && start >= 0) {
            if (y - start >= 4)
                rows << QRect(area.left(), start, area.width(), y - start);
            start = -1;
        }
    }
    return rows;
}

QImage shotNow() {
    return HeadlessSway::shot().convertToFormat(QImage::Format_RGB32);
}

void cursor(const QString& words) {
    QProcess::execute(QStringLiteral("swaymsg"), {QStringLiteral("seat - cursor ") + words});
}

// A press and release of the seat's button at a point on the screen, as a mouse gives them;
// apart from the click before by more than a double click's time (GTK's 400 ms).
void click(QPoint at, const QString& button) {
    cursor(QStringLiteral("set %1 %2").arg(at.x()).arg(at.y()));
    QTest::qWait(500);
    cursor(QStringLiteral("press ") + button);
    QTest::qWait(50);
    cursor(QStringLiteral("release ") + button);
}
} // namespace

class TestSwayTray : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<OpenSessionBus> m_bus;
    std::unique_ptr<HeadlessSway> m_sway;
    std::unique_ptr<VirtualPointer> m_pointer;
    std::optional<QDBusConnection> m_dbus;
    QProcess m_waybar;
    QProcess m_velmora;
    QString m_host;

    bool swaybar() const { return m_host == QLatin1String("swaybar"); }

    // sway with Debian's configuration (its bar only where it is the host and starts with the
    // session), the test's bus, a pointer, and the host if it starts now.
    void startDesktop(bool hostAtStart) {
        m_home = std::make_unique<TempHome>();
        m_sway = std::make_unique<HeadlessSway>();
        m_bus = std::make_unique<OpenSessionBus>();
        QString error = m_bus->start(m_sway->runtime() + "/bus");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = m_sway->start(debianConfig(swaybar() && hostAtStart));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(QProcess::execute("swaymsg", {QStringLiteral("output HEADLESS-1 resolution %1x%2")
                                                   .arg(kOutput.width())
                                                   .arg(kOutput.height())}),
                 0);
        m_pointer = std::make_unique<VirtualPointer>();
        error = m_pointer->create(qEnvironmentVariable("WAYLAND_DISPLAY"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        m_dbus.emplace(QDBusConnection::connectToBus(m_bus->address(), m_host + "-test"));
        QVERIFY(m_dbus->isConnected());
        if (hostAtStart && !swaybar())
            startHost();
    }

    void startHost() {
        if (swaybar()) {
            // A reload starts the bars the configuration names, as at login.
            QFile config(m_sway->runtime() + "/config");
            QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(config.write(debianConfig(true).toUtf8()) > 0);
            config.close();
            QCOMPARE(QProcess::execute("swaymsg", {"reload"}), 0);
            return;
        }
        const QString config = m_home->path() + "/waybar.json";
        const QString style = m_home->path() + "/waybar.css";
        QFile json(config), css(style);
        QVERIFY(json.open(QIODevice::WriteOnly) && css.open(QIODevice::WriteOnly));
        json.write(R"({"layer": "top", "position": "top", "height": 26,
                       "modules-right": ["tray"], "tray": {"icon-size": 18, "spacing": 4}})");
        css.write("* { border: none; border-radius: 0; }\n"
                  "window#waybar { background: #2b3a4a; }\n");
        json.close();
        css.close();
        startChild(m_waybar, m_home->path(), "waybar", {"-c", config, "-s", style});
        QVERIFY(m_waybar.waitForStarted());
    }

    // Kills the host as a crash would.
    void killHost() {
        if (!swaybar()) {
            m_waybar.kill();
            m_waybar.waitForFinished();
            return;
        }
        const QByteArray ours = "XDG_RUNTIME_DIR=" + QFile::encodeName(m_sway->runtime());
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile environment("/proc/" + pid + "/environ"), cmdline("/proc/" + pid + "/cmdline");
            if (environment.open(QIODevice::ReadOnly) && cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().split('\0').value(0).endsWith("swaybar") &&
                environment.readAll().split('\0').contains(ours))
                QCOMPARE(::kill(pid.toInt(), SIGKILL), 0);
        }
    }

    QStringList registeredItems() const {
        QDBusInterface properties(kWatcher, "/StatusNotifierWatcher",
                                  "org.freedesktop.DBus.Properties", *m_dbus);
        const QDBusReply<QVariant> reply =
            properties.call("Get", kWatcher, QStringLiteral("RegisteredStatusNotifierItems"));
        return reply.isValid() ? reply.value().toStringList() : QStringList();
    }

    void startVelmora() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "wayland");
        env.insert("XDG_CURRENT_DESKTOP", "sway");
        env.remove("DISPLAY");
        m_velmora.setProcessEnvironment(env);
        m_velmora.setProcessChannelMode(QProcess::MergedChannels);
        m_velmora.setStandardOutputFile(m_home->path() + "/velmora.log");
        // Another build (an older one, to see a fault) through VELMORA_BIN.
        m_velmora.start(qEnvironmentVariable("VELMORA_BIN", QStringLiteral(VELMORA_BINARY)), {});
        QVERIFY(m_velmora.waitForStarted());
    }

    // Velmora's windows in sway's tree (a menu without a parent window is one too).
    QList<QJsonObject> velmoraWindows() const {
        QList<QJsonObject> found;
        collect(swayTree(), m_velmora.processId(), found);
        return found;
    }

    // The icon where the bar draws it, once it shows our picture; an empty box if it does not
    // within kIconWaitMs from now. Writes the times since timer started.
    QRect iconShown(const QElapsedTimer& timer, qint64& ms, qint64& registeredMs) {
        registeredMs = -1;
        QRect box;
        cursor(QStringLiteral("set 1 %1").arg(kOutput.height() - 1)); // off the bar
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kIconWaitMs) {
            if (registeredMs < 0 && !registeredItems().isEmpty())
                registeredMs = timer.elapsed();
            const QImage shot = shotNow();
            box = rightmostInBar(shot, barHeight()); // none before the bar comes up
            if (registeredMs >= 0 && iconDifference(shot, box) < kSameIcon) {
                ms = timer.elapsed();
                return box;
            }
            QTest::qWait(100);
        }
        const QImage shot = shotNow();
        shot.save(m_home->path() + "/no-icon.png");
        qWarning("no icon in the bar; closest %.1f at %d,%d %dx%d; items: %s",
                 iconDifference(shot, box), box.x(), box.y(), box.width(), box.height(),
                 qPrintable(registeredItems().join(u' ')));
        return {};
    }

    // The menu once it shows: the window sway gives it, where it is one, else what changed
    // on the screen below the bar since before.
    bool menuShown(const QImage& before, QRect& menu, std::optional<QJsonObject>& window) const {
        if (const QList<QJsonObject> windows = velmoraWindows(); !windows.isEmpty()) {
            window = windows.front();
            menu = drawnAt(windows.front());
            return true;
        }
        const QImage now = shotNow();
        QRect changed;
        for (int y = barHeight(); y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
                if (now.pixel(x, y) != before.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
        menu = changed;
        return changed.width() > 40 && changed.height() > 60;
    }

    void hostRows() {
        QTest::addColumn<QString>("host");
        QTest::newRow("swaybar") << QStringLiteral("swaybar");
        QTest::newRow("waybar") << QStringLiteral("waybar");
    }

private slots:
    void initTestCase() {
        SKIP_UNLESS_INSTALLED("sway", "swaymsg", "swaybar", "grim", "dbus-daemon");
        if (debianConfig(true).isEmpty())
            QSKIP("Debian's sway configuration is not installed");
    }

    void init() {
        QFETCH(QString, host);
        m_host = host;
        if (!swaybar() && !missingProgram({host}).isEmpty())
            QSKIP(qPrintable(host + QStringLiteral(" is not installed")));
    }

    void cleanup() {
        stopChild(m_velmora);
        stopChild(m_waybar);
        m_dbus.reset();
        QDBusConnection::disconnectFromBus(m_host + "-test");
        m_pointer.reset();
        m_sway.reset();
        m_bus.reset();
        m_home.reset();
    }

    void iconClicksAndMenu_data() { hostRows(); }
    void iconClicksAndMenu() {
        startDesktop(true);
        if (QTest::currentTestFailed())
            return;
        QElapsedTimer timer;
        timer.start();
        startVelmora();
        QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), 1, 15000);
        qint64 iconMs = 0, registeredMs = 0;
        const QRect icon = iconShown(timer, iconMs, registeredMs);
        QVERIFY2(!icon.isEmpty(), "the bar shows no Velmora icon");
        qInfo("%s: item registered %lld ms and icon drawn %lld ms after the start, at %d,%d %dx%d",
              qPrintable(m_host), registeredMs, iconMs, icon.x(), icon.y(), icon.width(),
              icon.height());

        // The left button on the icon's pixels hides the window and shows it again.
        for (const int shown : {0, 1, 0}) {
            click(icon.center(), "button1");
            timer.restart();
            QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), shown, 5000);
            qInfo("%s: left click %s the window in %lld ms", qPrintable(m_host),
                  shown ? "showed" : "hid", timer.elapsed());
        }

        // Hidden, the right button opens the menu: drawn by the host from the exported menu
        // (waybar), or Velmora's own when the host asks for it with ContextMenu (swaybar).
        const QImage before = shotNow();
        click(icon.center(), "button3");
        timer.restart();
        QRect menu;
        std::optional<QJsonObject> menuWindow; // where the menu is a window of sway's
        QTRY_VERIFY2_WITH_TIMEOUT(menuShown(before, menu, menuWindow),
                                  "the right click opened no menu", 5000);
        const qint64 menuMs = timer.elapsed();
        const QImage shown = ::settledShot([] { return shotNow(); }, 20, 150, menu)
                                 .convertToFormat(QImage::Format_RGB32);
        shown.save(m_home->path() + "/menu.png");
        const QList<QRect> rows = textRows(shown, menu);
        QVERIFY2(rows.size() == kMenuRows,
                 qPrintable(QStringLiteral("%1 rows of text in the menu at %2,%3 %4x%5")
                                .arg(rows.size())
                                .arg(menu.x())
                                .arg(menu.y())
                                .arg(menu.width())
                                .arg(menu.height())));
        qInfo("%s: right click opened the menu, %lld rows, in %lld ms", qPrintable(m_host),
              qint64(rows.size()), menuMs);
        if (menuWindow) {
            // A popup, at most the menu's size where sway puts it: not a window of its own that
            // sway tiles over the whole workspace.
            const QJsonObject given = menuWindow->value("rect").toObject();
            if (swaybar())
                QEXPECT_FAIL("",
                             "with the main window hidden, the menu a host asks for has no "
                             "parent window, so sway tiles it over the workspace",
                             Continue);
            QVERIFY2(given.value("width").toInt() <= menu.width() + 8 &&
                         given.value("height").toInt() <= menu.height() + 40,
                     qPrintable(QStringLiteral("sway gave the %1x%2 menu a %3x%4 window")
                                    .arg(menu.width())
                                    .arg(menu.height())
                                    .arg(given.value("width").toInt())
                                    .arg(given.value("height").toInt())));
        }

        // Its last row is 退出: the program ends, with code 0.
        click(rows.back().center(), "button1");
        timer.restart();
        QVERIFY(m_velmora.waitForFinished(10000));
        QCOMPARE(m_velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_velmora.exitCode(), 0);
        qInfo("%s: 退出 ended the program in %lld ms", qPrintable(m_host), timer.elapsed());
    }

    void lateAndRestartedHost_data() { hostRows(); }
    void lateAndRestartedHost() {
        startDesktop(false);
        if (QTest::currentTestFailed())
            return;
        startVelmora();
        QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), 1, 15000);
        QTest::qWait(2000); // the program has settled without any notification area
        QVERIFY(!m_dbus->interface()->isServiceRegistered(kWatcher).value());

        for (const char* round : {"started after Velmora", "killed and started again"}) {
            QElapsedTimer timer;
            timer.start();
            startHost();
            qint64 iconMs = 0, registeredMs = 0;
            const QRect icon = iconShown(timer, iconMs, registeredMs);
            QVERIFY2(!icon.isEmpty(), qPrintable(m_host + " " + round + " shows no icon"));
            qInfo("%s %s: item registered after %lld ms, icon drawn after %lld ms",
                  qPrintable(m_host), round, registeredMs, iconMs);
            // The icon answers: a click on it hides the window, a second shows it.
            click(icon.center(), "button1");
            QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), 0, 5000);
            click(icon.center(), "button1");
            QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), 1, 5000);
            killHost();
            QTRY_VERIFY_WITH_TIMEOUT(!m_dbus->interface()->isServiceRegistered(kWatcher).value(),
                                     5000);
        }
        QCOMPARE(m_velmora.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestSwayTray) // our icon is drawn for the comparison
#include "tst_sway_tray.moc"
