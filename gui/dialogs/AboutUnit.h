// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QDialog>
#include <QString>

class LinkLabel;
class QFrame;
class QLabel;
class QPushButton;
class QUrl;

// Opens a link in the program the desktop has for it (browser, mail program); false when none took it.
using LinkOpener = std::function<bool(const QUrl &)>;

// The desktop's own opener.
LinkOpener desktopLinkOpener();

// The About box: the program's icon, name and version (read from the version record of the given
// executable file), a copyright notice and two links. Shown modally by the About command, which
// builds a fresh box each time.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    TAboutBox(QString executablePath, LinkOpener openLink, QWidget *parent = nullptr);

    // Components, by the names they are known by.
    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Copyright = nullptr;
    LinkLabel *URL = nullptr;
    QPushButton *OKButton = nullptr;
    LinkLabel *Author = nullptr;
    QLabel *VersionLabel = nullptr;

    void URLClick(QObject *Sender);
    void MailClick(QObject *Sender);
    void FormCreate(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_executablePath;
    LinkOpener m_openLink;
    bool m_placed = false;
};
