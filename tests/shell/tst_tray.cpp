// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon on a real X server with a notification-area host (trayer), driven by real input.

#include <optional>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "MainFormFixture.h"
#include "gui/dialogs/AboutUnit.h"
#include "gui/tray/NotificationIcon.h"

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
        xwininfo.start(
            QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(widget->winId()) });
        xwininfo.waitForFinished();
        const QString info = QString::fromUtf8(xwininfo.readAllStandardOutput());
        if (!info.contains(QStringLiteral("Map State: IsViewable")))
            return {};
        const auto number = [&](const QString &label) {
            const int at = info.indexOf(label);
            return at < 0 ? -1
                          : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        return QPoint(number(QStringLiteral("Absolute upper-left X:")) + number(QStringLiteral("Width:")) / 2,
            number(QStringLiteral("Absolute upper-left Y:")) + number(QStringLiteral("Height:")) / 2);
    }
    return {};
}

QStringList moveTo(const QPoint &p)
{
    return { QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()) };
}

QString xwininfo(WId window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window) });
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool underWindowManager()
{
    return qEnvironmentVariable("TAPESTREL_TEST_WM") != QStringLiteral("none");
}

// Asks the window manager to hide (iconify) a window through _NET_WM_STATE, as pagers do.
void requestHiddenState(WId window)
{
    auto *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto atom = [&](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom("_NET_WM_STATE");
    event.data.data32[0] = 1; // add
    event.data.data32[1] = atom("_NET_WM_STATE_HIDDEN");
    event.data.data32[3] = 1; // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

// The colour the X server shows at a point of the screen.
QColor screenColour(const QPoint &p)
{
    QProcess process;
    process.start(QStringLiteral("import"),
        { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
            QStringLiteral("1x1+%1+%2").arg(p.x()).arg(p.y()), QStringLiteral("-depth"), QStringLiteral("8"),
            QStringLiteral("txt:-") });
    process.waitForFinished();
    static const QRegularExpression hex(QStringLiteral("#([0-9A-Fa-f]{6})"));
    const auto match = hex.match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? QColor(QLatin1Char('#') + match.captured(1)) : QColor();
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
    void menuWorksWhileAModalBoxIsOpen_data();
    void menuWorksWhileAModalBoxIsOpen();
    void minimiseHidesForRealAndSetupBringsItBackPainted_data();
    void minimiseHidesForRealAndSetupBringsItBackPainted();
    void outerSizeIsKeptOnceFramed();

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
    xdotool(moveTo(iconCentre()) + QStringList { "click", "--repeat", "2", "--delay", "60", "1" });
    QTRY_VERIFY(m_form->isVisible());
    QVERIFY(!m_form->isMinimized());
}

void TrayTest::menuOpensWhereTheRightButtonIsReleased()
{
    const QPoint centre = iconCentre();
    xdotool(moveTo(centre) + QStringList { "mousedown", "3" });
    QTest::qWait(300);
    QVERIFY2(!m_form->IconPopupMenu->isVisible(), "the menu waits for the release");
    xdotool({ QStringLiteral("mouseup"), QStringLiteral("3") });
    QTRY_VERIFY(m_form->IconPopupMenu->isVisible());
    // Opened at the mouse position (moved back on screen where it would stick out).
    const QRect menu = m_form->IconPopupMenu->geometry();
    QVERIFY2(
        qAbs(menu.left() - centre.x()) <= menu.width() && qAbs(menu.top() - centre.y()) <= menu.height() + 30,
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
    // A window manager places a window it maps some time after, and pos() gives a position asked
    // for at once, before the window manager has answered: on a loaded machine its placement can
    // come after a move. So each step waits until the position has held for half a second (at
    // Where, when given); each call of the check is one poll.
    const auto holds = [this](std::optional<QPoint> where) {
        QElapsedTimer held;
        held.start();
        return [this, where, held, last = m_form->pos()]() mutable {
            const QPoint now = m_form->pos();
            if (now != last || (where && now != *where))
                held.restart();
            last = now;
            return held.elapsed() >= 500;
        };
    };
    auto placed = holds(std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(placed(), 10000);
    const QPoint where(40, 50);
    m_form->move(where);
    auto moved = holds(where);
    QTRY_VERIFY_WITH_TIMEOUT(moved(), 10000);
    m_form->ActionSetupExecute(m_form.get());
    auto stays = holds(where);
    QTRY_VERIFY_WITH_TIMEOUT(stays(), 10000);
}

void TrayTest::menuWorksWhileAModalBoxIsOpen_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("error box") << "error";
    QTest::newRow("confirmation") << "confirmation";
    QTest::newRow("About box") << "about";
}

void TrayTest::menuWorksWhileAModalBoxIsOpen()
{
    QFETCH(QString, box);
    // The program's boxes block every other window of the program while they are open.
    std::unique_ptr<QDialog> modal;
    if (box == QStringLiteral("about")) {
        modal = std::make_unique<TAboutBox>(QString(), desktopLinkOpener());
    } else {
        modal = std::make_unique<QMessageBox>(
            box == QStringLiteral("error") ? QMessageBox::Critical : QMessageBox::Question,
            QStringLiteral("Tapestrel"), QStringLiteral("A box"),
            box == QStringLiteral("error") ? QMessageBox::Ok : QMessageBox::Yes | QMessageBox::No);
    }
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();
    QVERIFY(QTest::qWaitForWindowExposed(modal.get()));
    QCOMPARE(QApplication::activeModalWidget(), modal.get());

    // About from the icon's menu: the menu opens, and its command runs (its own box is closed
    // when it comes).
    QSignalSpy about(m_form->ActionAbout, &QAction::triggered);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *top = QApplication::activeModalWidget();
        if (top && top != modal.get() && top->inherits("TAboutBox"))
            top->close();
    });
    closer.start(20);
    const QPoint centre = iconCentre();
    xdotool(moveTo(centre) + QStringList { "click", "3" });
    // On a loaded machine a click can land while the window manager is still placing the box and
    // be lost on the way; a user would click again, and so does the test, once.
    if (!QTest::qWaitFor([this] { return m_form->IconPopupMenu->isVisible(); }, 3000))
        xdotool(moveTo(centre) + QStringList { "click", "3" });
    QTRY_VERIFY(m_form->IconPopupMenu->isVisible());
    xdotool({ QStringLiteral("key"), QStringLiteral("a") });
    QTRY_COMPARE(about.size(), 1);
    QTRY_VERIFY(!m_form->IconPopupMenu->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), modal.get());
}

