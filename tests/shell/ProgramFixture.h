#pragma once

// Driving the real program from outside, as a user's desktop would: X tools against the private
// X server that run-isolated.sh starts.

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

// The absolute centre of the window the tray host embeds for the program's icon (a child of
// trayer's panel), or a null point while there is none.
inline QPoint dockedIconCentre()
{
    static const QRegularExpression geometry(
        QStringLiteral("\"[Tt]apestrel\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    const QStringList lines = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                                  .split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const auto m = geometry.match(line);
        if (m.hasMatch() && m.captured(1).toInt() >= 8 && m.captured(1).toInt() <= 64)
            return QPoint(m.captured(3).toInt() + m.captured(1).toInt() / 2,
                          m.captured(4).toInt() + m.captured(2).toInt() / 2);
    }
    return {};
}

// Exit from the icon's menu: a right click on the icon, then the menu's access key.
inline void exitFromTheTrayMenu(const QPoint &icon)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
                                QStringLiteral("click"), QStringLiteral("3")}),
             0);
    QTest::qWait(400);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("e")}), 0);
}
