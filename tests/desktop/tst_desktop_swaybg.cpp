// SPDX-License-Identifier: GPL-3.0-or-later
// The backend for wlroots desktops without a wallpaper interface of their own: our own swaybg,
// against a real headless sway that runs no swaybg itself. What it shows is read back from the
// swaybg's command line and from screenshots of every output. This test is itself a Wayland
// client of that sway, as the program is: its screens name the outputs for a picture on each.
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "BackendContract.h"
#include "NoAppError.h"
#include "PictureFixtures.h"
#include "SwaySession.h"
#include "desktop/DesktopSelector.h"
#include "desktop/ScreenWatch.h"
#include "desktop/SwaybgProcesses.h"
#include "desktop/WPProc.h"
#include "system/AppError.h"

namespace {

const QByteArray kMarker = "TAPESTREL_WALLPAPER_FOR";

// This process's children that ended and were not waited for.
QList<pid_t> zombieChildren()
{
    QList<pid_t> zombies;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self.toLatin1())
            zombies << entry.toInt();
    }
    return zombies;
}

bool running(pid_t pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

struct Sample
{
    QPoint at;
    QColor colour;
};
// The quarters of a 200x100 picture on a 640x480 output, as in the sway test.
QList<Sample> samplesFor(TWallpaperStyle style)
{
    const QColor red = quadrantColour(false, false), green = quadrantColour(true, false);
    const QColor blue = quadrantColour(false, true), white = quadrantColour(true, true);
    switch (style) {
    case WallpaperStyle::Center:
        return { { { 5, 5 }, Qt::black }, { { 270, 215 }, red }, { { 370, 215 }, green },
            { { 270, 265 }, blue }, { { 370, 265 }, white } };
    case WallpaperStyle::Tile:
        return { { { 50, 25 }, red }, { { 150, 25 }, green }, { { 250, 25 }, red }, { { 150, 175 }, white } };
    default:
        return { { { 160, 120 }, red }, { { 480, 120 }, green }, { { 160, 360 }, blue },
            { { 480, 360 }, white } };
    }
}

} // namespace

class TestDesktopSwaybg : public QObject, private BackendContract
{
    Q_OBJECT

    SwaySession *m_sway;
    QGuiApplication *m_app;
    std::unique_ptr<Desktop> m_desktop;
    QMap<QString, QString> m_env;

    QList<pid_t> ours() const
    {
        const QByteArray socket = (m_env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/')
            + m_env.value(QStringLiteral("WAYLAND_DISPLAY")))
                                      .toLocal8Bit();
        return SwaybgProcesses::find(kMarker, socket);
    }

    // One swaybg of ours, for every output, and none that ended left unwaited for.
    void verifyOneSwaybgShows(const QByteArray &path)
    {
        const QList<pid_t> swaybg = ours();
        QCOMPARE(swaybg.size(), 1);
        QCOMPARE(SwaybgProcesses::arguments(swaybg.first()).mid(1, 4),
            (QList<QByteArray> { "-o", "*", "-i", path }));
        QVERIFY(zombieChildren().isEmpty());
    }
    void verifyShown(const QByteArray &path, TWallpaperStyle style)
    {
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, path);
        QCOMPARE(read.Style, style);
        verifyOneSwaybgShows(path);
    }

    Desktop &desktop(int) override { return *m_desktop; }
    void verifyHeld(int, const QByteArray &path, DesktopStyle) override { verifyOneSwaybgShows(path); }
    QList<AwkwardName> awkwardNames() const override
    {
        return ::awkwardNames() << AwkwardName { "Latin-1", "latin1 \xe9t\xe9.jpg" };
    }

