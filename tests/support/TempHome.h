#pragma once

#include <QString>
#include <QTemporaryDir>

#include "ScopedUserKey.h"

// Points HOME and the XDG folders (on Windows the shell's Documents, Desktop, Pictures and
// roaming AppData, and HKEY_CURRENT_USER at a fresh key) at a fresh temporary folder for the
// life of the object, so no test reads or writes the real user's store, documents or desktop,
// nor what an earlier test left there.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const; // $XDG_CONFIG_HOME
    QString dataHome() const;   // $XDG_DATA_HOME
    QString storeFile() const;  // $XDG_CONFIG_HOME/velmora/user.reg
    QString documents() const;  // ~/Documents
    QString desktop() const;    // ~/Desktop

private:
    QTemporaryDir m_dir;
    ScopedUserKey m_userKey;
    QByteArray m_saved[6]{};
};
