// The real StatusNotifierItem hosts of a sway session, headless, with the real program running
// native on Wayland: swaybar from Debian's own sway configuration, and waybar with a
// configuration of this test's own that shows only its tray (Debian gives waybar none that
// sway starts). Each shows the icon in its bar, read back by the bar's pixels; clicks on those
// pixels with sway's own seat cursor hide and show the window (read from sway's tree; a double
// click toggles once per activation the host sends), a right click opens the program's menu
// with all its rows, also while the About box or the quit question is up, and 退出 in it ends
// the program. A bar that starts after the program, and one killed and started again, shows
// the icon again. What swaybar's menu still does wrong is held as expected failures.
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
#include <QSet>
#include <QSvgRenderer>
#include <QtTest>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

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

// Where sway draws a window's surface, at the size the window asked for; a floating window
// whole, with its title bar.
QRect drawnAt(const QJsonObject& con) {
    const QJsonObject rect = con.value("rect").toObject();
    const QRect whole(rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
                      rect.value("height").toInt());
    if (con.value("type").toString() == QLatin1String("floating_con"))
        return whole;
    const QJsonObject inner = con.value("window_rect").toObject();
    const QJsonObject size = con.value("geometry").toObject();
    return {whole.x() + inner.value("x").toInt(), whole.y() + inner.value("y").toInt(),
            size.value("width").toInt(), size.value("height").toInt()};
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

// The box of the changed pixels below top that hang together with the changed pixel closest
// to near: one popup, not a title bar elsewhere that lost the focus to it.
QRect changedNear(const QImage& before, const QImage& now, int top, QPoint near) {
    if (before.size() != now.size())
        return {};
    const int w = now.width(), h = now.height();
    std::vector<char> changed(size_t(w) * size_t(h), 0);
    QPoint seed(-1, -1);
    qint64 best = std::numeric_limits<qint64>::max();
    for (int y = top; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (now.pixel(x, y) != before.pixel(x, y)) {
                changed[size_t(y) * size_t(w) + size_t(x)] = 1;
                const qint64 d =
                    qint64(x - near.x()) * (x - near.x()) + qint64(y - near.y()) * (y - near.y());
                if (d < best) {
                    best = d;
                    seed = QPoint(x, y);
                }
            }
    if (seed.x() < 0)
        return {};
    // Neighbours up to two pixels away, so a row of unchanged text pixels does not cut it.
    QRect box(seed, QSize(1, 1));
    std::vector<QPoint> todo{seed};
    changed[size_t(seed.y()) * size_t(w) + size_t(seed.x())] = 0;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        box |= QRect(p, QSize(1, 1));
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = p.x() + dx, y = p.y() + dy;
                if (x < 0 || y < top || x >= w || y >= h)
                    continue;
                char& c = changed[size_t(y) * size_t(w) + size_t(x)];
                if (c) {
                    c = 0;
                    todo.emplace_back(x, y);
                }
            }
    }
    return box;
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
        // A runtime folder of its own, as a login gives (sway's is nobody's when the test runs
        // as root): else its single-instance lock falls back to one shared by every program run
        // so on the machine. The display's and the bus's addresses are given in full.
        env.insert("XDG_RUNTIME_DIR", m_home->path() + "/runtime");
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

    // The menu once it shows: the window sway gives it, where it is a new one, else what
    // changed on the screen below the bar since before, next to the point it opened at.
    bool menuShown(const QImage& before, const QSet<qint64>& windowsBefore, QPoint menuPoint,
                   QRect& menu, std::optional<QJsonObject>& window) const {
        for (const QJsonObject& con : velmoraWindows())
            if (!windowsBefore.contains(con.value("id").toInteger())) {
                window = con;
                menu = drawnAt(con);
                return true;
            }
        const QImage now = shotNow();
        const QRect changed = changedNear(before, now, barHeight(), menuPoint);
        menu = changed;
        return changed.width() > 40 && changed.height() > 60 && textRows(now, changed).size() > 2;
    }

    QSet<qint64> windowIds() const {
        QSet<qint64> ids;
        for (const QJsonObject& con : velmoraWindows())
            ids.insert(con.value("id").toInteger());
        return ids;
    }

    // The right button on the icon opens the menu: drawn by the host from the exported menu
    // (waybar), or Velmora's own when the host asks for it with ContextMenu (swaybar). Gives
    // its rows of text as drawn, and the window sway made for it if there is one.
    void openMenu(QPoint icon, QList<QRect>& rows, std::optional<QJsonObject>& menuWindow) {
        rows.clear();
        // The pointer on the icon already, so the change on the screen is the menu alone, where
        // the host shows no tooltip for it.
        if (swaybar()) {
            cursor(QStringLiteral("set %1 %2").arg(icon.x()).arg(icon.y()));
            QTest::qWait(300);
        }
        const QImage before =
            ::settledShot([] { return shotNow(); }, 20, 150).convertToFormat(QImage::Format_RGB32);
        const QSet<qint64> windowsBefore = windowIds();
        click(icon, "button3");
        QElapsedTimer timer;
        timer.start();
        QRect menu;
        QTRY_VERIFY2_WITH_TIMEOUT(menuShown(before, windowsBefore, icon, menu, menuWindow),
                                  "the right click opened no menu", 5000);
        const qint64 menuMs = timer.elapsed();
        const QImage shown = ::settledShot([] { return shotNow(); }, 20, 150, menu)
                                 .convertToFormat(QImage::Format_RGB32);
        shown.save(m_home->path() + "/menu.png");
        const QList<QRect> drawn = textRows(shown, menu);
        QVERIFY2(drawn.size() == kMenuRows,
                 qPrintable(QStringLiteral("%1 rows of text in the menu at %2,%3 %4x%5")
                                .arg(drawn.size())
                                .arg(menu.x())
                                .arg(menu.y())
                                .arg(menu.width())
                                .arg(menu.height())));
        qInfo("%s: right click opened the menu, %lld rows, in %lld ms", qPrintable(m_host),
              qint64(drawn.size()), menuMs);
        if (swaybar()) {
            // Velmora's own menu, which a Wayland client cannot place. Hung from a shown window
            // of ours it is a popup of it, else a window of the menu's own size that sway
            // floats: never one tiled over the workspace.
            if (menuWindow) {
                const QJsonObject rect = menuWindow->value("rect").toObject();
                const QSize given(rect.value("width").toInt(), rect.value("height").toInt());
                QVERIFY2(menuWindow->value("type").toString() == QLatin1String("floating_con") &&
                             given.width() < kOutput.width() / 2 &&
                             given.height() < kOutput.height() / 2,
                         qPrintable(QStringLiteral("the menu is a %1 of %2x%3")
                                        .arg(menuWindow->value("type").toString())
                                        .arg(given.width())
                                        .arg(given.height())));
            }
            qInfo("%s: the menu is %s, %dx%d at %d,%d", qPrintable(m_host),
                  menuWindow ? "a floating window" : "a popup", menu.width(), menu.height(),
                  menu.x(), menu.y());
            rows = drawn;
            return;
        }
        // Drawn by the host: at the icon, and no window of its own that sway tiles or
        // decorates.
        QRect given = menu;
        if (menuWindow) {
            const QJsonObject rect = menuWindow->value("rect").toObject();
            given = QRect(rect.value("x").toInt(), rect.value("y").toInt(),
                          rect.value("width").toInt(), rect.value("height").toInt());
        }
        QVERIFY2(menu.adjusted(-40, -40, 40, 40).contains(icon) &&
                     given.height() <= menu.height() + 2,
                 qPrintable(QStringLiteral("the %1x%2 menu shows at %3,%4 in a %5x%6 window")
                                .arg(menu.width())
                                .arg(menu.height())
                                .arg(menu.x())
                                .arg(menu.y())
                                .arg(given.width())
                                .arg(given.height())));
        rows = drawn;
    }

    // The program started under the running host, its window shown; the icon where the bar
    // draws it.
    void startWithIcon(QRect& icon) {
        startDesktop(true);
        if (QTest::currentTestFailed())
            return;
        QElapsedTimer timer;
        timer.start();
        startVelmora();
        QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), 1, 15000);
        QElapsedTimer shown;
        shown.start();
        // Native on Wayland, not through Xwayland.
        QCOMPARE(velmoraWindows().front().value("shell").toString(), QStringLiteral("xdg_shell"));
        qint64 iconMs = 0, registeredMs = 0;
        icon = iconShown(timer, iconMs, registeredMs);
        QVERIFY2(!icon.isEmpty(), "the bar shows no Velmora icon");
        // The window stays as sway tiled it, also past the program's late refit of a window
        // without a frame: a new size of its own would have sway cut off its bottom rows.
        const QRect below(0, barHeight(), kOutput.width(), kOutput.height() - barHeight());
        const QImage tiled = ::settledShot([] { return shotNow(); }, 20, 150, below)
                                 .convertToFormat(QImage::Format_RGB32);
        QTest::qWait(int(qMax<qint64>(0, 2500 - shown.elapsed())));
        const int moved = differing(tiled, shotNow(), 0, below);
        QVERIFY2(moved == 0, qPrintable(QStringLiteral("%1 pixels of the window changed %2 ms "
                                                       "after it showed, untouched")
                                            .arg(moved)
                                            .arg(shown.elapsed())));
        qInfo("%s: item registered %lld ms and icon drawn %lld ms after the start, at %d,%d %dx%d",
              qPrintable(m_host), registeredMs, iconMs, icon.x(), icon.y(), icon.width(),
              icon.height());
    }

    // 退出 in the menu: the program ends, with code 0.
    // The menu opened at the icon, and 退出 in it.
    void quitThroughMenu(QPoint icon) {
        QList<QRect> rows;
        std::optional<QJsonObject> menuWindow;
        openMenu(icon, rows, menuWindow);
        if (QTest::currentTestFailed())
            return;
        quitThrough(rows);
    }

    void quitThrough(const QList<QRect>& rows) {
        click(rows.back().center(), "button1"); // the last row
        QElapsedTimer timer;
        timer.start();
        QVERIFY(m_velmora.waitForFinished(10000));
        QCOMPARE(m_velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_velmora.exitCode(), 0);
        qInfo("%s: 退出 ended the program in %lld ms", qPrintable(m_host), timer.elapsed());
    }

    void hostRows() {
        QTest::addColumn<QString>("host");
        QTest::newRow("swaybar") << QStringLiteral("swaybar");
        QTest::newRow("waybar") << QStringLiteral("waybar");
    }

