/*
 * Runs MottoCycle against a fake window and checks which steps it takes and in what order.
 * FakeWindow implements the step interface and logs each step by name, so most tests compare that
 * log with an expected list. A full cycle reads the desktop's wallpaper, moves to another motto if
 * that wallpaper is the program's own file, refreshes, draws and applies. Applying changes the
 * fake desktop's wallpaper, so one cycle's outcome decides whether the next one moves. Further
 * tests cover failures, nested starts and open modal windows.
 */
#include "base/PlatformError.h"
#include "mottos/MottoNavigation.h"
#include "publish/MottoCycle.h"

#include <QtTest>
#include <functional>

using namespace velmora;

namespace {

// The window's side of the cycle: the editor and line number move through the real
// navigation over a small file; every step is logged.
class FakeWindow : public MottoCycleSteps {
public:
    QString mottoFile = QStringLiteral("mottos.txt");
    bool refreshFirst = false; // RefreshBeforeDraw
    bool modal = false;
    // What the fake desktop shows now. CurrentWallpaper below is the window's copy, taken in
    // readCurrentWallpaper(), so it lags behind once applyWallpaper() has run.
    QString desktopWallpaper;
    QString CurrentWallpaper;
    QStringList content;
    QStringList editor;
    std::int32_t lineNumber = 1;
    // Lines count from 1, so the initial 0 means that nothing has been stored yet.
    std::int32_t storedLineNumber = 0;
    bool declineDrawing = false;
    // Matched as a prefix of the logged name, so "draw" would also hit "draw A1|A2". Empty means
    // that no step fails.
    QString throwIn; // name of the step that fails
    std::function<void()> duringDraw;
    QStringList log;

    QString currentMottoFile() const override { return mottoFile; }
    bool refreshBeforeDraw() const override { return refreshFirst; }
    bool modalWindowOpen() const override { return modal; }
    QString readCurrentWallpaper() override {
        step("read");
        CurrentWallpaper = desktopWallpaper;
        return CurrentWallpaper;
    }
    // Delegates to the real navigation function. The editor and the stored number change only when
    // the result says so, while lineNumber always takes the returned value.
    void readMottoText(int direction) override {
        step(QStringLiteral("move %1").arg(direction));
        const MottoReading r = ReadMottoText(content, lineNumber, 3, direction);
        if (r.editorChanged)
            editor = r.editorLines;
        lineNumber = r.CurrentFileLineNumber;
        if (r.storeLineNumber)
            storedLineNumber = r.CurrentFileLineNumber;
    }
    void refresh() override { step("refresh"); }
    void drawMotto() override {
        // Logs the refresh from inside the drawing, so a cycle that also refreshed by itself would
        // show two entries.
        if (refreshFirst)
            refresh(); // what the drawing command does itself
        if (duringDraw)
            duringDraw(); // a message box's nested event loop
        // The editor's lines are joined with a bar, so the log shows which motto was drawn, such
        // as "draw C1|C2".
        step(declineDrawing ? "declined" : "draw " + editor.join('|'));
    }
    void applyWallpaper() override {
        // Logged first: if this step is set to fail, it throws here and the desktop keeps its old
        // wallpaper.
        step("apply");
        desktopWallpaper = QStringLiteral("/home/u/Documents/MottoWallpaper.bmp");
    }

private:
    // The name is logged before the throw, so a failing step is the last entry in the log.
    void step(const QString& name) {
        log << name;
        // The test for an empty throwIn is needed because every string starts with the empty
        // string.
        if (name.startsWith(throwIn) && !throwIn.isEmpty())
            throw PlatformError(name + " failed");
    }
};

// The example file: 1 A1, 2 A2, 3 blank, 4 B1, 5 B2, 6 blank, 7 C1, 8 C2.
const QStringList kExample = {"A1", "A2", "", "B1", "B2", "", "C1", "C2"};

} // namespace

class TestMottoCycle : public QObject {
    Q_OBJECT

private slots:
    void movesOnlyOnOwnWallpaper_data();
    void movesOnlyOnOwnWallpaper();
    void tickAtLineFourShowsC();
    void previousAtFirstMottoStaysAndPublishes();
    void noMottoFileDoesNothing();
    void exactlyOneRefreshBeforeDrawing_data();
    void exactlyOneRefreshBeforeDrawing();
    void declinedDrawingIsStillApplied();
    void errorEndsTheCycleAtThatStep();
    void ticksDoNotNest();
    void tickDroppedWhileModalWindowOpen();
};

