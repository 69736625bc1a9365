#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace velmora {

class TPreviewMemo;
class TRadioGroup;
class TSpinEdit;

// The preferences dialog: page "常规" with the position, flags, margins and the desktop
// shortcut button; page "座右铭" with the motto file browser. One instance lives for the whole
// run; the preferences command (PreferencesCommand.h) fills it, shows it and reads it back.
// Each control's name is also its objectName.
class TPagesDlg : public QDialog {
    Q_OBJECT
public:
    enum Result { ResultOK = 1, ResultCancel = 2 };

    explicit TPagesDlg(QWidget* parent = nullptr);

    // The folder the browser loads motto files from (MottoFolder, set at every preparation).
    QString MottoFilePath;
    bool MottoFileChanged = false; // the file choice changed during this showing
    bool MottoLineChanged = false; // the line number changed during this showing

    // Refills the preview from MottoFilePath + the combo box's text; empty when the name is
    // empty or names no file. Throws PlatformError when the file exists but cannot be read.
    void LoadMottoFile();
    // Caret to the start of line lineNo (1-based) without a selection, focus to the preview
    // and, with scroll, that line to the top. Line numbers past the one after the last line
    // are ignored; it ends silently where the preview cannot take the focus.
    void GotoLine(int lineNo, bool scroll);

    // Handlers.
    void FormShow();
    void cboxMottoFilesChange();
    void memPreviewMouseDown();
    void memPreviewKeyUp();
    void seFileLineNumberClick();
    void seFileLineNumberChange();
    void TabSheet2Show();
    void lbMottoFilePathClick();
    void BitBtn1Click();

    void setVisible(bool visible) override;

public slots:
    void accept() override; // closes with 1
    void reject() override; // Esc, Cancel and the close box: 2

public:
    QFrame* Panel1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QFrame* Panel2;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Page "常规".
    TRadioGroup* rgPosition;
    QCheckBox* cbRefreshBeforeDraw;
    QCheckBox* cbRestoreWhenExit;
    QCheckBox* cbCleanupWhenExit;
    QPushButton* BitBtn1;
    QCheckBox* cbVerticalText;
    QLabel* Label5;
    TSpinEdit* seXMargin;
    QLabel* Label6;
    TSpinEdit* seYMargin;

    // Page "座右铭".
    QLabel* Label3;
    TSpinEdit* seMaxMottoLines;
    QLabel* lbl1;
    TSpinEdit* seAutoSwitch;
    QLabel* lbl2;
    QLabel* Label4;
    QLabel* lbMottoFilePath;
    QLabel* Label1;
    QComboBox* cboxMottoFiles;
    QLabel* Label2;
    TSpinEdit* seFileLineNumber;
    TPreviewMemo* memPreview;

    // Sets the combo box's text from the program: no change event, and the list's current
    // item follows the text so that leaving the field raises nothing either.
    void setMottoFileText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createGeneralPage();
    void createMottoPage();
    void setTabOrders();
    void syncComboIndex();
    void centreOnScreen();
};

} // namespace velmora
