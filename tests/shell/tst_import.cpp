// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a whole folder: what is taken, the progress dialog past ten pictures, stopping, the final
// message, and an import started while another one runs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "MainFormFixture.h"
#include "ModalBox.h"
#include "gui/dialogs/ProgressUnit.h"

namespace {

void touch(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

// A folder of this test with the given file names (bytes, so any name can be made).
QString makeFolder(const QString &name, const QList<QByteArray> &files)
{
    const QString path = QDir(testFolder().path()).filePath(name);
    QDir().mkpath(path);
    for (const QByteArray &file : files)
        touch(QFile::encodeName(path) + '/' + file);
    return path;
}

QList<QByteArray> numbered(const char *pattern, int count)
{
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names << QByteArray(pattern).replace('#', QByteArray::number(100 + i));
    return names;
}

// Notes each progress dialog as it is shown, with its text at that moment; optionally presses
// its Stop button as soon as it can.
struct ProgressWatch : QObject
{
    explicit ProgressWatch(bool stop = false)
        : stop(stop)
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = qobject_cast<TProgressForm *>(watched);
        if (form && event->type() == QEvent::Show) {
            shownWith << form->Text->text();
            caption = form->windowTitle();
            button = form->Button->text();
            seen = form;
        }
        if (form && event->type() == QEvent::Show && stop) {
            QPointer<TProgressForm> target = form;
            QTimer::singleShot(0, form, [target] { target->Button->click(); });
        }
        return false;
    }
    bool stop;
    QStringList shownWith;
    QString caption;
    QString button;
    QPointer<TProgressForm> seen;
};

QString importFolder(TMainForm &form, const QString &folder)
{
    folderAnswers() = { folder };
    BoxWatcher box;
    form.ActionAddDir->trigger();
    return box.shown ? box.text : QStringLiteral("(no message)");
}

} // namespace

class ImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cancelAddsNothingAndSaysNothing();
    void nothingToImport_data();
    void nothingToImport();
    void takesImagesOnlyWithFullPathsAsCenter();
    void tenImagesShowNoProgress();
    void elevenImagesShowItAtTheEleventh();
    void stopEndsTheImport();
    void aLargeImportPumpsOncePerFrameAndStopsAtOnce();
    void aSecondImportRunsToItsEndFirst();
    void namesThatAreNotUtf8AreCounted_data();
    void namesThatAreNotUtf8AreCounted();
};

void ImportTest::cancelAddsNothingAndSaysNothing()
{
    auto form = makeMainForm();
    QCOMPARE(importFolder(*form, QString()), QStringLiteral("(no message)"));
    QVERIFY(form->collection().items().empty());
}

void ImportTest::nothingToImport_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << makeFolder(QStringLiteral("empty"), {});
    QTest::newRow("no pictures") << makeFolder(
        QStringLiteral("texts"), { "a.txt", "b.jpe", "c.bmp.txt", "jpg" });
    QTest::newRow("only hidden pictures") << makeFolder(QStringLiteral("hidden"), { ".a.jpg", ".b.bmp" });
    QTest::newRow("missing") << QDir(testFolder().path()).filePath(QStringLiteral("missing"));
}

void ImportTest::nothingToImport()
{
    QFETCH(QString, folder);
    auto form = makeMainForm();
    QCOMPARE(importFolder(*form, folder), QStringLiteral("No wallpapers in this folder."));
    QVERIFY(form->collection().items().empty());
}