// The rows expect the file name to decide, letter case included, whatever the folder and with
// either kind of path separator.
void TestMottoCycle::movesOnlyOnOwnWallpaper_data() {
    QTest::addColumn<QString>("wallpaper");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("moves");
    QTest::newRow("own file, forward") << "/home/u/Documents/MottoWallpaper.bmp" << 1 << true;
    QTest::newRow("own file, backward") << R"(C:\Docs\MottoWallpaper.bmp)" << -1 << true;
    QTest::newRow("own name in another folder") << "/elsewhere/MottoWallpaper.bmp" << 1 << true;
    QTest::newRow("small letters") << "/home/u/Documents/mottowallpaper.bmp" << 1 << false;
    QTest::newRow("another picture") << "/pictures/sea.jpg" << 1 << false;
    QTest::newRow("no wallpaper") << "" << -1 << false;
}

void TestMottoCycle::movesOnlyOnOwnWallpaper() {
    QFETCH(QString, wallpaper);
    QFETCH(int, direction);
    QFETCH(bool, moves);
    FakeWindow w;
    w.content = kExample;
    w.desktopWallpaper = wallpaper;
    MottoCycle cycle(w);
    QVERIFY(cycle.run(direction));

    QStringList expected{"read"};
    if (moves)
        expected << QStringLiteral("move %1").arg(direction);
    // w.editor is read after the run, so this asks that the drawn text be whatever the navigation
    // left in the editor.
    expected << "refresh"
             << "draw " + w.editor.join('|') << "apply";
    QCOMPARE(w.log, expected);
    // Still the wallpaper from before the cycle: it is read once at the start and not again after
    // applying.
    QCOMPARE(w.CurrentWallpaper, wallpaper);
}

void TestMottoCycle::tickAtLineFourShowsC() {
    FakeWindow w;
    w.content = kExample;
    w.editor = {"B1", "B2"};
    w.lineNumber = 4;
    w.desktopWallpaper = "/home/u/Documents/MottoWallpaper.bmp";
    MottoCycle cycle(w);
    QVERIFY(cycle.timerTick());
    QCOMPARE(w.editor, (QStringList{"C1", "C2"}));
    QCOMPARE(w.storedLineNumber, 7);
    // mid(1) drops the leading "read" entry.
    QCOMPARE(w.log.mid(1), (QStringList{"move 1", "refresh", "draw C1|C2", "apply"}));

    // After the user picks another picture the editor's motto goes onto it unmoved.
    w.desktopWallpaper = "/pictures/new.png";
    w.editor = {"typed", "by hand"};
    w.log.clear();
    QVERIFY(cycle.timerTick());
    QCOMPARE(w.editor, (QStringList{"typed", "by hand"}));
    QCOMPARE(w.lineNumber, 7);
    QCOMPARE(w.log, (QStringList{"read", "refresh", "draw typed|by hand", "apply"}));
    // ...and the cycle after that moves on again.
    w.log.clear();
    QVERIFY(cycle.run(1));
    QCOMPARE(w.editor, (QStringList{"A1", "A2"}));
    QCOMPARE(w.lineNumber, 1);
}

// Going back from the first motto does not wrap, unlike going forward from the last. The move is
// still attempted, and the unchanged motto is refreshed, drawn and applied.
void TestMottoCycle::previousAtFirstMottoStaysAndPublishes() {
    FakeWindow w;
    w.content = kExample;
    w.editor = {"A1", "A2"};
    w.lineNumber = 1;
    w.desktopWallpaper = "/home/u/Documents/MottoWallpaper.bmp";
    MottoCycle cycle(w);
    QVERIFY(cycle.run(-1));
    QCOMPARE(w.editor, (QStringList{"A1", "A2"}));
    QCOMPARE(w.lineNumber, 1);
    QCOMPARE(w.log, (QStringList{"read", "move -1", "refresh", "draw A1|A2", "apply"}));
}

void TestMottoCycle::noMottoFileDoesNothing() {
    FakeWindow w;
    w.mottoFile.clear();
    w.desktopWallpaper = "/home/u/Documents/MottoWallpaper.bmp";
    MottoCycle cycle(w);
    cycle.run(1);
    cycle.run(-1);
    cycle.timerTick();
    // An empty log means that the file name is checked before the first step, so not even the
    // wallpaper is read.
    QVERIFY(w.log.isEmpty());
    QVERIFY(w.CurrentWallpaper.isEmpty());
}

void TestMottoCycle::exactlyOneRefreshBeforeDrawing_data() {
    QTest::addColumn<bool>("refreshBeforeDraw");
    QTest::newRow("RefreshBeforeDraw off: the cycle refreshes") << false;
    QTest::newRow("RefreshBeforeDraw on: the drawing refreshes") << true;
}

