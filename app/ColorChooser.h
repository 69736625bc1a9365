#pragma once

#include "app/NextAnswer.h"

#include <QColor>
#include <QColorDialog>

#include <optional>

namespace velmora {

// The system colour chooser, default options, with a seam that lets tests answer it.
class ColorChooser : public QColorDialog, public NextAnswer<ColorChooser, std::optional<QColor>> {
    Q_OBJECT
public:
    explicit ColorChooser(QWidget* parent = nullptr);

    // Shows the dialog modally with `initial` selected; true on OK. A queued answer is taken
    // instead of showing it.
    bool run(const QColor& initial);
    QColor chosen() const { return m_chosen; }

    static QColor lastOffered();

private:
    QColor m_chosen;
};

} // namespace velmora
