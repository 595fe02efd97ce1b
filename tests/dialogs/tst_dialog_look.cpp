// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs on a real X server: no minimise or maximise button offered to the window manager,
// the desktop's font honoured (at its size, not a fixed 11 pixels), the layout grown where the
// designed sizes cannot hold the text, and radio circles whole.

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "MainFormFixture.h"
#include "ModalBox.h"
#include "RadioIndicators.h"
#include "gui/ConfirmBox.h"
#include "gui/ErrorBox.h"
#include "gui/dialogs/AboutUnit.h"
#include "gui/dialogs/EditUnit.h"
#include "gui/dialogs/ProgressUnit.h"

namespace {

// The window's Motif hints, which window managers read for the buttons they offer: the
// functions and the decorations words (-1 when the window has none).
std::pair<qint64, qint64> motifHints(QWidget &window)
{
    // Asks the X server through a separate program, so the answer is what a window manager would
    // read and not what Qt believes it has set.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), { "-id", QString::number(window.winId()), "_MOTIF_WM_HINTS" });
    // If xprop cannot be started the output stays empty, nothing matches, and the -1 pair makes
    // the caller's checks fail instead of passing unseen.
    xprop.waitForFinished();
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    static const QRegularExpression words(QStringLiteral("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)"));
    const auto m = words.match(out);
    if (!m.hasMatch())
        return { -1, -1 };
    bool ok = false;
    const qint64 flags = m.captured(1).toLongLong(&ok, 16);
    // The first word tells which others are valid: bit 0 for the functions, bit 1 for the
    // decorations. A word not marked valid is reported as -1, whatever it holds.
    const qint64 functions = (flags & 1) ? m.captured(2).toLongLong(&ok, 16) : -1;
    const qint64 decorations = (flags & 2) ? m.captured(3).toLongLong(&ok, 16) : -1;
    return { functions, decorations };
}

constexpr qint64 FunctionAll = 0x1, FunctionMinimize = 0x8, FunctionMaximize = 0x10;
constexpr qint64 DecorAll = 0x1, DecorMinimize = 0x20, DecorMaximize = 0x40;

// Makes a new set on each call, so the dialogs take the application font in force at that moment.
// They have no parent; the returned pointers own them.
std::vector<std::unique_ptr<QWidget>> makeDialogs()
{
    std::vector<std::unique_ptr<QWidget>> dialogs;
    auto edit = std::make_unique<TEditForm>(nullptr, Qt::black, [] { return QSize(1024, 768); });
    edit->setWindowTitle(QStringLiteral("Edit Wallpaper"));
    dialogs.push_back(std::move(edit));
    // The link callback answers true and opens nothing.
    dialogs.push_back(std::make_unique<TAboutBox>(QString(), [](const QUrl &) { return true; }));
    dialogs.push_back(std::make_unique<TProgressForm>());
    return dialogs;
}

} // namespace

class DialogLookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noMinimiseOrMaximise();
    void desktopFont_data();
    void desktopFont();
    void radioCirclesInTheMainWindow();
};

// A failed check returns from this function only; the caller goes on, so a message box still gets
// closed after a failure.
void noMinimiseOrMaximiseOn(QWidget &dialog, const QString &name)
{
    // For example, functions 0x26 and decorations 0x1a pass, as neither holds a refused bit;
    // functions 0x2e fails, because it contains 0x8, minimise.
    const auto [functions, decorations] = motifHints(dialog);
    // "All" in these words means all but the ones listed, so it must not be set either.
    QVERIFY2(functions >= 0 && !(functions & (FunctionAll | FunctionMinimize | FunctionMaximize)),
        qPrintable(name + QStringLiteral(" functions %1").arg(functions, 0, 16)));
    QVERIFY2(decorations >= 0 && !(decorations & (DecorAll | DecorMinimize | DecorMaximize)),
        qPrintable(name + QStringLiteral(" decorations %1").arg(decorations, 0, 16)));
}

