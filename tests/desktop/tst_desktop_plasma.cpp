// SPDX-License-Identifier: GPL-3.0-or-later
// The KDE Plasma backend against a real plasmashell on a private Xvfb and session bus: what it
// set is read back by the shell's own scripts and seen on the screen.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "BackendContract.h"
#include "NoAppError.h"
#include "PictureFixtures.h"
#include "PlasmaSession.h"
#include "desktop/DesktopSelector.h"
#include "desktop/PlasmaDesktop.h"
#include "system/AppError.h"

namespace {

struct Sample
{
    int x, y;
    QColor colour;
};

const QColor kBlack(0, 0, 0);

// Stores values as another program would, on every desktop.
void storeOnEveryDesktop(const QString &plugin, const QString &image, const QString &fillMode)
{
    runPlasmaScript(
        QStringLiteral(R"(desktops().forEach(function (d) {
            d.wallpaperPlugin = %1;
            d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
            d.writeConfig("Image", %2);
            d.writeConfig("FillMode", %3);
        });)")
            .arg(plasmaScriptString(plugin), plasmaScriptString(image), plasmaScriptString(fillMode)));
}

// A 16x16 picture is too small to tell the styles apart on the screen: Width x Height quarters,
// named Name in TestPicture's folder.
QByteArray quadrantFile(const QByteArray &name, int width = 200, int height = 150)
{
    const QByteArray kept = testPicture("kept.jpg");
    const QByteArray path = kept.left(kept.lastIndexOf('/') + 1) + name;
    writeBytes(path, encodeJpeg(quadrantPicture(width, height)));
    return path;
}

} // namespace

class TestDesktopPlasma : public QObject, private BackendContract
{
    Q_OBJECT

    PlasmaSession m_session;
    std::unique_ptr<Desktop> m_desktop;
    // A plugin folder of our own, with every reader but WebP's, and the desktop whose shell's
    // Qt reads from it: the contract's.
    QTemporaryDir m_plugins;
    PlasmaDesktop m_withoutWebp { m_plugins.path() };
    QString m_firstActivity;
    QString m_otherActivity;

