#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace velmora {

// One running instance per user: a lock file plays the named mutex, a local socket that only
// the same user can open carries a second start's request to come to the front.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance (it now holds the lock and listens).
    // False when another instance holds it; that instance has then been asked to come to
    // the front, if it answers, with the activation token this process was started with.
    bool acquire();

    QString lockPath() const;
    QString socketName() const;

signals:
    // token: the second start's activation token from its launcher; empty when it had none.
    void activationRequested(const QString& token);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmora
