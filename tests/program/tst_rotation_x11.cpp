// SPDX-License-Identifier: GPL-3.0-or-later
// Rotation as its users meet it, on a real X server (under a window manager in its second run):
// Previous across a sort, an edit and a delete, read back from the X root's pixels; shuffled rounds
// of 50 pictures, also with pictures added and deleted in the middle of a round; the interval
// field's texts typed on the keyboard, with the interval in use, the tray icon's hint and the
// stored value.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ModalBox.h"
#include "RootColour.h"
#include "desktop/DesktopSelector.h"
#include "gui/MainUnit.h"
#include "gui/dialogs/EditUnit.h"
#include "gui/tray/NotificationIcon.h"
#include "system/PlatformTimer.h"

namespace {

// Fifty colours far enough apart to tell each picture by the root's pixel.
QString colourName(int i)
{
    return QColor::fromHsv(i * 359 / 50, 255, i % 2 ? 160 : 255).name().toUpper();
}

const QString Edited = QStringLiteral("#FFFF00");

// The pictures of each shuffled round.
constexpr int RoundPictures = 50;

void tick(TMainForm &form)
{
    Q_EMIT form.Timer->timeout();
}

void key(const QString &keys)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), keys }), 0);
}

void clickRow(TMainForm &form, int row)
{
    const QRect rect = form.ListView->visualRect(form.ListView->model()->index(row, 0));
    QTest::mouseClick(form.ListView->viewport(), Qt::LeftButton, {}, rect.center());
}

int rowOf(const TMainForm &form, const QByteArray &name)
{
    const auto &items = form.collection().items();
    const auto found
        = std::find_if(items.begin(), items.end(), [&](const auto &item) { return item->Name == name; });
    return found == items.end() ? -1 : int(found - items.begin());
}

} // namespace

class RotationX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup() { m_form.reset(); }
    void previousAcrossASortAnEditAndADelete();
    void shuffleShowsEachPictureOnceARound();
    void shuffleTakesInPicturesAddedAndDeletedMidRound();
    void intervalTexts_data();
    void intervalTexts();

private:
    // A shown main window over the real X root with the pictures 0..count-1 (each of its own
    // colour, stretched over the screen; named so that a sort by name reverses them), rotation
    // off, the first one current.
    void open(int count, const QByteArray &random);
    // The program started again on the same settings file.
    void start(const QString &settings);
    QString picture(int i) const { return m_dir.filePath(QStringLiteral("picture %1.bmp").arg(i)); }
    // Deletes the entry of that name through the Delete command, answering Yes.
    void deleteEntry(const QByteArray &name);
    // Adds an entry through the Add command's dialog.
    void addEntry(const QByteArray &name, const QString &file);
    // The names of the pictures shown since the last call.
    QByteArrayList takeShown();

    QTemporaryDir m_dir;
    std::unique_ptr<Desktop> m_desktop;
    QRandomGenerator m_random { 7 };
    PlatformTimer m_timer;
    std::unique_ptr<Core> m_core;
    std::unique_ptr<TMainForm> m_form;
    QByteArrayList m_shown;
};

void RotationX11Test::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_desktop = selectDesktop(currentSessionEnvironment());
    for (int i = 0; i < 53; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(i == 52 ? Edited : colourName(i)));
        QVERIFY(image.save(picture(i)));
    }
    QSet<QString> colours;
    for (int i = 0; i < 52; ++i)
        colours << colourName(i);
    QCOMPARE(colours.size(), 52);
}

void RotationX11Test::open(int count, const QByteArray &random)
{
    static int counter = 0;
    const QString settings = m_dir.filePath(QStringLiteral("settings-%1/Tapestrel.reg").arg(++counter));
    QDir().mkpath(QFileInfo(settings).path());
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        list += "\"" + QByteArray::number(i) + "\"=\"2," + picture(i).toUtf8() + "!Picture "
            + QByteArray::number(count - 1 - i) + "\"\n";
    }
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel]\n\"Enabled\"=\"0\"\n"
               "\"Interval\"=\"300\"\n\"Random\"=\""
        + random + "\"\n\"Current\"=\"0\"\n\n[HKEY_CURRENT_USER\\Software\\Orvendale\\Tapestrel\\List]\n"
        + list);
    file.close();
    start(settings);
}