void TrayTest::minimiseHidesForRealAndSetupBringsItBackPainted_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("xdotool windowminimize") << "xdotool";
    QTest::newRow("_NET_WM_STATE_HIDDEN") << "hidden";
    QTest::newRow("the program's own minimise") << "program";
}

void TrayTest::minimiseHidesForRealAndSetupBringsItBackPainted()
{
    QFETCH(QString, how);
    if (how != QStringLiteral("program") && !underWindowManager())
        QSKIP("a window manager minimises");

    for (int round = 0; round < 2; ++round) {
        m_form->ActionSetupExecute(m_form.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QTest::qWait(300);
        const WId window = m_form->winId();
        if (how == QStringLiteral("xdotool"))
            xdotool({ QStringLiteral("windowminimize"), QString::number(window) });
        else if (how == QStringLiteral("hidden"))
            requestHiddenState(window);
        else
            m_form->showMinimized();
        QTRY_VERIFY(!m_form->isVisible());
        // Gone from the screen for real, frame and all: nothing of it is viewable.
        QTRY_VERIFY2(!xwininfo(window).contains(QStringLiteral("IsViewable")), qPrintable(xwininfo(window)));
        QTest::qWait(300);
        QVERIFY(!xwininfo(window).contains(QStringLiteral("IsViewable")));

        // Back from the icon: shown, not minimised, painted (the toolbar's colour, not black).
        m_form->ActionSetupExecute(m_form.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const WId shown = m_form->winId();
        QTRY_VERIFY(xwininfo(shown).contains(QStringLiteral("IsViewable")));
        QVERIFY(!m_form->isMinimized());
        // Painted: the screen shows what the window draws there (not black).
        const QPoint point(m_form->width() - 5, 5);
        const QColor drawn = m_form->grab().toImage().pixelColor(point);
        QVERIFY(drawn != QColor(Qt::black));
        QTRY_VERIFY2(screenColour(m_form->mapToGlobal(point)) == drawn,
            qPrintable(screenColour(m_form->mapToGlobal(point)).name() + QStringLiteral(" instead of ")
                + drawn.name()));
        // Its close box works: closing hides it behind the icon again.
        if (underWindowManager())
            xdotool({ QStringLiteral("key"), QStringLiteral("--window"), QString::number(shown),
                QStringLiteral("alt+F4") });
        else
            m_form->close();
        QTRY_VERIFY(!m_form->isVisible());
    }
}

void TrayTest::outerSizeIsKeptOnceFramed()
{
    m_form->ActionSetupExecute(m_form.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Measured from outside: the client window and the frame the window manager announces,
    // once it has announced it (some time after the first map).
    const auto outerSize = [this] {
        const QString info = xwininfo(m_form->winId());
        const auto number = [&](const QString &label) {
            const int at = info.indexOf(label);
            return at < 0 ? -1
                          : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(m_form->winId()),
                QStringLiteral("_NET_FRAME_EXTENTS") });
        xprop.waitForFinished();
        const QString extents = QString::fromUtf8(xprop.readAllStandardOutput()).section(QLatin1Char('='), 1);
        int left = 0, right = 0, top = 0, bottom = 0;
        const QStringList parts = extents.split(QLatin1Char(','));
        if (parts.size() == 4) {
            left = parts[0].trimmed().toInt();
            right = parts[1].trimmed().toInt();
            top = parts[2].trimmed().toInt();
            bottom = parts[3].trimmed().toInt();
        }
        return QSize(number(QStringLiteral("Width:")) + left + right,
            number(QStringLiteral("Height:")) + top + bottom);
    };
    if (underWindowManager())
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->windowHandle()->frameMargins().isNull(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(outerSize(), QSize(313, 275), 5000);
    QTest::qWait(500);
    QCOMPARE(outerSize(), QSize(313, 275));
}

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
