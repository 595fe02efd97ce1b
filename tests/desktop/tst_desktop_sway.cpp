// SPDX-License-Identifier: GPL-3.0-or-later
// The sway backend against a real headless sway: the path goes over the IPC socket escaped, and
// what sway shows is read back from the swaybg it starts and from screenshots of every output.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "BackendContract.h"
#include "NoAppError.h"
#include "PictureFixtures.h"
#include "SwaySession.h"
#include "desktop/DesktopSelector.h"
#include "desktop/SwayIpc.h"
#include "desktop/SwaybgProcesses.h"
#include "desktop/WPProc.h"
#include "system/AppError.h"

namespace {

// A one-shot stand-in for sway's socket that answers whatever it is given to answer.
class FakeSway
{
public:
    FakeSway(const QByteArray &path, QByteArray reply)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        ::listen(m_listener, 1);
        m_thread = std::thread([this, reply] {
            const int c = ::accept(m_listener, nullptr, nullptr);
            char header[14];
            ::recv(c, header, sizeof header, MSG_WAITALL);
            quint32 size = 0;
            std::memcpy(&size, header + 6, 4);
            QByteArray payload(qsizetype(size), '\0');
            ::recv(c, payload.data(), size, MSG_WAITALL);
            ::send(c, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~FakeSway()
    {
        m_thread.join();
        ::close(m_listener);
    }

private:
    int m_listener = -1;
    std::thread m_thread;
};

QByteArray ipcReply(quint32 type, const QByteArray &json)
{
    QByteArray r = "i3-ipc";
    const auto size = quint32(json.size());
    r.append(reinterpret_cast<const char *>(&size), 4);
    r.append(reinterpret_cast<const char *>(&type), 4);
    return r + json;
}

// The quarters of a 200x100 picture on a 640x480 output, per style (swaybg tiles from the
// top-left and blends the outermost pixels, so samples keep away from edges).
struct Sample
{
    QPoint at;
    QColor colour;
};
QList<Sample> samplesFor(TWallpaperStyle style)
{
    const QColor red = quadrantColour(false, false), green = quadrantColour(true, false);
    const QColor blue = quadrantColour(false, true), white = quadrantColour(true, true);
    switch (style) {
    case WallpaperStyle::Center: // at (220, 190), black around it
        return { { { 5, 5 }, Qt::black }, { { 270, 215 }, red }, { { 370, 215 }, green },
            { { 270, 265 }, blue }, { { 370, 265 }, white }, { { 630, 470 }, Qt::black } };
    case WallpaperStyle::Tile: // from the top-left, again at (200, 0) and (0, 100)
        return { { { 50, 25 }, red }, { { 150, 25 }, green }, { { 250, 25 }, red }, { { 50, 125 }, red },
            { { 150, 175 }, white } };
    default: // the whole output
        return { { { 160, 120 }, red }, { { 480, 120 }, green }, { { 160, 360 }, blue },
            { { 480, 360 }, white } };
    }
}

} // namespace

class TestDesktopSway : public QObject, private BackendContract
{
    Q_OBJECT

    std::unique_ptr<SwaySession> m_sway;
    std::unique_ptr<Desktop> m_desktop;
    QByteArray m_pictures; // a folder sway's uid can read

    // sway starts a new swaybg as it answers: once that one runs, it shows Path in Style on every
    // output ("-o *").
    void verifySwaybgShows(const QByteArray &path, TWallpaperStyle style)
    {
        const QByteArray mode = styleWord(DesktopStyle(style <= WallpaperStyle::Last ? style : 0));
        // Every group ("-o OUTPUT -i PATH -m MODE -c COLOUR") shows it: the one for every output
        // and the one the configuration names.
        const auto showsIt = [&](const QList<QByteArray> &arguments) {
            int groups = 0;
            for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
                if ((arguments[i] == "-i" && arguments[i + 1] != path)
                    || (arguments[i] == "-m" && arguments[i + 1] != mode))
                    return false;
                groups += arguments[i] == "-i" ? 1 : 0;
            }
            return groups == 2 && arguments.indexOf("*") > 0;
        };
        QList<QByteArray> arguments;
        QElapsedTimer clock;
        clock.start();
        do {
            const QList<pid_t> swaybg = SwaybgProcesses::find("SWAYSOCK", m_sway->socket());
            arguments = swaybg.isEmpty() ? QList<QByteArray>() : SwaybgProcesses::arguments(swaybg.last());
        } while (!showsIt(arguments) && clock.elapsed() < 5000 && (QThread::msleep(10), true));
        QVERIFY2(showsIt(arguments), arguments.join(' ').constData());
        SwaySession::reapAdopted();
    }
    // That, and the backend reads the same back.
    void verifyShown(const QByteArray &path, TWallpaperStyle style)
    {
        verifySwaybgShows(path, style);
        if (QTest::currentTestFailed())
            return;
        TWPItem read;
        QVERIFY_NO_APP_ERROR(GetWallpaper(*m_desktop, read));
        QCOMPARE(read.FileName, path);
        QCOMPARE(read.Style, style);
    }

    Desktop &desktop(int) override { return *m_desktop; }
    void verifyHeld(int, const QByteArray &path, DesktopStyle style) override
    {
        verifySwaybgShows(path, TWallpaperStyle(style));
    }
    QList<AwkwardName> awkwardNames() const override
    {
        return ::awkwardNames() << AwkwardName { "Latin-1", "latin1 \xe9t\xe9.jpg" };
    }
    // sway splits commands at a line break: no escape carries one.
    QString awkwardNameRefusal(const QByteArray &path) const override
    {
        if (!path.contains('\n'))
            return {};
        return QStringLiteral(
            "Cannot show \"%1\" on sway: sway cannot take a file name with a line break in it; "
            "rename the file")
            .arg(QString::fromUtf8(path));
    }
    // Where sway runs its commands.
    QList<QByteArray> commandFolders() const override { return { m_sway->folder() }; }

private Q_SLOTS:
    void initTestCase()
    {
        // A named output's own setting in the configuration must give way too.
        m_sway = std::make_unique<SwaySession>("output HEADLESS-1 bg #ff00ff solid_color");
        QVERIFY2(m_sway->error().isEmpty(), qPrintable(m_sway->error()));
        QVERIFY(!m_sway->addOutput().isEmpty());
        QCOMPARE(m_sway->outputs().size(), 2);
        m_desktop = selectDesktop(m_sway->environment());
        QCOMPARE(m_desktop->name(), QStringLiteral("sway"));
        const QByteArray picture = testPicture("sea.jpg");
        m_pictures = picture.left(picture.lastIndexOf('/'));
        ::chmod(m_pictures.constData(), 0755);
    }

    void cleanupTestCase()
    {
        m_desktop.reset();
        m_sway.reset();
        SwaySession::reapAdopted();
        // Qt cannot name this file to remove it with its folder.
        ::unlink(testPicture("latin1 \xe9t\xe9.jpg").constData());
    }

    // Where plain quoting ran a command, the escape passes the bytes through as data.
    void pathTokens_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("plain") << QByteArray("/home/a/Sea_1.2+x-y.jpg")
                               << QByteArray("/home/a/Sea_1.2+x-y.jpg");
        QTest::newRow("command substitution")
            << QByteArray("/p/$(touch PWNED).jpg") << QByteArray("/p/\\$\\(touch\\ PWNED\\).jpg");
        QTest::newRow("backtick") << QByteArray("/p/`id`") << QByteArray("/p/\\`id\\`");
        QTest::newRow("command separators") << QByteArray("/p/a;b,c") << QByteArray("/p/a\\;b\\,c");
        QTest::newRow("quotes and backslash") << QByteArray("/p/'\"\\") << QByteArray("/p/\\'\\\"\\\\");
        QTest::newRow("variable, tilde, glob")
            << QByteArray("/p/$HOME~*?[") << QByteArray("/p/\\$HOME\\~\\*\\?\\[");
        QTest::newRow("tab, hash, percent") << QByteArray("/p/\t#%") << QByteArray("/p/\\\t\\#\\%");
        QTest::newRow("UTF-8 passes")
            << QByteArray("/p/\xc3\xa9\xe6\xb5\xb7") << QByteArray("/p/\xc3\xa9\xe6\xb5\xb7");
        QTest::newRow("Latin-1 passes") << QByteArray("/p/\xe9t\xe9") << QByteArray("/p/\xe9t\xe9");
    }
    void pathTokens()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, token);
        QCOMPARE(SwayIpc::pathToken(path), std::optional<QByteArray>(token));
        QCOMPARE(SwayIpc::pathToken("/p/line\nbreak.jpg"), std::nullopt);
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
        const QByteArray picture = m_pictures + "/quarters.jpg";
        QVERIFY(writeBytes(picture, encodeJpeg(quadrantPicture(200, 100))));
        QVERIFY_NO_APP_ERROR(SetWallpaper(*m_desktop, picture, TWallpaperStyle(style)));
        verifyShown(picture, TWallpaperStyle(style));
        for (const QByteArray &output : m_sway->outputs()) {
            // swaybg draws after it starts: the screenshot is polled until it shows the picture.
            const QList<Sample> samples = samplesFor(TWallpaperStyle(style));
            QImage shot;
            QElapsedTimer clock;
            clock.start();
            const auto matches = [&samples](const QImage &image) {
                for (const Sample &s : samples) {
                    if (image.isNull() || !near(image.pixel(s.at), s.colour))
                        return false;
                }
                return true;
            };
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

    // Each name arrives at swaybg as it is, in every style, and nothing in it runs.
    void awkwardNamesRoundTrip_data() { awkwardNameRows(); }
    void awkwardNamesRoundTrip() { checkAwkwardName(); }

    void everyStyleReadsBack_data() { styleRows(); }
    void everyStyleReadsBack() { checkStyle(); }

    // The same files, refused with the same words, as on every other desktop; nothing changes.
    void refusesWhatEveryDesktopRefuses_data() { refusalRows(); }
    void refusesWhatEveryDesktopRefuses() { checkRefusal(); }

    // A SWAYSOCK left from an ended session (the socket gone, or nobody listening) is not taken
    // for sway; the live one is.
    void staleSocketIsNotSway()
    {
        const QByteArray gone = m_sway->folder() + "/gone.sock";
        const QByteArray refusing = m_sway->folder() + "/refusing.sock";
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, refusing.constData(), size_t(refusing.size()));
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QCOMPARE(::bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
            ::close(s); // the file stays; connecting to it is refused
        }
        QMap<QString, QString> env = m_sway->environment();
        QCOMPARE(selectDesktop(env)->name(), QStringLiteral("sway"));
        for (const QByteArray &stale : { gone, refusing }) {
            env.insert(QStringLiteral("SWAYSOCK"), QString::fromLocal8Bit(stale));
            QCOMPARE(selectDesktop(env)->name(), QStringLiteral("Wayland"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
            QCOMPARE(selectDesktop(env)->name(), QStringLiteral("bare X11"));
            env = m_sway->environment();
        }
    }

    // sway gone, or answering what we cannot use: a readable error, never a silent success.
    void brokenSwayGivesReadableErrors_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << ipcReply(0, R"([{"success": false, "error": "Invalid output"}])")
                                 << QStringLiteral("sway refused to show \"%1\": Invalid output");
        QTest::newRow("not JSON") << ipcReply(0, "[{") << QStringLiteral("the reply is not JSON");
        QTest::newRow("not sway") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n")
                                  << QStringLiteral("the answer is not a sway IPC reply");
        QTest::newRow("gone") << QByteArray() << QStringLiteral("Cannot talk to sway through its socket");
    }
    void brokenSwayGivesReadableErrors()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        message.replace(QStringLiteral("%1"), QString::fromUtf8(testPicture("sea.jpg")));
        const QByteArray socket = m_sway->folder() + "/fake.sock";
        ::unlink(socket.constData());
        std::unique_ptr<FakeSway> fake;
        if (!reply.isEmpty())
            fake = std::make_unique<FakeSway>(socket, reply);
        const auto desktop = selectDesktop({ { QStringLiteral("SWAYSOCK"), QString::fromLocal8Bit(socket) },
                                               { QStringLiteral("DISPLAY"), ":99" } },
            { [](const QByteArray &) { return true; }, [](const QString &) { return false; },
                [] {
                    return QByteArray();
                } });
        const QByteArray picture = testPicture("sea.jpg");
        try {
            SetWallpaper(*desktop, picture, WallpaperStyle::Center);
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDesktopSway test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_sway.moc"