void ImportTest::takesImagesOnlyWithFullPathsAsCenter()
{
    const QString folder
        = makeFolder(QStringLiteral("mixed"), { "b.jpeg", "PHOTO.JPG", "a.bmp", "notes.txt" });
    QDir().mkpath(folder + QStringLiteral("/sub.jpg"));
    touch(QFile::encodeName(folder) + "/sub.jpg/inside.jpg");
    const QString file = freshSettingsFile();
    auto form = makeMainForm(file);
    testDesktop().clear();

    // A trailing separator is not doubled.
    QCOMPARE(importFolder(*form, folder + QLatin1Char('/')), QStringLiteral("3 wallpapers have been added."));
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    QStringList names;
    for (const auto &item : form->collection().items()) {
        QCOMPARE(item->Name, item->FileName);
        QCOMPARE(item->Style, WallpaperStyle::Center);
        names << QString::fromUtf8(item->FileName.mid(prefix.size()));
        QVERIFY(item->FileName.startsWith(prefix));
    }
    QCOMPARE(names, (QStringList { "PHOTO.JPG", "a.bmp", "b.jpeg" }));
    // The last one is current and selected; the desktop is untouched; nothing is saved.
    QCOMPARE(form->collection().current(), 2);
    QCOMPARE(form->ListView->currentIndex().row(), 2);
    QVERIFY(testDesktop().shown.isEmpty());
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(!saved.readAll().contains("List"));
}

void ImportTest::tenImagesShowNoProgress()
{
    const QString folder = makeFolder(QStringLiteral("ten"), numbered("p#.jpg", 10));
    auto form = makeMainForm();
    ProgressWatch watch;
    QCOMPARE(importFolder(*form, folder), QStringLiteral("10 wallpapers have been added."));
    QVERIFY(watch.shownWith.isEmpty());
}

void ImportTest::elevenImagesShowItAtTheEleventh()
{
    const QString folder = makeFolder(QStringLiteral("eleven"), numbered("p#.jpg", 11));
    auto form = makeMainForm();
    ProgressWatch watch;
    bool progressGoneBeforeTheMessage = false;
    folderAnswers() = { folder };
    ModalWatcher box([&](QWidget *modal) {
        progressGoneBeforeTheMessage = watch.seen.isNull();
        modal->close();
    });
    form->ActionAddDir->trigger();
    QCOMPARE(watch.shownWith, QStringList { QStringLiteral("11 images processed") });
    QCOMPARE(watch.caption, QStringLiteral("Processing..."));
    QCOMPARE(watch.button, QStringLiteral("Stop"));
    QVERIFY2(progressGoneBeforeTheMessage, "the progress dialog is closed and freed before the message");
}

void ImportTest::stopEndsTheImport()
{
    const QString folder = makeFolder(QStringLiteral("many"), numbered("p#.jpg", 60));
    auto form = makeMainForm();
    ProgressWatch watch(true);
    const QString message = importFolder(*form, folder);
    const int added = int(form->collection().items().size());
    QVERIFY2(added >= 11 && added < 60, qPrintable(QString::number(added)));
    QCOMPARE(message, QStringLiteral("%1 wallpapers have been added.").arg(added));
}

// A large import gives the rest of the program its turn once per display frame, not after every
// file; a Stop pressed in one of those turns, frames after the dialog appeared, ends it at once.
// However fast the machine, the turns are never more than the frames the import took.
void ImportTest::aLargeImportPumpsOncePerFrameAndStopsAtOnce()
{
    const int total = 60000;
    const QString folder = makeFolder(QStringLiteral("large"), numbered("p#.jpg", total));
    auto form = makeMainForm();
    // From the dialog's appearance on, a call that posts itself again is delivered once per turn
    // the import gives; the third presses Stop.
    struct Turns : QObject
    {
        TMainForm *form = nullptr;
        QPointer<TProgressForm> dialog;
        QElapsedTimer sinceShown;
        int count = 0;
        qint64 lastTurnMs = 0;
        qint64 stoppedAfterMs = -1;
        int addedAtStop = -1;
        void next()
        {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!dialog)
                        return;
                    ++count;
                    lastTurnMs = sinceShown.elapsed();
                    if (count < 3)
                        return next();
                    stoppedAfterMs = lastTurnMs;
                    addedAtStop = int(form->collection().items().size());
                    dialog->Button->click();
                },
                Qt::QueuedConnection);
        }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *shown = qobject_cast<TProgressForm *>(watched);
            if (shown && event->type() == QEvent::Show && !dialog) {
                dialog = shown;
                sinceShown.start();
                next();
            }
            return false;
        }
    } turns;
    turns.form = form.get();
    qApp->installEventFilter(&turns);
    const QString message = importFolder(*form, folder);
    qApp->removeEventFilter(&turns);

    // One turn at the dialog's appearance, then at most one per 16 ms frame (and one more for a
    // turn the system's clock places early).
    QVERIFY2(turns.count <= 2 + turns.lastTurnMs / 16,
        qPrintable(QStringLiteral("%1 turns in %2 ms").arg(turns.count).arg(turns.lastTurnMs)));
    if (turns.addedAtStop < 0) {
        // A machine that imports the whole folder within two frames has nothing to stop.
        QCOMPARE(message, QStringLiteral("%1 wallpapers have been added.").arg(total));
        return;
    }
    // Nothing was added after the Stop.
    QCOMPARE(int(form->collection().items().size()), turns.addedAtStop);
    QVERIFY(turns.addedAtStop < total);
    QCOMPARE(message, QStringLiteral("%1 wallpapers have been added.").arg(turns.addedAtStop));
}

