// The main window's commands: one thin handler per button or menu item over the functions
// below the windows.

#include "app/VelmoraMainForm.h"

#include "app/AboutBox.h"
#include "app/Addresses.h"
#include "app/CanvasImage.h"
#include "app/ColorChooser.h"
#include "app/FontChooser.h"
#include "app/Fonts.h"
#include "app/MottoLineList.h"
#include "app/PreviewForm.h"
#include "app/SavePictureDialog.h"
#include "app/SwitchTimer.h"
#include "base/Messages.h"
#include "compose/Canvas.h"
#include "compose/MottoDrawing.h"
#include "desktop/Shell.h"
#include "mottos/MottoFile.h"
#include "mottos/MottoFolder.h"
#include "mottos/MottoLineText.h"
#include "mottos/MottoNavigation.h"
#include "prefs/PagesDlg.h"
#include "prefs/PreferencesCommand.h"
#include "publish/ApplyWallpaper.h"
#include "publish/JpegExport.h"
#include "settings/ColorText.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

namespace velmora {

namespace {

// Keeps the canvas control's size in step with the canvas, also when a command fails.
struct CanvasSync {
    CanvasImage* image;
    // Being a destructor, this runs on early returns and exceptions as well.
    ~CanvasSync() { image->canvasChanged(); }
};

} // namespace

// The motto's look ------------------------------------------------------------------------

void TVelmoraMainForm::setMottoLook(const MottoLook& look) {
    // Changes the window only; the commands store the look themselves afterwards, so loading
    // settings can use this without writing them back.
    m_look = look;
    memMotto->setFont(lookFont(look));
    // A copy of the editor's palette is changed, which keeps its other colour roles.
    QPalette palette = memMotto->palette();
    palette.setColor(QPalette::Base, colorValueToQColor(look.BackgroundColor));
    palette.setColor(QPalette::Text, colorValueToQColor(look.FontColor));
    memMotto->setPalette(palette);
}

// Mottos --------------------------------------------------------------------------------

void TVelmoraMainForm::LoadCurrentMottoFile() {
    // Emptied first, so that a load that throws leaves no lines of the previous file behind.
    MottoFileContent->setLines({});
    // The qualifier is needed: inside the class the plain name means this method, not the free
    // function.
    MottoFileContent->setLines(
        velmora::LoadCurrentMottoFile(m_state.MottoFolder, m_state.Settings.CurrentMottoFile));
}

void TVelmoraMainForm::ReadMottoText(int direction) {
    // The free function works out the new position and text; this method carries out what it
    // reports. Direction is -1 for the previous motto, 1 for the next and 0 at start-up.
    const MottoReading reading =
        velmora::ReadMottoText(MottoFileContent->lines(), m_state.Settings.CurrentFileLineNumber,
                               m_state.Settings.MaxMottoLines, direction);
    // Without a change the editor is left alone, since setPlainText would discard its undo history
    // and cursor position.
    if (reading.editorChanged)
        memMotto->setPlainText(oneLineText(reading.editorLines));
    // Updated before storing, so the program moves on to the new line even if the store fails.
    m_state.Settings.CurrentFileLineNumber = reading.CurrentFileLineNumber;
    if (reading.storeLineNumber)
        storeCurrentFileLineNumber(m_state.Settings.CurrentFileLineNumber);
}

void TVelmoraMainForm::tbPrevMottoClick(QObject*) {
    ReadMottoText(-1);
}
void TVelmoraMainForm::tbNextMottoClick(QObject*) {
    ReadMottoText(1);
}

// Canvas and wallpaper --------------------------------------------------------------------

void TVelmoraMainForm::tbtnRefreshClick(QObject*) {
    CanvasSync sync{Image1};
    const RefreshResult result =
        refreshCanvas(Image1->canvas(), m_state.Canvas, m_state.Settings.CurrentMottoFile);
    // Reached only when the refresh succeeded. startupRefresh compares this count to learn whether
    // the canvas was redrawn meanwhile.
    ++m_canvasRedraws;
    setStatusPanelText(1, result.resolutionText);
    setStatusPanelText(2, result.mottoFileText);
    setStatusPanelText(3, result.wallpaperText);
}

void TVelmoraMainForm::tbtnDrawMottoClick(QObject* Sender) {
    // A refresh that throws ends the command here, before anything is drawn.
    if (m_state.Settings.RefreshBeforeDraw)
        tbtnRefreshClick(Sender);
    CanvasSync sync{Image1};
    const MottoDrawResult result = drawMotto(
        Image1->canvas(), editorLines(plainTextFromRaw(memMotto->document()->toRawText())),
        canvasFont(m_look), colorValueToQColor(m_look.FontColor), m_state.Settings);
    // Nothing was placed, so the count and the scroll position stay as they are.
    if (!result.placed)
        return;
    ++m_canvasRedraws;
    // The sync object would do this only on return, but the scroll positions below need the
    // control's new size now.
    Image1->canvasChanged();
    // Placement is in canvas pixels, the view in logical ones.
    const qreal ratio = Image1->devicePixelRatioF();
    // Sizes are scaled up for the calculation and the result is scaled back. At ratio 2, an 800 ×
    // 600 control counts as 1600 × 1200, and a position of (400, 200) becomes (200, 100) for the
    // scroll bars.
    const QPoint position =
        scrollPositions(result.placement, (QSizeF(Image1->size()) * ratio).toSize(),
                        (QSizeF(ScrollBox1->viewport()->size()) * ratio).toSize()) /
        ratio;
    ScrollBox1->verticalScrollBar()->setValue(position.y());
    ScrollBox1->horizontalScrollBar()->setValue(position.x());
}

void TVelmoraMainForm::tbtnApplyWallClick(QObject*) {
    // If applying throws, the status panel keeps its earlier text.
    const QString file = applyWallpaper(Image1->canvas(), m_state.PersonalFolder);
    setStatusPanelText(3, file);
}

void TVelmoraMainForm::tbtnRestoreWallClick(QObject* Sender) {
    // The refresh follows so that the canvas shows the restored wallpaper; a restore that throws
    // skips it. Tray runs this same handler through the callback given to it by the constructor.
    restoreOriginalWallpaper();
    tbtnRefreshClick(Sender);
}

void TVelmoraMainForm::tbtnSaveWallpaperClick(QObject*) {
    const QString path = SavePictureDialog1->run(exportStartFolder(applicationDir()));
    // An empty path means there is no file to write.
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors are stacked, so each one set needs its own restore. The destructor does it
    // even if the export throws, before an error box can appear under a wait cursor.
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    exportJpeg(Image1->canvas(), path);
}

// The motto's look commands ------------------------------------------------------------------

void TVelmoraMainForm::tbtnSetFontClick(QObject*) {
    FontDialog1->setChoice(m_look);
    if (!FontDialog1->run())
        return;
    const MottoLook chosen = FontDialog1->choice();
    // Only the font fields are taken from the dialog; the background colour stays the one in
    // m_look.
    MottoLook look = m_look;
    look.FontName = chosen.FontName;
    look.FontSize = chosen.FontSize;
    look.FontColor = chosen.FontColor;
    look.FontCharset = chosen.FontCharset;
    look.FontStyle = chosen.FontStyle;
    setMottoLook(look);
    // Comes after the look is applied, so the editor shows the choice even when storing it fails.
    storeFontLook(m_look);
}

void TVelmoraMainForm::tbtnSetBackColorClick(QObject*) {
    if (!ColorDialog1->run(colorValueToQColor(m_look.BackgroundColor)))
        return;
    MottoLook look = m_look;
    look.BackgroundColor = qColorToColorValue(ColorDialog1->chosen());
    setMottoLook(look);
    storeBackgroundColor(m_look.BackgroundColor);
}

// Commands of the other windows ---------------------------------------------------------------

void TVelmoraMainForm::tbtnPreferencesClick(QObject*) {
    if (!PagesDlg)
        return;
    // Gives the preferences code the live settings and callbacks into this window. The lambdas
    // hold this, and host lives until runPreferences returns.
    const PreferencesHost host{
        m_state.Settings,
        m_state.MottoFolder,
        [this](int msec) { Timer1->setMinutes(msec / 60000); },
        [this](const QString& file) { setStatusPanelText(2, file); },
        [this] { LoadCurrentMottoFile(); },
        [this](int direction) { ReadMottoText(direction); },
    };
    runPreferences(*PagesDlg, host);
}

void TVelmoraMainForm::tbtnAboutClick(QObject*) {
    if (AboutBox)
        AboutBox->exec();
}

void TVelmoraMainForm::ToolButton3Click(QObject*) {
    shell().openUrl(MottoWebsiteAddress);
}

void TVelmoraMainForm::mnuHelpClick(QObject*) {
    const QString path = programFilesFolder(applicationDir()) + QStringLiteral("/Readme.txt");
    // A folder of that name does not count; the message then shows the path that was tried.
    if (QFileInfo(path).isFile())
        shell().openTextFile(path);
    else
        messages().showMessage(QStringLiteral("没有找到帮助文件:") +
                               QDir::toNativeSeparators(path));
}

void TVelmoraMainForm::Image1DblClick(QObject*) {
    // Made afresh for each double-click from the canvas as it stands, and gone once exec returns.
    TPreviewForm PreviewForm(Image1->canvas());
    PreviewForm.exec();
}

} // namespace velmora
