// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/AboutUnit.h"

#include <QDesktopServices>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "gui/dialogs/DialogLook.h"
#include "gui/dialogs/LinkLabel.h"
#include "system/AppError.h"
#include "system/VersionRecord.h"

namespace {

// Ours to choose: the maker's web page and the author's mail address.
const QString CopyrightText = QStringLiteral("Copyright © 2026");
const QString AuthorText = QStringLiteral("Orvendale");
const QString AuthorLink = QStringLiteral("mailto:tapestrel@tapestrel.invalid");
const QString WebPage = QStringLiteral("https://tapestrel.invalid/");

} // namespace

LinkOpener desktopLinkOpener()
{
    return [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
}

TAboutBox::TAboutBox(QString executablePath, LinkOpener openLink, QWidget *parent)
    : QDialog(parent)
    , m_executablePath(std::move(executablePath))
    , m_openLink(std::move(openLink))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About..."));
    // A tool window: small title bar with a close box only, not resizable.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(225, 132);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 209, 81);
    // Lowered outside, raised inside: the etched frame.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 32, 32);
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/icons/tapestrel.svg")).pixmap(QSize(32, 32)));

    const auto makeLabel = [this](const char *name, const QString &text, QRect place) {
        auto *label = new QLabel(text, Panel1);
        label->setObjectName(QString::fromLatin1(name));
        placeLabel(*label, place);
        return label;
    };
    ProductName = makeLabel("ProductName", QStringLiteral("Tapestrel"), { 56, 12, 109, 13 });
    QFont bold;
    bold.setBold(true);
    ProductName->setFont(bold);
    placeLabel(*ProductName, { 56, 12, 109, 13 });
    Copyright = makeLabel("Copyright", CopyrightText, { 9, 44, 83, 13 });

    URL = new LinkLabel(WebPage, Panel1);
    URL->setObjectName(QStringLiteral("URL"));
    URL->setToolTip(WebPage);
    URL->setWordWrap(true);
    URL->setGeometry(8, 60, 191, 13);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(75, 100, 75, 25);
    OKButton->setDefault(true);

    // The author's name follows the copyright notice on its line, and moves along when the
    // desktop's font makes the notice wider than its place.
    Author = new LinkLabel(AuthorText, Panel1);
    Author->setObjectName(QStringLiteral("Author"));
    Author->setToolTip(AuthorLink);
    placeLabel(*Author, { std::max(99, Copyright->geometry().right() + 5), 44, 56, 13 });

    VersionLabel = makeLabel("VersionLabel", QStringLiteral("Version 0.0.0 (Build 0)"), { 56, 28, 103, 13 });

    // OK has the focus, so Enter closes the box; Tab reaches the two links, whose Space or Enter
    // open them.
    setTabOrder(OKButton, URL);
    setTabOrder(URL, Author);
    OKButton->setFocus();

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(URL, &LinkLabel::clicked, this, [this] { URLClick(URL); });
    connect(Author, &LinkLabel::clicked, this, [this] { MailClick(Author); });

    FormCreate(this);
    scaleToDesktopFont(*this);
}

void TAboutBox::FormCreate(QObject *)
{
    // The version is major.minor.release; the build number is not shown.
    try {
        const VersionRecord record = readVersionRecord(m_executablePath);
        const quint32 major = record.fileVersionMS >> 16;
        const quint32 minor = record.fileVersionMS & 0xFFFF;
        const quint32 release = record.fileVersionLS >> 16;
        VersionLabel->setText(QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(release));
    } catch (const AppError &error) {
        // The box is still worth showing without its version; the reason is there for whoever
        // hovers over the label.
        VersionLabel->setText(QStringLiteral("Version unknown"));
        VersionLabel->setToolTip(error.message());
    }
    // A long version widens the label rather than being cut off.
    placeLabel(*VersionLabel, { 56, 28, 103, 13 });
}

// The links open whatever their hints hold; whether a program takes them is not reported.
void TAboutBox::URLClick(QObject *)
{
    m_openLink(QUrl(URL->toolTip()));
}

void TAboutBox::MailClick(QObject *)
{
    m_openLink(QUrl(Author->toolTip()));
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // There is no cancel button, so Escape does not close the box.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    if (!m_placed) {
        centreOnScreen(*this);
        m_placed = true;
    }
    QDialog::showEvent(event);
}
