#pragma once

#include <QFileDialog>
#include <QString>

namespace velmora {

// The JPEG export dialog: title "图片保存为JPG", file name "MyMottoWallpaper" at first and
// then the path chosen last, default extension jpg, overwrite prompt, the folder set by the
// caller before every showing. Tests answer it through the seam instead of a user.
class SavePictureDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit SavePictureDialog(QWidget* parent = nullptr);

    // Shows the dialog modally from `folder`; the chosen path, or empty on cancel.
    QString run(const QString& folder);

    static void setNextAnswer(const QString& path); // empty: Cancel
    static void clearNextAnswer();
    static QString lastFolder();   // the folder of the latest run()
    static QString lastFileName(); // the file name the latest run() started with

private:
    QString m_fileName = QStringLiteral("MyMottoWallpaper");
};

} // namespace velmora