void RotationX11Test::start(const QString &settings)
{
    m_form.reset();
    m_core = std::make_unique<Core>(CoreContext { settings, m_desktop.get(), &m_random, &m_timer });
    MainFormContext context;
    context.helpFile = QStringLiteral("/nonexistent/Tapestrel.html");
    context.core = m_core.get();
    context.executable = QStringLiteral("/usr/bin/tapestrel");
    m_form = std::make_unique<TMainForm>(context);
    m_shown.clear();
    connect(&m_core->rotation, &Rotation::shown, m_form.get(),
        [this](const TWallpaperItem &item) { m_shown << item.Name; });
    m_form->ActionSetupExecute(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

QByteArrayList RotationX11Test::takeShown()
{
    return std::exchange(m_shown, {});
}

void RotationX11Test::deleteEntry(const QByteArray &name)
{
    clickRow(*m_form, rowOf(*m_form, name));
    QCOMPARE(m_form->collection().currentItem()->Name, name);
    ModalWatcher yes([](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->button(QMessageBox::Yes)->click();
        else
            modal->close();
    });
    m_form->ActionDel->trigger();
    QCOMPARE(rowOf(*m_form, name), -1);
}

void RotationX11Test::addEntry(const QByteArray &name, const QString &file)
{
    ModalWatcher answer([&](QWidget *modal) {
        auto *dialog = qobject_cast<TEditForm *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        dialog->FileNameEdit->setText(file);
        dialog->NameEdit->setText(QString::fromUtf8(name));
        dialog->OKBtn->click();
    });
    m_form->ActionAdd->trigger();
    QVERIFY(rowOf(*m_form, name) >= 0);
}

void RotationX11Test::previousAcrossASortAnEditAndADelete()
{
    open(5, "0");
    m_form->EnabledButton->click();
    for (int i = 0; i < 4; ++i)
        tick(*m_form);
    QTRY_COMPARE(rootColour(), colourName(4));

    // A click on the Name header (offered while rotation runs) reverses the list.
    QHeaderView *header = m_form->ListView->horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 20, 5));
    QTRY_VERIFY(!m_form->collection().sorting());
    QCOMPARE(m_form->collection().items().front()->Name, QByteArray("Picture 0"));
    QCOMPARE(m_form->ListView->currentIndex().row(), 0);

    // Rotation off; the fourth picture shown gets another file, the third one goes.
    m_form->EnabledButton->click();
    clickRow(*m_form, rowOf(*m_form, "Picture 1"));
    ModalWatcher edit([this](QWidget *modal) {
        if (auto *dialog = qobject_cast<TEditForm *>(modal)) {
            dialog->FileNameEdit->setText(picture(52));
            dialog->OKBtn->click();
        } else {
            modal->close();
        }
    });
    m_form->ActionEdit->trigger();
    deleteEntry("Picture 2");

    // Back through what was shown, by entry: the edited one with its new file, past the deleted
    // one, to the first; then forward again, and past the history on in the sorted list.
    const QStringList back { Edited, colourName(1), colourName(0), colourName(0) };
    for (const QString &expected : back) {
        m_form->ActionPreviousPicture->trigger();
        QTRY_COMPARE(rootColour(), expected);
        QCOMPARE(QString::fromUtf8(m_form->collection().currentItem()->Name),
            m_form->ListView->currentIndex().data().toString());
    }
    for (const QString &expected : { colourName(1), Edited, colourName(4), Edited }) {
        m_form->ActionNextPicture->trigger();
        QTRY_COMPARE(rootColour(), expected);
    }
    QVERIFY(!m_form->rotation().active());
}

