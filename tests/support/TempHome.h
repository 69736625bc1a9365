#pragma once

#include <QString>
#include <QTemporaryDir>

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object,
// so no test reads or writes the real user's store, documents or desktop.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const;         // $XDG_CONFIG_HOME
    QString dataHome() const;           // $XDG_DATA_HOME
    QString storeFile() const;          // $XDG_CONFIG_HOME/velmora/user.reg
    QString documents() const;          // ~/Documents
    QString desktop() const;            // ~/Desktop

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[6] {};
};