public:
    // Sway runs no swaybg of its own ("swaybg_command -"): ours is the only one.
    TestDesktopSwaybg(SwaySession &sway, QGuiApplication &app)
        : m_sway(&sway)
        , m_app(&app)
    { }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_sway->error().isEmpty(), qPrintable(m_sway->error()));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY(!m_sway->addOutput().isEmpty());
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        m_env = m_sway->environment();
        m_env.remove(QStringLiteral("SWAYSOCK"));
        m_env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("labwc:wlroots"));
        m_env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        m_desktop = selectDesktop(m_env, m_app);
        QCOMPARE(m_desktop->name(), QStringLiteral("labwc"));
        const QByteArray picture = testPicture("sea.jpg");
        ::chmod(picture.left(picture.lastIndexOf('/')).constData(), 0755);
        ShownWallpaper before;
        QVERIFY_NO_APP_ERROR(before = m_desktop->currentWallpaper());
        QCOMPARE(before.FileName, QByteArray()); // nothing of ours yet
    }

    void cleanupTestCase()
    {
        m_desktop.reset();
        for (const pid_t p : ours()) {
            ::kill(p, SIGTERM);
            ::waitpid(p, nullptr, 0);
        }
        // Qt cannot name this file to remove it with its folder.
        ::unlink(testPicture("latin1 \xe9t\xe9.jpg").constData());
    }

    void everyOutputInEveryStyle_data()
    {
        QTest::addColumn<int>("style");
        for (int s = 0; s < 3; ++s)
            QTest::addRow("%s", qPrintable(StyleName(TWallpaperStyle(s)))) << s;
    }
    void everyOutputInEveryStyle()
    {
        QFETCH(int, style);
        const QByteArray picture = testPicture("quarters.jpg");
        QVERIFY(writeBytes(picture, encodeJpeg(quadrantPicture(200, 100))));
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, picture, TWallpaperStyle(style)));
        verifyShown(picture, TWallpaperStyle(style));
        const QList<QByteArray> outputs = m_sway->outputs();
        QCOMPARE(outputs.size(), 2);
        for (const QByteArray &output : outputs) {
            const QList<Sample> samples = samplesFor(TWallpaperStyle(style));
            const auto matches = [&samples](const QImage &image) {
                for (const Sample &s : samples) {
                    if (image.isNull() || !near(image.pixel(s.at), s.colour))
                        return false;
                }
                return true;
            };
            QImage shot;
            QElapsedTimer clock;
            clock.start();
            do {
                shot = m_sway->screenshot(output);
            } while (!matches(shot) && clock.elapsed() < 5000);
            QVERIFY2(!shot.isNull(), output.constData());
            for (const Sample &s : samples)
                QVERIFY2(near(shot.pixel(s.at), s.colour),
                    qPrintable(QStringLiteral("%1 at %2,%3: %4, not %5")
                                   .arg(QString::fromUtf8(output))
                                   .arg(s.at.x())
                                   .arg(s.at.y())
                                   .arg(QColor(shot.pixel(s.at)).name(), s.colour.name())));
        }
    }

    // An argument vector carries every name, the line break included; nothing in one runs.
    void awkwardNamesRoundTrip_data() { awkwardNameRows(); }
    void awkwardNamesRoundTrip() { checkAwkwardName(); }

    void everyStyleReadsBack_data() { styleRows(); }
    void everyStyleReadsBack() { checkStyle(); }

    // The one before is ended by its id once the new one runs, and waited for; the last one
    // stays when the program ends, and the next start of the program takes it over.
    void previousSwaybgEndsLastOneStays()
    {
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("one.jpg"), WallpaperStyle::Center));
        const QList<pid_t> first = ours();
        QCOMPARE(first.size(), 1);
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("two.jpg"), WallpaperStyle::Tile));
        const QList<pid_t> second = ours();
        QCOMPARE(second.size(), 1);
        QVERIFY(second.first() != first.first());
        QVERIFY(!running(first.first())); // gone, not a zombie either
        QVERIFY(zombieChildren().isEmpty());

        // The program ends: its wallpaper stays.
        m_desktop.reset();
        QVERIFY(running(second.first()));
        // The program starts again: it reads what is shown, and its first change ends that one.
        m_desktop = selectDesktop(m_env, m_app);
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, testPicture("two.jpg"));
        QCOMPARE(read.Style, WallpaperStyle::Tile);
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("three.jpg"), WallpaperStyle::Stretch));
        // That one was the earlier object's child, which after a real restart init waits for.
        QCOMPARE(::waitpid(second.first(), nullptr, 0), second.first());
        verifyShown(testPicture("three.jpg"), WallpaperStyle::Stretch);
    }

    // swaybg outlives the program: it keeps none of the program's files open (a lock or a socket
    // kept open by it would outlive the program too).
    void holdsNoneOfTheProgramsFiles()
    {
        const QByteArray held = testPicture("held.txt");
        const int fd = ::open(held.constData(), O_RDONLY); // inheritable, as a careless library leaves one
        QVERIFY(fd >= 0);
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("sea.jpg"), WallpaperStyle::Center));
        ::close(fd);
        const QList<pid_t> swaybg = ours();
        QCOMPARE(swaybg.size(), 1);
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(swaybg.first()));
        const QStringList open = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY(!open.isEmpty());
        for (const QString &f : open)
            QVERIFY2(QFile::symLinkTarget(fds.filePath(f)) != QString::fromLocal8Bit(held), qPrintable(f));
    }

    // A desktop swaybg cannot draw on (here: no compositor at all at that address) gives a
    // readable error, and the wallpaper shown stays.
    void noCompositorGivesReadableError()
    {
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, testPicture("kept.jpg"), WallpaperStyle::Tile));
        QMap<QString, QString> elsewhere = m_env;
        elsewhere.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-absent"));
        const auto absent = selectDesktop(elsewhere);
        try {
            SetWallpaper(*absent, testPicture("sea.jpg"), WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("Cannot show the wallpaper on labwc: swaybg, which draws "
                                        "it there, ended at once (exit status 1: Unable to connect "
                                        "to the compositor.")),
                qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("layer-shell")), qPrintable(e.message()));
        }
        QVERIFY(zombieChildren().isEmpty());
        verifyShown(testPicture("kept.jpg"), WallpaperStyle::Tile);
    }

    // A picture for each output, in one swaybg: the primary's for every output first (what reads
    // back, and what an output that comes later shows), then each output's own. With fewer
    // entries than outputs, entries repeat.
    void eachOutputItsOwnPicture_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("fewer") << 1;
        QTest::newRow("equal") << 2;
        QTest::newRow("more") << 3;
    }
    void eachOutputItsOwnPicture()
    {
        QFETCH(int, entries);
        static const QColor colours[] = { QColor(220, 40, 40), QColor(40, 200, 40), QColor(40, 40, 220) };
        Desktop *desktop = m_desktop.get();
        const std::vector<DesktopMonitor> monitors = desktop->monitors();
        QCOMPARE(monitors.size(), size_t(2));
        const QList<QByteArray> outputs = m_sway->outputs();
        for (const DesktopMonitor &m : monitors)
            QVERIFY2(outputs.contains(m.name), m.name.constData());
        QVERIFY(monitors[0].geometry.x() < monitors[1].geometry.x());

        std::vector<MonitorWallpaper> wallpapers;
        QList<QByteArray> expected = { "swaybg" };
        for (size_t i = 0; i < monitors.size(); ++i) {
            const int entry = int(i) % entries;
            const QByteArray file = testPicture("output" + QByteArray::number(entry) + ".jpg");
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(colours[entry]);
            QVERIFY(writeBytes(file, encodeJpeg(picture)));
            wallpapers.push_back({ monitors[i], { file, DesktopStyle::Stretch } });
            if (i == 0)
                expected << "-o"
                         << "*"
                         << "-i" << file << "-m"
                         << "stretch";
            expected << "-o" << monitors[i].name << "-i" << file << "-m"
                     << "stretch";
        }
        expected << "-c"
                 << "#000000";
        QVERIFY_NO_APP_ERROR(desktop->showWallpapers(wallpapers));
        const QList<pid_t> swaybg = ours();
        QCOMPARE(swaybg.size(), 1);
        QCOMPARE(SwaybgProcesses::arguments(swaybg.first()), expected);
        QCOMPARE(desktop->currentWallpaper().FileName, wallpapers[0].wallpaper.FileName);
        for (size_t i = 0; i < monitors.size(); ++i) {
            const QColor want = colours[int(i) % entries];
            QImage shot;
            QElapsedTimer clock;
            clock.start();
            do {
                shot = m_sway->screenshot(monitors[i].name);
            } while ((shot.isNull() || !near(shot.pixel(shot.width() / 2, shot.height() / 2), want))
                && clock.elapsed() < 5000);
            QVERIFY2(!shot.isNull() && near(shot.pixel(shot.width() / 2, shot.height() / 2), want),
                qPrintable(
                    QStringLiteral("%1 shows %2, not %3")
                        .arg(QString::fromUtf8(monitors[i].name),
                            QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).name(), want.name())));
        }
    }
    // Without the program's screens on the Wayland platform the outputs' names are unknown: one
    // picture for all, as before.
    void outputsUnknownWithoutWaylandScreens() { QVERIFY(selectDesktop(m_env)->monitors().empty()); }

    // The same files, refused with the same words, as on every other desktop; nothing changes.
    void refusesWhatEveryDesktopRefuses_data() { refusalRows(); }
    void refusesWhatEveryDesktopRefuses() { checkRefusal(); }

    // Last: the output it adds stays. An output that comes is told, once its screen has come,
    // and it is among the monitors.
    void aNewOutputIsTold()
    {
        const std::unique_ptr<MonitorWatch> watch = m_desktop->watchMonitors();
        QVERIFY(watch);
        QSignalSpy changed(watch.get(), &MonitorWatch::changed);
        const QByteArray added = m_sway->addOutput();
        QVERIFY(!added.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 2000);
        const std::vector<DesktopMonitor> monitors = m_desktop->monitors();
        QVERIFY(std::any_of(
            monitors.begin(), monitors.end(), [&added](const DesktopMonitor &m) { return m.name == added; }));
        QTest::qWait(2 * ScreenWatch::SettleMilliseconds);
        QCOMPARE(changed.size(), 1);
    }
};

// sway runs before the application starts, so that the application connects to it.
int main(int argc, char **argv)
{
    int status = 0;
    {
        SwaySession sway("swaybg_command -");
        const QMap<QString, QString> environment = sway.environment();
        for (auto it = environment.begin(); it != environment.end(); ++it)
            qputenv(qPrintable(it.key()), it.value().toLocal8Bit());
        // Without sway the test reports why, offscreen.
        if (sway.error().isEmpty())
            qputenv("QT_QPA_PLATFORM", "wayland");
        QGuiApplication app(argc, argv);
        TestDesktopSwaybg test(sway, app);
        status = QTest::qExec(&test, argc, argv);
    }
    SwaySession::reapAdopted();
    return status;
}
#include "tst_desktop_swaybg.moc"
