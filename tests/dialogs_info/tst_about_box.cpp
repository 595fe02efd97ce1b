// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "DesignFont.h"
#include "ModalBox.h"
#include "gui/dialogs/AboutUnit.h"
#include "gui/dialogs/LinkLabel.h"

// The About box: its version line from an executable's record, its layout, its two links, and
// boxes that leave nothing behind.
class TestAboutBox : public QObject
{
    Q_OBJECT

    QList<QUrl> m_opened;
    bool m_openerResult = true;

    LinkOpener recordingOpener()
    {
        return [this](const QUrl &url) {
            m_opened.append(url);
            return m_openerResult;
        };
    }

    static QList<TAboutBox *> openBoxes()
    {
        QList<TAboutBox *> boxes;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<TAboutBox *>(widget))
                boxes.append(box);
        return boxes;
    }

    // The About command's shape: a fresh box, shown modally, freed when it returns.
    QString runAboutCommand(const std::function<void(TAboutBox &)> &whileOpen)
    {
        TAboutBox box(QStringLiteral(TAPESTREL_EXECUTABLE), recordingOpener());
        QString shown;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *open = qobject_cast<TAboutBox *>(modal);
            QVERIFY(open);
            shown = open->VersionLabel->text();
            whileOpen(*open);
        });
        box.exec();
        return shown;
    }

    static void clickAt(QWidget *widget, QPoint at = {})
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
    }