private slots:
    void initTestCase() {
        SKIP_UNLESS_INSTALLED("sway", "swaymsg", "swaybar", "grim", "dbus-daemon", "dbus-monitor");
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
        QRect icon;
        startWithIcon(icon);
        if (QTest::currentTestFailed())
            return;

        // Running on with its icon shown, the program opens no new connections to the bus
        // (each one says Hello first): it watches the host on the ones it has.
        QProcess hellos;
        hellos.start("dbus-monitor", {"--address", m_bus->address(),
                                      "type='method_call',interface='org.freedesktop.DBus',"
                                      "member='Hello'"});
        QVERIFY(hellos.waitForStarted());
        QTest::qWait(3500);
        hellos.terminate();
        hellos.waitForFinished();
        const qsizetype connections = hellos.readAllStandardOutput().count("member=Hello");
        qInfo("%s: %lld new bus connections in 3.5 s of running", qPrintable(m_host),
              qint64(connections));
        QCOMPARE(connections, 0);

        // The left button on the icon's pixels hides the window and shows it again.
        QElapsedTimer timer;
        for (const int shown : {0, 1, 0}) {
            click(icon.center(), "button1");
            timer.start();
            QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), shown, 5000);
            qInfo("%s: left click %s the window in %lld ms", qPrintable(m_host),
                  shown ? "showed" : "hid", timer.elapsed());
        }

        // Hidden, as a program in the tray mostly is.
        quitThroughMenu(icon.center());
    }

    // A double click is two clicks: the window is hidden and shown again. The menu opens, and
    // 退出 in it quits, while the About box the menu opened is up.
    void doubleClickAndAboutBox_data() { hostRows(); }
    void doubleClickAndAboutBox() {
        QRect icon;
        startWithIcon(icon);
        if (QTest::currentTestFailed())
            return;
        QProcess activations; // the host's calls, as the bus carries them
        activations.start("dbus-monitor",
                          {"--address", m_bus->address(),
                           "type='method_call',interface='org.kde.StatusNotifierItem',"
                           "member='Activate'"});
        QVERIFY(activations.waitForStarted());
        QProcess events; // sway's own record of windows coming and going
        events.start("swaymsg", {"-r", "-m", "-t", "subscribe", R"(["window"])"});
        QVERIFY(events.waitForStarted());
        QTest::qWait(300);
        cursor(QStringLiteral("set %1 %2").arg(icon.center().x()).arg(icon.center().y()));
        QTest::qWait(500);
        for (int i = 0; i < 2; ++i) {
            cursor("press button1");
            QTest::qWait(40);
            cursor("release button1");
            QTest::qWait(40);
        }
        QTest::qWait(1500);
        events.terminate();
        events.waitForFinished();
        QStringList changes;
        for (const QByteArray& line : events.readAllStandardOutput().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            const QString change = event.value("change").toString();
            if (event.value("container").toObject().value("pid").toInteger() ==
                    m_velmora.processId() &&
                (change == QLatin1String("close") || change == QLatin1String("new")))
                changes << change;
        }
        activations.terminate();
        activations.waitForFinished();
        const qsizetype calls = activations.readAllStandardOutput().count("member=Activate");
        qInfo("%s: a double click on the icon made %lld Activate calls; the window: %s",
              qPrintable(m_host), qint64(calls), qPrintable(changes.join(u' ')));
        // Each of the host's activations toggles the window once: shown after an even number.
        // Toggles close together may leave sway nothing to show in between.
        QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), calls % 2 == 0 ? 1 : 0, 5000);
        if (swaybar()) { // it passes on both clicks, as a double click on Windows gives two
            QCOMPARE(calls, 2);
            QCOMPARE(changes, QStringList({"close", "new"}));
        }
        if (calls % 2 != 0) // shown again for the menu below
            click(icon.center(), "button1");
        QTRY_COMPARE_WITH_TIMEOUT(velmoraWindows().size(), 1, 5000);

        QList<QRect> rows;
        std::optional<QJsonObject> menuWindow;
        openMenu(icon.center(), rows, menuWindow);
        if (QTest::currentTestFailed())
            return;
        click(rows.value(3).center(), "button1"); // 关于...
        // The main window and the About box; the menu's window, where it had one, gone.
        const qint64 menuId = menuWindow ? menuWindow->value("id").toInteger() : -1;
        QTRY_VERIFY_WITH_TIMEOUT(windowIds().size() == 2 && !windowIds().contains(menuId), 5000);
        quitThroughMenu(icon.center());
    }

    // The window's close button asks the quit question; the menu still opens, and 退出 in it
    // ends the program without an answer.
    void menuWhileQuitQuestion_data() { hostRows(); }
    void menuWhileQuitQuestion() {
        QRect icon;
        startWithIcon(icon);
        if (QTest::currentTestFailed())
            return;
        // What the window's close button asks of the program.
        QCOMPARE(QProcess::execute("swaymsg",
                                   {QStringLiteral("[pid=%1] kill").arg(m_velmora.processId())}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                for (const QJsonObject& con : velmoraWindows())
                    if (con.value("name").toString() == QStringLiteral("真到要关闭程序？"))
                        return true;
                return false;
            }(),
            5000);
        quitThroughMenu(icon.center());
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
