// The tray icon on a real X server with a notification-area host (trayer), driven by real input.

#include "MainFormFixture.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include "app/NotificationIcon.h"

namespace {

// Real pointer input through the X server's test extension.
void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

// Where the icon is on the screen, once the host shows it (null before). Qt reports the icon's
// place inside the host's panel, so ask the X server for its absolute position.
QPoint iconCentre()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0)
            continue;
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(widget->winId())});
        xwininfo.waitForFinished();
        const QString info = QString::fromUtf8(xwininfo.readAllStandardOutput());
        if (!info.contains(QStringLiteral("Map State: IsViewable")))
            return {};
        const auto number = [&](const QString &label) {
            const int at = info.indexOf(label);
            return at < 0 ? -1 : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        return QPoint(number(QStringLiteral("Absolute upper-left X:")) + number(QStringLiteral("Width:")) / 2,
                      number(QStringLiteral("Absolute upper-left Y:")) + number(QStringLiteral("Height:")) / 2);
    }
    return {};
}

QStringList moveTo(const QPoint &p)
{
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

} // namespace

class TrayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void iconIsDockedWithItsHint();
    void doubleClickShowsTheWindow();
    void menuOpensWhereTheRightButtonIsReleased();
    void closeAndMinimiseOnlyHide();
    void setupLeavesAShownWindowWhereItIs();

private:
    std::unique_ptr<TMainForm> m_form;
};

void TrayTest::initTestCase()
{
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TrayTest::init()
{
    m_form = makeMainForm();
    // Docked: the host has given the icon its place and shows it.
    QTRY_VERIFY_WITH_TIMEOUT(!iconCentre().isNull(), 10000);
}

void TrayTest::cleanup()
{
    m_form.reset();
    QTest::qWait(50);
}

void TrayTest::iconIsDockedWithItsHint()
{
    QVERIFY(m_form->usesTray());
    QCOMPARE(m_form->TrayIcon->systemTrayIcon()->toolTip(), QStringLiteral("Tapestrel"));
    QCOMPARE(m_form->TrayIcon->systemTrayIcon()->contextMenu(), m_form->IconPopupMenu);
    QVERIFY(m_form->TrayIcon->systemTrayIcon()->isVisible());
    // Nothing but the icon at start.
    QVERIFY(!m_form->isVisible());
}

void TrayTest::doubleClickShowsTheWindow()
{
    xdotool(moveTo(iconCentre()) + QStringList{"click", "--repeat", "2", "--delay", "60", "1"});
    QTRY_VERIFY(m_form->isVisible());
    QVERIFY(!m_form->isMinimized());
}

void TrayTest::menuOpensWhereTheRightButtonIsReleased()
{
    const QPoint centre = iconCentre();
    xdotool(moveTo(centre) + QStringList{"mousedown", "3"});
    QTest::qWait(300);
    QVERIFY2(!m_form->IconPopupMenu->isVisible(), "the menu waits for the release");
    xdotool({QStringLiteral("mouseup"), QStringLiteral("3")});
    QTRY_VERIFY(m_form->IconPopupMenu->isVisible());
    // Opened at the mouse position (moved back on screen where it would stick out).
    const QRect menu = m_form->IconPopupMenu->geometry();
    QVERIFY2(qAbs(menu.left() - centre.x()) <= menu.width() && qAbs(menu.top() - centre.y()) <= menu.height() + 30,
             qPrintable(QStringLiteral("menu at %1,%2").arg(menu.left()).arg(menu.top())));
    m_form->IconPopupMenu->hide();
}

void TrayTest::closeAndMinimiseOnlyHide()
{
    m_form->ActionSetupExecute(m_form.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

    QVERIFY(!m_form->close());
    QTRY_VERIFY(!m_form->isVisible());
    QVERIFY(m_form->TrayIcon->systemTrayIcon()->isVisible());

    m_form->ActionSetupExecute(m_form.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->showMinimized();
    QTRY_VERIFY(!m_form->isVisible());

    // Back from the tray, not minimised.
    m_form->ActionSetupExecute(m_form.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(!m_form->isMinimized());
}

void TrayTest::setupLeavesAShownWindowWhereItIs()
{
    m_form->ActionSetupExecute(m_form.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->move(40, 50);
    QTRY_COMPARE(m_form->pos(), QPoint(40, 50));
    m_form->ActionSetupExecute(m_form.get());
    QTest::qWait(50);
    QCOMPARE(m_form->pos(), QPoint(40, 50));
}

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
