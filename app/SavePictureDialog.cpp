/*
 * Gets the path for a JPEG file, either from an answer queued beforehand or by showing the dialog,
 * and treats both results alike. Each run() records its starting folder and name in two file-wide
 * variables that the static getters read, while the name to propose next stays with the dialog
 * object.
 */
#include "app/SavePictureDialog.h"

#include <utility>

namespace velmora {
namespace {
QString g_lastFolder;
QString g_lastFileName;
} // namespace

SavePictureDialog::SavePictureDialog(QWidget* parent) : QFileDialog(parent) {
    setWindowTitle(QStringLiteral("图片保存为JPG"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(QStringLiteral("jpg"));
    // Qt separates patterns with blanks.
    setNameFilters({QStringLiteral("All (*.jpg *.jpeg)"), QStringLiteral("JPEG Image File (*.jpg)"),
                    QStringLiteral("JPEG Image File (*.jpeg)")});
}

QString SavePictureDialog::run(const QString& folder) {
    g_lastFolder = folder;
    // Holds the proposal, not the result: "MyMottoWallpaper" on an object's first run, whatever is
    // chosen then.
    g_lastFileName = m_fileName;
    QString chosen;
    if (auto answer = takeNextAnswer()) {
        chosen = std::move(*answer);
    } else {
        setDirectory(folder);
        selectFile(m_fileName);
        if (exec() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().first();
    }
    // A cancel keeps the earlier proposal.
    if (!chosen.isEmpty())
        m_fileName = chosen;
    return chosen;
}

QString SavePictureDialog::lastFolder() {
    return g_lastFolder;
}
QString SavePictureDialog::lastFileName() {
    return g_lastFileName;
}

} // namespace velmora