    // Waits (the shell fades from one picture to the next) until the screen shows the samples.
    bool screenShows(const QList<Sample> &samples, QString *seen = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const QImage screen = m_session.screenshot();
            QString mismatch;
            for (const Sample &s : samples) {
                if (!near(screen.pixel(s.x, s.y), s.colour))
                    mismatch += QStringLiteral("(%1,%2) is %3, not %4; ")
                                    .arg(s.x)
                                    .arg(s.y)
                                    .arg(QColor(screen.pixel(s.x, s.y)).name(), s.colour.name());
            }
            if (mismatch.isEmpty())
                return true;
            if (clock.elapsed() > 8000) {
                if (seen)
                    *seen = mismatch;
                return false;
            }
            QTest::qWait(50);
        }
    }

    void verifyEveryDesktopHolds(const QByteArray &path, DesktopStyle style)
    {
        const QJsonArray stored = PlasmaSession::wallpaperPerDesktop();
        QCOMPARE(stored.size(), 2); // the first screen's, and the other activity's
        for (const QJsonValue &d : stored) {
            const QJsonObject o = d.toObject();
            QCOMPARE(o.value(QLatin1String("plugin")).toString(), QStringLiteral("org.kde.image"));
            // The shell's own reading of the URL names the file.
            QCOMPARE(QUrl(o.value(QLatin1String("image")).toString()).toLocalFile(), QString::fromUtf8(path));
            QCOMPARE(o.value(QLatin1String("fillMode")).toString(),
                QString::number(style == DesktopStyle::Center ? 6
                        : style == DesktopStyle::Tile         ? 3
                        : style == DesktopStyle::Fit          ? 1
                        : style == DesktopStyle::Fill         ? 2
                                                              : 0));
        }
    }
    void verifyEveryDesktop(const QByteArray &path, DesktopStyle style)
    {
        verifyEveryDesktopHolds(path, style);
        if (QTest::currentTestFailed())
            return;
        ShownWallpaper read;
        QVERIFY_NO_APP_ERROR(read = m_desktop->currentWallpaper());
        QCOMPARE(read.FileName, path);
        QCOMPARE(read.Style, style);
    }

    // The picture of a 200x150 quadrant file, stretched over the 800x600 screen (the panel takes
    // its bottom 44 rows).
    const QList<Sample> kStretched
        = { { 100, 100, quadrantColour(false, false) }, { 700, 100, quadrantColour(true, false) },
              { 100, 450, quadrantColour(false, true) }, { 700, 450, quadrantColour(true, true) } };
    // Centred: in the middle, the rest black.
    const QList<Sample> kCentred = { { 350, 260, quadrantColour(false, false) },
        { 450, 260, quadrantColour(true, false) }, { 350, 340, quadrantColour(false, true) },
        { 450, 340, quadrantColour(true, true) }, { 150, 260, kBlack }, { 100, 100, kBlack } };

    Desktop &desktop(int) override { return m_withoutWebp; }
    void verifyHeld(int, const QByteArray &path, DesktopStyle style) override
    {
        verifyEveryDesktopHolds(path, style);
    }
    // Names the shell cannot take: a name not in UTF-8 (the shell decodes the URL as UTF-8 and
    // would silently show its default picture) and WebP where the shell's Qt has no reader for it.
    QList<Refusal> ownRefusals() override
    {
        const QByteArray latin1 = testPicture("latin1 \xe9t\xe9.jpg");
        const QByteArray webp = testPicture("sea.webp");
        writeBytes(webp, encodeWebp(quadrantPicture(16, 16)));
        return { { "not UTF-8", latin1,
                     QStringLiteral("Cannot give \"%1\" to KDE Plasma: its name is not valid UTF-8")
                         .arg(QString::fromUtf8(latin1)) },
            { "WebP without a reader", webp,
                QStringLiteral(
                    "Cannot show \"%1\" as the wallpaper: KDE Plasma cannot show WebP pictures on this "
                    "system (its Qt has no WebP image plugin in %2; on Debian it is the package "
                    "qt5-image-formats-plugins for Plasma 5, qt6-image-formats-plugins for Plasma 6)")
                    .arg(QString::fromUtf8(webp), m_plugins.path()) } };
    }
    QList<AwkwardName> awkwardNames() const override
    {
        return ::awkwardNames() << AwkwardName { "script injection", "'); print('INJECTED'); ('.jpg" }
                                << AwkwardName { "URL and escapes", "file:%2F%2F\\u0022 \"; x=1; \".jpg" };
    }
    // Big enough to tell the styles apart on the screen.
    QByteArray awkwardPicture(const QByteArray &name) override { return quadrantFile(name); }
    // One style a name, each other than the one before: the screen shows each name's change.
    QList<DesktopStyle> awkwardNameStyles(int row) const override
    {
        return { row % 2 ? DesktopStyle::Stretch : DesktopStyle::Center };
    }
    // The shell found the file: the screen shows it.
    void verifyFound(const QByteArray &, DesktopStyle style) override
    {
        QString seen;
        QVERIFY2(screenShows(style == DesktopStyle::Center ? kCentred : kStretched, &seen), qPrintable(seen));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(writeBytes(QFile::encodeName(m_plugins.filePath(QStringLiteral("libqjpeg.so"))), "stub"));
        const QString failed = m_session.start(800, 600);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_desktop = selectDesktop(currentSessionEnvironment());
        QCOMPARE(m_desktop->name(), QStringLiteral("KDE Plasma"));
        // A second activity has a desktop of its own, on no screen while the first is shown.
        m_firstActivity = runPlasmaScript(QStringLiteral("print(currentActivity())"));
        m_otherActivity = runPlasmaScript(QStringLiteral("print(createActivity(\"Second\"))"));
        QCOMPARE(PlasmaSession::wallpaperPerDesktop().size(), 2);
    }

    void cleanupTestCase()
    {
        m_session.stop();
        QCOMPARE(PlasmaSession::processesLeft(), 0); // kded5, kglobalaccel5, kscreen... too
        // QDir cannot remove a name that is not text; the fixture's folder goes with the rest.
        ::unlink(testPicture("latin1 \xe9t\xe9.jpg").constData());
    }

    // Whatever the text, the literal is printable ASCII and the shell reads back the same text.
    void scriptStringsStayData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << QStringLiteral("file:///a/b.jpg") << QStringLiteral("\"file:///a/b.jpg\"");
        QTest::newRow("single-quote injection")
            << QStringLiteral("'); print('INJECTED'); ('") << QStringLiteral("\"'); print('INJECTED'); ('\"");
        QTest::newRow("double-quote injection")
            << QStringLiteral("\"); print(\"INJECTED\"); (\"")
            << QStringLiteral("\"\\u0022); print(\\u0022INJECTED\\u0022); (\\u0022\"");
        QTest::newRow("backslash escape")
            << QStringLiteral("\\\"); print(1); //") << QStringLiteral("\"\\u005c\\u0022); print(1); //\"");
        QTest::newRow("newline and tab")
            << QStringLiteral("a\nb\tc\r") << QStringLiteral("\"a\\u000ab\\u0009c\\u000d\"");
        QTest::newRow("line separators")
            << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("\"a\\u2028b\\u2029c\"");
        QTest::newRow("UTF-8 and beyond the BMP")
            << QStringLiteral("\u00c9t\u00e9 \u6d77 \U0001F30A")
            << QStringLiteral("\"\\u00c9t\\u00e9 \\u6d77 \\ud83c\\udf0a\"");
        QTest::newRow("DEL and C0") << QStringLiteral("a\x7f"
                                                      "b\x01"
                                                      "c")
                                    << QStringLiteral("\"a\\u007fb\\u0001c\"");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
    }
    void scriptStringsStayData()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(plasmaScriptString(text), literal);
        QCOMPARE(runPlasmaScript(QStringLiteral("print(%1)").arg(literal)), text);
    }

    // Centre, Tile and Stretch as the shell draws them. Its tiles are laid out from the centre of
    // the screen, not from its top-left corner.
    void stylesOnTheScreen_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QList<Sample>>("samples");
        QTest::newRow("Center") << int(DesktopStyle::Center) << kCentred;
        // One tile in the middle (300..500, 225..375), its neighbours around it; tiles from the
        // top-left corner would put white at (150,260) and blue at (250,260).
        QTest::newRow("Tile") << int(DesktopStyle::Tile)
                              << QList<Sample> { { 350, 260, quadrantColour(false, false) },
                                     { 450, 340, quadrantColour(true, true) },
                                     { 150, 260, quadrantColour(false, false) },
                                     { 250, 260, quadrantColour(true, false) },
                                     { 150, 190, quadrantColour(false, true) },
                                     { 50, 50, quadrantColour(true, true) } };
        QTest::newRow("Stretch") << int(DesktopStyle::Stretch) << kStretched;
    }
    void stylesOnTheScreen()
    {
        QFETCH(int, style);
        QFETCH(QList<Sample>, samples);
        const QByteArray picture = quadrantFile("quadrants.jpg");
        // From a picture that differs everywhere sampled.
        QVERIFY_NO_APP_ERROR(
            m_desktop->showWallpaper({ quadrantFile("other.jpg", 4, 4), DesktopStyle::Stretch }));
        QVERIFY_NO_APP_ERROR(m_desktop->showWallpaper({ picture, DesktopStyle(style) }));
        verifyEveryDesktop(picture, DesktopStyle(style));
        QString seen;
        QVERIFY2(screenShows(samples, &seen), qPrintable(seen));
    }

    // The desktop of the activity not shown got the picture too: shown, it shows it.
    void everyDesktopShowsIt()
    {
        const QByteArray picture = quadrantFile("every.jpg");
        QVERIFY_NO_APP_ERROR(m_desktop->showWallpaper({ picture, DesktopStyle::Stretch }));
        const QString first = runPlasmaScript(QStringLiteral("print(currentActivity())"));
        const QString other = first == m_otherActivity ? m_firstActivity : m_otherActivity;
        // The activity changes a moment after the script asks for it.
        runPlasmaScript(QStringLiteral("setCurrentActivity(%1)").arg(plasmaScriptString(other)));
        QTRY_COMPARE(runPlasmaScript(QStringLiteral("print(currentActivity())")), other);
        QString seen;
        const bool shown = screenShows(kStretched, &seen);
        runPlasmaScript(QStringLiteral("setCurrentActivity(%1)").arg(plasmaScriptString(first)));
        QTRY_COMPARE(runPlasmaScript(QStringLiteral("print(currentActivity())")), first);
        QVERIFY2(shown, qPrintable(seen));
        // The first screen's desktop is the one read back, whatever the order of desktops() and
        // whatever the desktop on no screen holds.
        runPlasmaScript(QStringLiteral("desktops().forEach(function (d) { if (d.screen < 0) {"
                                       " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                                       " d.writeConfig('Image', 'file:///elsewhere.jpg'); } });"));
        ShownWallpaper read;
        QVERIFY_NO_APP_ERROR(read = m_desktop->currentWallpaper());
        QCOMPARE(read.FileName, picture);
    }

    // Each name is set and read back exactly, and the shell finds the file: the screen changes
    // from the kept picture to this one.
    void awkwardNamesShowAndReadBack_data() { awkwardNameRows(); }
    void awkwardNamesShowAndReadBack() { checkAwkwardName(); }

    void everyStyleReadsBack_data() { styleRows(); }
    void everyStyleReadsBack() { checkStyle(); }

    // What other programs leave there, read back as a picture we can name or as none.
    void foreignSettingsReadBack_data()
    {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("fillMode");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("style");
        const QString image = QStringLiteral("org.kde.image");
        QTest::newRow("plain path") << image << QStringLiteral("/p/a b.jpg") << QStringLiteral("6")
                                    << QByteArray("/p/a b.jpg") << int(DesktopStyle::Center);
        QTest::newRow("URL, raw UTF-8")
            << image << QStringLiteral("file:///p/\u00e9 x.jpg") << QStringLiteral("3")
            << QByteArray("/p/\xc3\xa9 x.jpg") << int(DesktopStyle::Tile);
        QTest::newRow("localhost") << image << QStringLiteral("file://localhost/p/%41.jpg")
                                   << QStringLiteral("0") << QByteArray("/p/A.jpg")
                                   << int(DesktopStyle::Stretch);
        QTest::newRow("raw # ends the path")
            << image << QStringLiteral("file:///p/hash #1.jpg") << QStringLiteral("0")
            << QByteArray("/p/hash ") << int(DesktopStyle::Stretch);
        QTest::newRow("keep proportions") << image << QStringLiteral("/p/a.jpg") << QStringLiteral("1")
                                          << QByteArray("/p/a.jpg") << int(DesktopStyle::Fit);
        QTest::newRow("crop") << image << QStringLiteral("/p/a.jpg") << QStringLiteral("2")
                              << QByteArray("/p/a.jpg") << int(DesktopStyle::Fill);
        QTest::newRow("tiled one way")
            << image << QStringLiteral("/p/a.jpg") << QStringLiteral("4") << QByteArray() << 0;
        QTest::newRow("no mode") << image << QStringLiteral("/p/a.jpg") << QString() << QByteArray() << 0;
        QTest::newRow("other host") << image << QStringLiteral("file://nas/p/a.jpg") << QStringLiteral("6")
                                    << QByteArray() << 0;
        QTest::newRow("web") << image << QStringLiteral("https://example.invalid/a.jpg")
                             << QStringLiteral("6") << QByteArray() << 0;
        QTest::newRow("no picture") << image << QString() << QStringLiteral("6") << QByteArray() << 0;
        QTest::newRow("colour plugin") << QStringLiteral("org.kde.color") << QStringLiteral("/p/a.jpg")
                                       << QStringLiteral("6") << QByteArray() << 0;
    }
    void foreignSettingsReadBack()
    {
        QFETCH(QString, plugin);
        QFETCH(QString, image);
        QFETCH(QString, fillMode);
        QFETCH(QByteArray, file);
        QFETCH(int, style);
        storeOnEveryDesktop(plugin, image, fillMode);
        ShownWallpaper read;
        QVERIFY_NO_APP_ERROR(read = m_desktop->currentWallpaper());
        QCOMPARE(read.FileName, file);
        QCOMPARE(int(read.Style), style);
    }

    // The same files, refused with the same words, as on every other desktop, and the ones the
    // shell cannot take; nothing changed.
    void refusesWhatEveryDesktopRefuses_data() { refusalRows(); }
    void refusesWhatEveryDesktopRefuses() { checkRefusal(); }

    // With a reader for WebP in the shell's Qt, a WebP picture goes through.
    void webpWhereTheShellReadsIt()
    {
        QTemporaryDir plugins;
        QVERIFY(writeBytes(QFile::encodeName(plugins.filePath(QStringLiteral("libqwebp.so"))), "stub"));
        PlasmaDesktop desktop(plugins.path());
        const QByteArray webp = testPicture("sea.webp");
        writeBytes(webp, encodeWebp(quadrantPicture(16, 16)));
        QVERIFY_NO_APP_ERROR(desktop.showWallpaper({ webp, DesktopStyle::Stretch }));
        verifyEveryDesktop(webp, DesktopStyle::Stretch);
    }

    void scriptErrorIsReadable_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax") << QStringLiteral("print(\"a\"; )")
                                << QStringLiteral(
                                       "KDE Plasma's desktop shell refused the wallpaper script: Error: "
                                       "SyntaxError: Unexpected token `;' at line 1");
        QTest::newRow("thrown") << QStringLiteral("desktops()[0].nonsense()")
                                << QStringLiteral(
                                       "KDE Plasma's desktop shell refused the wallpaper script: ");
    }
    void scriptErrorIsReadable()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        try {
            runPlasmaScript(script);
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QLatin1Char('\n')), qPrintable(e.message()));
        }
    }

    // Last: the shell is ended. Both directions say so in words.
    void shellNotRunningIsReadable()
    {
        m_session.stopShell();
        const QString expected = QStringLiteral("KDE Plasma's desktop shell (plasmashell) is not running");
        try {
            m_desktop->showWallpaper({ testPicture("kept.jpg"), DesktopStyle::Center });
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
        }
        try {
            m_desktop->currentWallpaper();
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDesktopPlasma test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_plasma.moc"