void DialogLookTest::noMinimiseOrMaximise()
{
    for (const auto &dialog : makeDialogs()) {
        dialog->show();
        // The window must be on the server before another process can read its hints.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        noMinimiseOrMaximiseOn(*dialog, dialog->objectName());
    }
    // The message boxes, as the program shows them.
    const std::pair<const char *, std::function<void()>> boxes[]
        = { { "error box",
                [] {
                    showErrorBox(QStringLiteral("Something failed"));
                } },
              { "question",
                  [] {
                      confirm(QStringLiteral("Delete?"));
                  } },
              { "message", [] {
                   showMessage(QStringLiteral("Done"));
               } } };
    for (const auto &[name, show] : boxes) {
        // Without this flag a box that never appeared would pass, since the checks inside the
        // callback would simply not run.
        bool seen = false;
        // Made before show(), because the callback is what closes the box. The name is copied into
        // boxName since C++17 does not let a lambda capture a structured binding directly.
        ModalWatcher watcher([&, boxName = name](QWidget *modal) {
            // Keeps events running for a moment, so the box can reach the X server before xprop
            // asks about it.
            QTest::qWait(100);
            noMinimiseOrMaximiseOn(*modal, QString::fromLatin1(boxName));
            seen = true;
            modal->close();
        });
        show();
        QVERIFY2(seen, name);
    }
}

void DialogLookTest::desktopFont_data()
{
    QTest::addColumn<int>("pixels");
    QTest::newRow("the design size, 11 px") << 11;
    QTest::newRow("a large desktop font, 20 px") << 20;
}

void DialogLookTest::desktopFont()
{
    QFETCH(int, pixels);
    const QFont before = QApplication::font();
    QFont desktop = before;
    desktop.setPixelSize(pixels);
    QApplication::setFont(desktop);
    // Runs on every way out, including the early return of a failed check, so the changed font
    // does not leak into later tests.
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });

    // Keyed by object name. A name not listed gives an invalid size of -1 by -1, which fails the
    // exact comparison at 11 pixels.
    const QMap<QString, QSize> designed { { "EditForm", { 417, 313 } }, { "AboutBox", { 225, 132 } },
        { "ProgressForm", { 279, 66 } } };
    for (const auto &dialog : makeDialogs()) {
        const QString name = dialog->objectName();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // QFontInfo tells the size of the font really in use, where QFont would only repeat the
        // request.
        QCOMPARE(QFontInfo(dialog->font()).pixelSize(), pixels);
        // At the design size the layout must not move by a pixel; with the larger font it is only
        // required to have grown wider.
        if (pixels == 11)
            QCOMPARE(dialog->size(), designed.value(name));
        else
            QVERIFY(dialog->width() > designed.value(name).width());

        // Every text fits its control, and every control its dialog.
        for (QWidget *child : dialog->findChildren<QWidget *>()) {
            // Hidden children take no part in the layout, and a child that is a window of its own
            // need not lie inside the dialog.
            if (!child->isVisible() || child->isWindow())
                continue;
            const QString what = name + QLatin1Char('.') + child->objectName();
            // A child may sit inside another container, so its position is converted to the
            // dialog's coordinates before comparing.
            const QRect inDialog(child->mapTo(dialog.get(), QPoint()), child->size());
            QVERIFY2(dialog->rect().contains(inDialog), qPrintable(what));
            const bool text
                = qobject_cast<QLabel *>(child) && !static_cast<QLabel *>(child)->text().isEmpty();
            if (text || qobject_cast<QAbstractButton *>(child) || qobject_cast<QLineEdit *>(child)) {
                QSize need = qobject_cast<QLabel *>(child) ? child->sizeHint() : child->minimumSizeHint();
                // The height of wrapped text depends on the width it gets, so it is worked out for
                // the child's actual width instead of taken from the hint.
                if (child->hasHeightForWidth())
                    need.setHeight(child->heightForWidth(child->width()));
                // Two pixels of slack: a control that needs 20 passes at 18 and fails at 17.
                QVERIFY2(child->height() >= need.height() - 2,
                    qPrintable(what + QStringLiteral(" %1 < %2").arg(child->height()).arg(need.height())));
                // Wrapped labels are left out, as a narrow one continues on further lines, which
                // the height check covers.
                if (text && !static_cast<QLabel *>(child)->wordWrap())
                    QVERIFY2(child->width() >= need.width(), qPrintable(what));
            }
        }
        // Limited to this form because the helper fails a window in which it finds no radio
        // buttons.
        if (name == QLatin1String("EditForm"))
            radioCirclesAreWhole(*dialog);
    }
}

void DialogLookTest::radioCirclesInTheMainWindow()
{
    auto form = makeMainForm();
    form->ActionSetupExecute(form.get());
    // A widget not yet shown has an empty visible region, so without the wait every circle would
    // count as cut off.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    radioCirclesAreWhole(*form);
}

// Widgets need a full QApplication, so this main, unlike the guiless one, requires a display.
QTEST_MAIN(DialogLookTest)
#include "tst_dialog_look.moc"
