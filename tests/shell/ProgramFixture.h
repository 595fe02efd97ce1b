// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Driving the real program from outside, as a user's desktop would: X tools against the private
// X server that run-isolated.sh starts, and its tray host.

#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

const QString Program = QStringLiteral(TAPESTREL_EXECUTABLE);

// Runs a tool and gives its standard output.
inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The colour of the root window at a point, as "#RRGGBB".
inline QString rootColour()
{
    const QString pixel = run(QStringLiteral("import"),
        { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
            QStringLiteral("1x1+200+150"), QStringLiteral("-depth"), QStringLiteral("8"),
            QStringLiteral("txt:-") });
    static const QRegularExpression hex(QStringLiteral("#([0-9A-Fa-f]{6})"));
    const auto match = hex.match(pixel);
    return match.hasMatch() ? QLatin1Char('#') + match.captured(1).toUpper() : QString();
}

inline bool waitForRootColour(const QString &colour, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (rootColour() == colour)
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The kind of tray the test runs with (run-isolated.sh): "xembed", "sni" or "none".
inline QString trayKind()
{
    return qEnvironmentVariable("TAPESTREL_TEST_TRAY");
}

// The absolute centre of the program's icon in the tray, or a null point while there is none.
// XEmbed (trayer): the window the host embeds for the icon, a child of its panel.
// StatusNotifierItem (lxqt-panel): once the item is registered with the watcher, the panel draws
// it at the right end of its top bar, its only plugin.
inline QPoint dockedIconCentre()
{
    if (trayKind() == QStringLiteral("sni")) {
        const QString items = run(QStringLiteral("dbus-send"),
            { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                QStringLiteral("string:RegisteredStatusNotifierItems") });
        if (!items.contains(QStringLiteral("/StatusNotifierItem")))
            return {};
        static const QRegularExpression panel(
            QStringLiteral("\"LXQt Panel\".*\\s(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
        const auto m = panel.match(
            run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") }));
        if (!m.hasMatch())
            return {};
        const int height = m.captured(2).toInt();
        return QPoint(
            m.captured(3).toInt() + m.captured(1).toInt() - height / 2, m.captured(4).toInt() + height / 2);
    }
    static const QRegularExpression geometry(QStringLiteral(
        "\"[Tt]apestrel\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    const QStringList lines
        = run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") })
              .split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const auto m = geometry.match(line);
        if (m.hasMatch() && m.captured(1).toInt() >= 8 && m.captured(1).toInt() <= 64)
            return QPoint(m.captured(3).toInt() + m.captured(1).toInt() / 2,
                m.captured(4).toInt() + m.captured(2).toInt() / 2);
    }
    return {};
}

// The click that opens the window from the icon: a double click on an XEmbed tray; a
// StatusNotifierItem host turns any click into one activation.
inline void openFromTheIcon(const QPoint &icon)
{
    QStringList arguments { QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
        QStringLiteral("click") };
    if (trayKind() != QStringLiteral("sni"))
        arguments << QStringLiteral("--repeat") << QStringLiteral("2") << QStringLiteral("--delay")
                  << QStringLiteral("60");
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments << QStringLiteral("1")), 0);
}

// The number of windows mapped on the display; a menu that pops up adds one.
inline int shownWindowCount()
{
    return run(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QString() })
        .count(QLatin1Char('\n'));
}

// A command from the icon's menu: a right click on the icon, then, once the menu is on screen,
// the item's access key. A fixed pause was not enough on a loaded machine: the key went to the
// window under the pointer before the menu had appeared.
inline void fromTheTrayMenu(const QPoint &icon, const QString &accessKey)
{
    const int before = shownWindowCount();
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                 { QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
                     QStringLiteral("click"), QStringLiteral("3") }),
        0);
    QElapsedTimer clock;
    clock.start();
    while (shownWindowCount() <= before && clock.elapsed() < 10000)
        QTest::qWait(50);
    // The menu takes the keyboard as it maps.
    QTest::qWait(150);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), accessKey }), 0);
}

// Exit from the icon's menu.
inline void exitFromTheTrayMenu(const QPoint &icon)
{
    fromTheTrayMenu(icon, QStringLiteral("e"));
}
