#pragma once

#include "app/MessageBoxes.h"

#include <QApplication>

namespace velmora {

// The application object. A platform error that a handler lets pass ends that handler's
// chain at the top of event dispatch and is shown in the standard error box; the program
// then goes on with the next event.
class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    VelmoraApplication(int& argc, char** argv);
    ~VelmoraApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    MessageBoxes m_boxes;
};

} // namespace velmora
