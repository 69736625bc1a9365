#pragma once

#include <QObject>
#include <memory>

namespace velmora {

// The notification areas that can show the program's icon: a StatusNotifierItem watcher with
// a host registered on the session bus, or an XEmbed tray manager on the X display. Says
// whether one is there, and tells when one starts (also a new one in place of another). Qt
// picks D-Bus or XEmbed once, when the first icon is made, so the icon waits for this; after
// that only the kind Qt picked counts. On Windows the taskbar is always there.
class TrayHosts : public QObject {
    Q_OBJECT
public:
    explicit TrayHosts(QObject* parent = nullptr);
    ~TrayHosts() override;

    bool present() const;
    // Qt has made its icon: over D-Bus if a StatusNotifier host was there, else XEmbed.
    void iconMade();
    // Looks at what the display offers no notice of (the XEmbed manager's selection), on the
    // connections already open; the owner calls it every second.
    void poll();

signals:
    void hostStarted();

private slots:
    void checkStatusNotifier();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmora
