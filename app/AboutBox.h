#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace velmora {

class ClickLabel;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The address Label1 shows and opens; the program's own files by default.
    QString homepage() const { return m_homepage; }
    void setHomepage(const QString& address);

    // The author's two name forms: the usual one, and the one a Ctrl+Alt double-click shows.
    static const QString AuthorFirstName;
    static const QString AuthorSecondName;

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    ClickLabel* Label2;
    QLabel* Label3;
    QLabel* Copyright;
    ClickLabel* lblAuthor;
    QLabel* Comments;
    ClickLabel* lblEmail;
    ClickLabel* Label1;
    QPushButton* OKButton;

    void Label1Click();
    void Label2Click();
    void lblEmailDblClick();
    void lblAuthorMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, bool doubleClick);

private:
    QString m_homepage;
};

} // namespace velmora