void TestMottoCycle::exactlyOneRefreshBeforeDrawing() {
    QFETCH(bool, refreshBeforeDraw);
    FakeWindow w;
    w.content = kExample;
    w.refreshFirst = refreshBeforeDraw;
    w.desktopWallpaper = "/home/u/Documents/MottoWallpaper.bmp";
    MottoCycle cycle(w);
    QVERIFY(cycle.run(1));
    // count() compares whole entries. With the option off the entry comes from the cycle itself,
    // with it on from drawMotto(); either way there must be exactly one.
    QCOMPARE(w.log.count("refresh"), 1);
    const qsizetype draw = w.log.indexOf(QRegularExpression("draw .*"));
    QVERIFY(draw > w.log.indexOf("refresh"));
    QVERIFY(w.log.indexOf("move 1") < w.log.indexOf("refresh"));
}

void TestMottoCycle::declinedDrawingIsStillApplied() {
    FakeWindow w;
    w.content = kExample;
    // drawMotto() returns nothing, so the cycle cannot tell a declined drawing from a finished one
    // and goes on to apply.
    w.declineDrawing = true;
    w.desktopWallpaper = "/pictures/sea.jpg";
    MottoCycle cycle(w);
    QVERIFY(cycle.timerTick());
    QCOMPARE(w.log, (QStringList{"read", "refresh", "declined", "apply"}));
    // The desktop now shows our file, so the next tick moves on.
    w.log.clear();
    QVERIFY(cycle.timerTick());
    QVERIFY(w.log.contains("move 1"));
}

void TestMottoCycle::errorEndsTheCycleAtThatStep() {
    FakeWindow w;
    w.content = kExample;
    w.desktopWallpaper = "/pictures/sea.jpg";
    w.throwIn = "refresh";
    MottoCycle cycle(w);
    // The error must reach the caller, with neither drawing nor applying attempted.
    QVERIFY_THROWS_EXCEPTION(PlatformError, cycle.timerTick());
    QCOMPARE(w.log, (QStringList{"read", "refresh"}));
    // The busy state has to be cleared on the way out through the exception, or later ticks would
    // all be refused.
    QVERIFY(!cycle.busy());
    // The next tick tries again.
    w.throwIn.clear();
    w.log.clear();
    QVERIFY(cycle.timerTick());
    QCOMPARE(w.log.last(), "apply");
}

void TestMottoCycle::ticksDoNotNest() {
    FakeWindow w;
    w.content = kExample;
    w.desktopWallpaper = "/home/u/Documents/MottoWallpaper.bmp";
    MottoCycle cycle(w);
    int attempts = 0;
    bool startedInside = false;
    // Called from within drawMotto(), so the outer cycle is still running at this point.
    w.duringDraw = [&] {
        // Ticks and menu clicks dispatched by the message box's own loop.
        ++attempts;
        QVERIFY(cycle.busy());
        QVERIFY(!cycle.canStartTick());
        // While each start is refused, || goes on to the next, so the five passes make 15
        // attempts. One that succeeded would set startedInside.
        for (int i = 0; i < 5; ++i)
            startedInside |= cycle.timerTick() || cycle.run(1) || cycle.run(-1);
    };
    QVERIFY(cycle.timerTick());
    // A nested cycle would draw too and call the hook again, raising this above 1.
    QCOMPARE(attempts, 1);
    QVERIFY(!startedInside);
    QCOMPARE(w.log.count("read"), 1);
    QCOMPARE(w.log.count("apply"), 1);
    QVERIFY(!cycle.busy());
    QVERIFY(cycle.timerTick());
    QCOMPARE(w.log.count("apply"), 2);
}

void TestMottoCycle::tickDroppedWhileModalWindowOpen() {
    FakeWindow w;
    w.content = kExample;
    w.modal = true;
    MottoCycle cycle(w);
    QVERIFY(!cycle.canStartTick());
    // The refused tick is dropped, not queued: it returns false and logs nothing. The modal check
    // applies to ticks alone, as run() below shows.
    QVERIFY(!cycle.timerTick());
    QVERIFY(w.log.isEmpty());
    // A menu command chosen by the user still runs.
    QVERIFY(cycle.run(1));
    QCOMPARE(w.log.last(), "apply");
    w.modal = false;
    w.log.clear();
    QVERIFY(cycle.timerTick());
    QCOMPARE(w.log.last(), "apply");
}

QTEST_GUILESS_MAIN(TestMottoCycle)
#include "tst_mottocycle.moc"