void ImportTest::aSecondImportRunsToItsEndFirst()
{
    const QString first = makeFolder(QStringLiteral("first"), numbered("f#.jpg", 14));
    const QString second = makeFolder(QStringLiteral("second"), numbered("s#.bmp", 3));
    auto form = makeMainForm();
    folderAnswers() = { first, second };
    QStringList messages;
    // Once the first import shows its progress, the user starts another one: the next thing the
    // import's pumping of events delivers.
    struct StartAnother : QObject
    {
        TMainForm *form;
        bool started = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (!started && qobject_cast<TProgressForm *>(watched) && event->type() == QEvent::Show) {
                started = true;
                QTimer::singleShot(0, form, [this] { form->ActionAddDir->trigger(); });
            }
            return false;
        }
    } another;
    another.form = form.get();
    qApp->installEventFilter(&another);
    std::function<void()> answerNext = [&] {
        auto *watcher = new ModalWatcher([&](QWidget *modal) {
            messages << static_cast<QMessageBox *>(modal)->text();
            modal->close();
            if (messages.size() < 2)
                answerNext();
        });
        QObject::connect(form.get(), &QObject::destroyed, [watcher] { delete watcher; });
    };
    answerNext();
    form->ActionAddDir->trigger();

    QCOMPARE(messages, (QStringList { "3 wallpapers have been added.", "14 wallpapers have been added." }));
    QCOMPARE(int(form->collection().items().size()), 17);
    // The second folder's entries sit among the first's, where it was started.
    int firstSecond = -1;
    for (int i = 0; i < 17; ++i) {
        if (form->collection().items()[size_t(i)]->Name.endsWith(".bmp")) {
            firstSecond = i;
            break;
        }
    }
    QVERIFY(firstSecond >= 11 && firstSecond < 14);
    QVERIFY(form->collection().items()[size_t(firstSecond + 2)]->Name.endsWith("s102.bmp"));
}

void ImportTest::namesThatAreNotUtf8AreCounted_data()
{
    QTest::addColumn<QList<QByteArray>>("badNames");
    QTest::addColumn<QString>("message");
    // The first sentence is the program's own text for any count; the added one counts properly.
    QTest::newRow("one")
        << QList<QByteArray> { "caf\xe9.jpg" }
        << QStringLiteral(
               "1 wallpapers have been added. 1 file was skipped because its name is not valid UTF-8.");
    QTest::newRow("two")
        << QList<QByteArray> { "caf\xe9.jpg", "th\xe9.bmp" }
        << QStringLiteral(
               "1 wallpapers have been added. 2 files were skipped because their names are not valid UTF-8.");
}

void ImportTest::namesThatAreNotUtf8AreCounted()
{
    QFETCH(QList<QByteArray>, badNames);
    QFETCH(QString, message);
    const QString folder = makeFolder(
        QStringLiteral("latin1-%1").arg(badNames.size()), QList<QByteArray> { "good.jpg" } + badNames);
    auto form = makeMainForm();
    QCOMPARE(importFolder(*form, folder), message);
    QCOMPARE(int(form->collection().items().size()), 1);
    // Clean up the names that QDir cannot see.
    for (const QByteArray &name : badNames)
        ::unlink((QFile::encodeName(folder) + '/' + name).constData());
}

QTEST_MAIN(ImportTest)
#include "tst_import.moc"