private Q_SLOTS:
    void initTestCase() { useDesignFont(); }
    void init()
    {
        m_opened.clear();
        m_openerResult = true;
    }

    void versionFromTheRecord_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("label");
        QTest::newRow("the program, 1.5.1.6")
            << QStringLiteral(TAPESTREL_EXECUTABLE) << QStringLiteral("Version 1.5.1");
        QTest::newRow("two-digit part, 2.10.0.3")
            << QStringLiteral(VERSION_SAMPLE) << QStringLiteral("Version 2.10.0");
        QTest::newRow("no such file")
            << QStringLiteral("/nonexistent/tapestrel") << QStringLiteral("Version unknown");
        QTest::newRow("an executable without a record")
            << QCoreApplication::applicationFilePath() << QStringLiteral("Version unknown");
    }

    void versionFromTheRecord()
    {
        QFETCH(QString, executable);
        QFETCH(QString, label);
        const TAboutBox box(executable, recordingOpener());
        QCOMPARE(box.VersionLabel->text(), label);
        // The build number is never shown, nor a placeholder for it.
        QVERIFY(!box.VersionLabel->text().contains(QStringLiteral("Build")));
        QCOMPARE(box.VersionLabel->text().count(QLatin1Char('.')), label.count(QLatin1Char('.')));
        // Without a record the reason is at hand for whoever looks, and nothing else changes.
        if (label == QStringLiteral("Version unknown"))
            QVERIFY(box.VersionLabel->toolTip().contains(executable));
    }

    void layout()
    {
        TAboutBox box(QStringLiteral(TAPESTREL_EXECUTABLE), recordingOpener());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.windowTitle(), QStringLiteral("About..."));
        QCOMPARE(box.size(), QSize(225, 132));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QCOMPARE(box.windowType(), Qt::Tool);
        QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

        QCOMPARE(box.Panel1->geometry(), QRect(8, 8, 209, 81));
        QCOMPARE(box.ProgramIcon->geometry(), QRect(8, 8, 32, 32));
        QVERIFY(!box.ProgramIcon->pixmap().isNull());
        QCOMPARE(box.OKButton->geometry(), QRect(75, 100, 75, 25));
        QCOMPARE(box.OKButton->text(), QStringLiteral("OK"));
        QVERIFY(box.OKButton->isDefault());
        QCOMPARE(box.ProductName->text(), QStringLiteral("Tapestrel"));
        QVERIFY(box.ProductName->font().bold());

        // Labels at their places, widened (never moved up or down) only when the font needs it;
        // all inside the panel, none over another.
        const struct
        {
            QWidget *label;
            QRect place;
        } labels[] = { { box.ProductName, { 56, 12, 109, 13 } }, { box.VersionLabel, { 56, 28, 103, 13 } },
            { box.Copyright, { 9, 44, 83, 13 } }, { box.Author, { 99, 44, 56, 13 } },
            { box.URL, { 8, 60, 191, 13 } } };
        for (const auto &[label, place] : labels) {
            QCOMPARE(label->parentWidget(), box.Panel1);
            QCOMPARE(label->y(), place.y());
            QVERIFY2(label->width() >= place.width(), qPrintable(label->objectName()));
            QVERIFY2(box.Panel1->rect().contains(label->geometry()), qPrintable(label->objectName()));
            QVERIFY2(label->width() <= label->sizeHint().width() || label->width() == place.width(),
                qPrintable(label->objectName()));
        }
        QVERIFY(box.Author->x() >= 99);
        QVERIFY(!box.Copyright->geometry().intersects(box.Author->geometry()));

        // The two links look like links; nothing else does.
        for (QLabel *link : { static_cast<QLabel *>(box.URL), static_cast<QLabel *>(box.Author) }) {
            QCOMPARE(link->foregroundRole(), QPalette::Link);
            QVERIFY(link->font().underline());
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(box.URL->text(), box.URL->toolTip());
        QVERIFY(box.URL->wordWrap());
        QCOMPARE(box.Copyright->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!box.Copyright->font().underline());
    }

    void linksOpenTheirHints()
    {
        TAboutBox box(QStringLiteral(TAPESTREL_EXECUTABLE), recordingOpener());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(QUrl(box.URL->toolTip()).scheme().startsWith(QStringLiteral("http")));
        QCOMPARE(QUrl(box.Author->toolTip()).scheme(), QStringLiteral("mailto"));

        clickAt(box.URL);
        clickAt(box.Author);
        QCOMPARE(m_opened, (QList<QUrl> { QUrl(box.URL->toolTip()), QUrl(box.Author->toolTip()) }));

        // Changing a target is changing its hint.
        box.Author->setToolTip(QStringLiteral("mailto:someone@example.invalid"));
        clickAt(box.Author);
        QCOMPARE(m_opened.last(), QUrl(QStringLiteral("mailto:someone@example.invalid")));

        // Nothing else is a link, and a press that slides off a link before release is no click.
        m_opened.clear();
        for (QWidget *other : std::initializer_list<QWidget *> {
                 box.ProductName, box.VersionLabel, box.Copyright, box.ProgramIcon, box.Panel1 })
            clickAt(other, QPoint(2, 2));
        QTest::mousePress(box.URL, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseRelease(box.URL, Qt::LeftButton, Qt::NoModifier, QPoint(-5, 2));
        QTest::mouseClick(box.URL, Qt::RightButton);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(box.isVisible());
    }

    // The links are drawn in the palette's link colour (a dark palette's light blue, not a fixed
    // blue that reads 1.9:1 on it), take the focus by Tab, and open on Space or Enter.
    void linksFromTheKeyboardInThePalettesColour()
    {
        TAboutBox box(QStringLiteral(TAPESTREL_EXECUTABLE), recordingOpener());
        QPalette dark = box.palette();
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
        box.setPalette(dark);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        const QImage drawn = box.URL->grab().toImage();
        int linkPixels = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                QVERIFY2(c != QColor(Qt::blue), "no fixed blue");
                linkPixels += c == dark.color(QPalette::Link);
            }
        QVERIFY(linkPixels > 0);

        QCOMPARE(QApplication::focusWidget(), box.OKButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box.URL);
        QTest::keyClick(box.URL, Qt::Key_Space);
        QTest::keyClick(box.URL, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box.Author);
        QTest::keyClick(box.Author, Qt::Key_Return);
        QCOMPARE(m_opened, (QList<QUrl> { QUrl(box.URL->toolTip()), QUrl(box.Author->toolTip()) }));
        QVERIFY(box.isVisible());
    }

    // A link that no program takes does nothing visible: no message, the box stays as it was.
    void aLinkNobodyOpensShowsNothing()
    {
        m_openerResult = false;
        bool otherWindow = false;
        runAboutCommand([&](TAboutBox &box) {
            clickAt(box.URL);
            clickAt(box.Author);
            QTest::qWait(50);
            otherWindow = QApplication::activeModalWidget() != &box;
            box.OKButton->click();
        });
        QCOMPARE(m_opened.size(), 2);
        QVERIFY(!otherWindow);
    }

    // OK and Enter close the box with OK; Escape does not close it.
    void closing()
    {
        TAboutBox box(QStringLiteral(TAPESTREL_EXECUTABLE), recordingOpener());
        bool openAfterEscape = false;
        ModalWatcher watcher([&](QWidget *modal) {
            QTest::keyClick(modal, Qt::Key_Escape);
            openAfterEscape = modal->isVisible();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QVERIFY(openAfterEscape);
    }

    // Two opens in a row show the same and leave no box behind; a box opened over another (About
    // from the tray menu while one is open) closes first and both are gone after.
    void openingTwiceLeavesNoBox()
    {
        const auto pressOk = [](TAboutBox &box) {
            box.OKButton->click();
        };
        const QString first = runAboutCommand(pressOk);
        QVERIFY(openBoxes().isEmpty());
        QCOMPARE(runAboutCommand(pressOk), first);
        QVERIFY(openBoxes().isEmpty());

        int boxesWhileNested = 0;
        runAboutCommand([&](TAboutBox &outer) {
            runAboutCommand([&](TAboutBox &inner) {
                boxesWhileNested = int(openBoxes().size());
                inner.OKButton->click();
            });
            QCOMPARE(QApplication::activeModalWidget(), &outer);
            outer.OKButton->click();
        });
        QCOMPARE(boxesWhileNested, 2);
        QVERIFY(openBoxes().isEmpty());
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_about_box.moc"
