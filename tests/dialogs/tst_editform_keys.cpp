// SPDX-License-Identifier: GPL-3.0-or-later
// The edit dialog driven by real key presses (xdotool) on a real X server: Browse with Alt+Down,
// a path typed into the file dialog while its suggestion list is open, Enter there and Enter
// again in the edit dialog, which must then take it as OK.

#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "gui/dialogs/EditUnit.h"

namespace {

void xdotool(const QStringList &arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// The steps of a user at the keyboard: each waits for what the user would see before pressing.
// A timer drives them, so that they go on inside the dialogs' own loops.
class KeyScript
{
public:
    struct Step
    {
        QString waitsFor;
        std::function<bool()> ready;
        QStringList keys; // xdotool's arguments
    };
    explicit KeyScript(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        m_poll.setInterval(50);
        m_clock.start();
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (done())
                return;
            // A user who waits in vain gives up on the file dialog, whose own loop would
            // otherwise keep the test from ever reporting.
            if (m_clock.elapsed() > GiveUpMs) {
                if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                    dialog->reject();
                return;
            }
            if (!m_steps[m_next].ready())
                return;
            xdotool(m_steps[m_next].keys);
            ++m_next;
        });
        m_poll.start();
    }
    static constexpr int GiveUpMs = 10000;
    bool done() const { return m_next == m_steps.size(); }
    QString waitingFor() const { return done() ? QString() : m_steps[m_next].waitsFor; }

private:
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QTimer m_poll;
    QElapsedTimer m_clock;
};

QLineEdit *fileDialogField()
{
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isActiveWindow())
        return nullptr;
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

} // namespace

class EditFormKeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void browseThenEnterAccepts_data();
    void browseThenEnterAccepts();
    void cleanup();
};

void EditFormKeysTest::browseThenEnterAccepts_data()
{
    QTest::addColumn<QStringList>("inTheList");
    QTest::addColumn<QString>("expected");
    // Enter with the list open and nothing chosen in it takes the text as typed.
    QTest::newRow("the typed path") << QStringList() << QStringLiteral("sub/sug");
    // Down chooses the first suggestion: the typed folder stays in front of it.
    QTest::newRow("a suggestion") << QStringList { QStringLiteral("Down") }
                                  << QStringLiteral("sub/suggested ");
}

void EditFormKeysTest::browseThenEnterAccepts()
{
    QFETCH(QStringList, inTheList);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    for (const char *name : { "suggested one.bmp", "suggested two.bmp" }) {
        QFile file(folder.filePath(QStringLiteral("sub/") + QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString typed = folder.filePath(QStringLiteral("sub/sug"));

    TEditForm form(nullptr, Qt::black, [] { return QSize(1024, 768); });
    form.setWindowTitle(QStringLiteral("Add Wallpaper"));
    form.SetWallpaperName("Sea");
    QSignalSpy finished(&form, &QDialog::finished);
    form.open();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    const auto focusIs = [](QWidget *widget) {
        return [widget] {
            return QApplication::focusWidget() == widget;
        };
    };
    const KeyScript user({
        { QStringLiteral("the name field"), focusIs(form.NameEdit),
            { QStringLiteral("key"), QStringLiteral("Tab") } },
        { QStringLiteral("the file field"), focusIs(form.FileNameEdit),
            { QStringLiteral("key"), QStringLiteral("alt+Down") } },
        { QStringLiteral("the file dialog's name field"), [] { return fileDialogField() != nullptr; },
            { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed } },
        { QStringLiteral("the suggestion list under the typed path"),
            [&] {
                const QLineEdit *field = fileDialogField();
                return field && field->text() == typed && QApplication::activePopupWidget();
            },
            QStringList { QStringLiteral("key") } + inTheList + QStringList { QStringLiteral("Return") } },
        { QStringLiteral("the file dialog to close and the edit dialog to take the keys"),
            [&] {
                if (QApplication::activeModalWidget() != &form)
                    return false;
                // Without a window manager nobody hands the focus back to the edit dialog when
                // the file dialog closes; a window manager would.
                if (!form.isActiveWindow())
                    form.activateWindow();
                return form.isActiveWindow();
            },
            { QStringLiteral("key"), QStringLiteral("Return") } },
    });
    const auto stuck = [&] {
        return QStringLiteral("waiting for ") + user.waitingFor()
            + (QApplication::activePopupWidget()
                    ? QStringLiteral(", with the file dialog's suggestion list still open")
                    : QString());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(user.done(), qPrintable(stuck()), KeyScript::GiveUpMs + 5000);

    // The second Enter reaches the edit dialog: nothing of the file dialog is left over it.
    QTRY_VERIFY2_WITH_TIMEOUT(finished.count() == 1,
        QApplication::activePopupWidget()
            ? "the file dialog's suggestion list is still open over the edit dialog"
            : "Enter did not close the edit dialog",
        5000);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    const QString chosen = QString::fromUtf8(form.GetFileName());
    QVERIFY2(chosen.startsWith(folder.filePath(expected)), qPrintable(chosen));
}

void EditFormKeysTest::cleanup()
{
    // A list a failed run left open would hold the keyboard for the next one.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

QTEST_MAIN(EditFormKeysTest)
#include "tst_editform_keys.moc"
