#pragma once

#include "app/NextAnswer.h"

#include <QFileDialog>
#include <QString>

namespace velmora {

// The JPEG export dialog: title "图片保存为JPG", file name "MyMottoWallpaper" at first and
// then the path chosen last, default extension jpg, overwrite prompt, the folder set by the
// caller before every showing. Tests answer it through the seam instead of a user.
// The seam's answer is the chosen path; an empty one is Cancel.
class SavePictureDialog : public QFileDialog, public NextAnswer<SavePictureDialog, QString> {
    Q_OBJECT
public:
    explicit SavePictureDialog(QWidget* parent = nullptr);

    // Shows the dialog modally from `folder`; the chosen path, or empty on cancel.
    QString run(const QString& folder);

    static QString lastFolder();   // the folder of the latest run()
    static QString lastFileName(); // the file name the latest run() started with

private:
    QString m_fileName = QStringLiteral("MyMottoWallpaper");
};

} // namespace velmora