void RotationX11Test::shuffleShowsEachPictureOnceARound()
{
    open(RoundPictures, "2");
    QVERIFY(m_form->ShuffleButton->isChecked());
    m_form->EnabledButton->click();
    QCOMPARE(takeShown(), QByteArrayList { "Picture 49" });

    QByteArray last = "Picture 49";
    QSet<QByteArrayList> orders;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < RoundPictures; ++i)
            tick(*m_form);
        const QByteArrayList shown = takeShown();
        QCOMPARE(shown.size(), RoundPictures);
        QCOMPARE(QSet<QByteArray>(shown.begin(), shown.end()).size(), RoundPictures);
        QVERIFY2(shown.first() != last,
            qPrintable(
                QStringLiteral("round %1 begins with %2 again").arg(round).arg(QString::fromUtf8(last))));
        last = shown.last();
        orders << shown;
        // What was shown last is what the root shows.
        QTRY_COMPARE(rootColour(), colourName(RoundPictures - 1 - last.mid(8).toInt()));
    }
    QCOMPARE(orders.size(), 20);
}

void RotationX11Test::shuffleTakesInPicturesAddedAndDeletedMidRound()
{
    open(20, "2");
    m_form->EnabledButton->click();
    takeShown();
    for (int i = 0; i < 8; ++i)
        tick(*m_form);
    const QByteArrayList seen = takeShown();
    QSet<QByteArray> toCome;
    for (const auto &item : m_form->collection().items())
        toCome << item->Name;
    for (const QByteArray &name : seen)
        toCome.remove(name);
    QCOMPARE(toCome.size(), 12);

    // Off, as adding and deleting ask; two still to come and one seen go, three come.
    m_form->EnabledButton->click();
    const QList<QByteArray> waiting = toCome.values();
    for (const QByteArray &name : { waiting[0], waiting[1], seen[3] }) {
        deleteEntry(name);
        toCome.remove(name);
    }
    for (int i = 20; i < 23; ++i) {
        const QByteArray name = "Added " + QByteArray::number(i);
        addEntry(name, picture(i));
        toCome << name;
    }
    m_form->EnabledButton->click();
    takeShown(); // switching on shows the current entry again; the round goes on after it

    for (qsizetype i = 0; i < toCome.size(); ++i)
        tick(*m_form);
    const QByteArrayList rest = takeShown();
    QCOMPARE(rest.size(), toCome.size());
    QCOMPARE(QSet<QByteArray>(rest.begin(), rest.end()), toCome);

    const int count = m_form->collection().count();
    QCOMPARE(count, 20);
    for (int i = 0; i < count; ++i)
        tick(*m_form);
    const QByteArrayList next = takeShown();
    QCOMPARE(QSet<QByteArray>(next.begin(), next.end()).size(), count);
    QVERIFY(next.first() != rest.last());
}

void RotationX11Test::intervalTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown"); // in the field after Apply
    QTest::addColumn<QString>("every"); // in the tray icon's hint

    QTest::newRow("bare seconds") << "45" << 45 << "45"
                                  << "every 45 s";
    QTest::newRow("seconds") << "45 s" << 45 << "45 s"
                             << "every 45 s";
    QTest::newRow("seconds, no space") << "45s" << 45 << "45 s"
                                       << "every 45 s";
    QTest::newRow("seconds, a word") << "45 seconds" << 45 << "45 s"
                                     << "every 45 s";
    QTest::newRow("seconds kept, not minutes") << "120 s" << 120 << "120 s"
                                               << "every 2 min";
    QTest::newRow("minutes") << "10 min" << 600 << "10 min"
                             << "every 10 min";
    QTest::newRow("minutes, no space") << "10min" << 600 << "10 min"
                                       << "every 10 min";
    QTest::newRow("minutes, capitals") << "10 MIN" << 600 << "10 min"
                                       << "every 10 min";
    QTest::newRow("m is minutes") << "10m" << 600 << "10 min"
                                  << "every 10 min";
    QTest::newRow("M is minutes") << "10 M" << 600 << "10 min"
                                  << "every 10 min";
    QTest::newRow("minutes, a word") << "1 minute" << 60 << "1 min"
                                     << "every minute";
    QTest::newRow("minutes kept, not hours") << "90 min" << 5400 << "90 min"
                                             << "every 90 min";
    QTest::newRow("hours") << "2 h" << 7200 << "2 h"
                           << "every 2 h";
    QTest::newRow("hours, capital, no space") << "2H" << 7200 << "2 h"
                                              << "every 2 h";
    QTest::newRow("hours, a word") << "3 hours" << 10800 << "3 h"
                                   << "every 3 h";
    QTest::newRow("a day") << "1 d" << 86400 << "1 d"
                           << "every day";
    QTest::newRow("a day, capital, no space") << "1D" << 86400 << "1 d"
                                              << "every day";
    QTest::newRow("a day in seconds") << "86400" << 86400 << "86400"
                                      << "every day";
    QTest::newRow("a week") << "7 d" << 604800 << "7 d"
                            << "every 7 days";
    QTest::newRow("a week in hours") << "168 h" << 604800 << "168 h"
                                     << "every 7 days";
    QTest::newRow("leading spaces") << "  10 min" << 600 << "10 min"
                                    << "every 10 min";
    QTest::newRow("hexadecimal, as ever") << "$10" << 16 << "16"
                                          << "every 16 s";
    // Anything else: 300 seconds, shown in minutes.
    QTest::newRow("past a week") << "8 d" << 300 << "5 min"
                                 << "every 5 min";
    QTest::newRow("past a week in seconds") << "604801" << 300 << "5 min"
                                            << "every 5 min";
    QTest::newRow("zero minutes") << "0 min" << 300 << "5 min"
                                  << "every 5 min";
    QTest::newRow("negative") << "-1 h" << 300 << "5 min"
                              << "every 5 min";
    QTest::newRow("a fraction") << "1.5 h" << 300 << "5 min"
                                << "every 5 min";
    QTest::newRow("unknown unit") << "10 mn" << 300 << "5 min"
                                  << "every 5 min";
    QTest::newRow("a unit alone") << "min" << 300 << "5 min"
                                  << "every 5 min";
    QTest::newRow("trailing space") << "10 min " << 300 << "5 min"
                                    << "every 5 min";
    QTest::newRow("two units") << "1 h 30 min" << 300 << "5 min"
                               << "every 5 min";
    QTest::newRow("empty") << "" << 300 << "5 min"
                           << "every 5 min";
}

void RotationX11Test::intervalTexts()
{
    QFETCH(QString, typed);
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    QFETCH(QString, every);

    open(1, "1");
    // Typed and applied on the keyboard: the field emptied, the text typed, Ctrl+Enter.
    m_form->TimerEdit->setFocus();
    QTRY_VERIFY(m_form->TimerEdit->hasFocus());
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("BackSpace"));
    QTRY_COMPARE(m_form->TimerEdit->text(), QString());
    if (!typed.isEmpty()) {
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                     { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                         QStringLiteral("--"), typed }),
            0);
        QTRY_COMPARE(m_form->TimerEdit->text(), typed);
    }
    key(QStringLiteral("ctrl+Return"));
    QTRY_VERIFY(m_form->rotation().active());

    QCOMPARE(m_form->Timer->interval(), quint32(seconds) * 1000);
    QCOMPARE(m_form->TimerEdit->text(), shown);
    QCOMPARE(m_form->TrayIcon->hint(), QStringLiteral("Tapestrel — Picture 0 (%1)").arg(every));
    // The save runs beside the window: the file has the interval once it is written.
    const auto stored = [this] {
        QFile file(m_core->settings.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_VERIFY2(
        stored().contains("\"Interval\"=\"" + QByteArray::number(seconds) + "\"\n"), stored().constData());

    // Shown again after a restart, from the stored seconds: the unit that holds them best.
    start(m_core->settings.path());
    QCOMPARE(m_form->TimerEdit->text(), intervalText(seconds, naturalUnit(seconds)));
}

QTEST_MAIN(RotationX11Test)
#include "tst_rotation_x11.moc"
