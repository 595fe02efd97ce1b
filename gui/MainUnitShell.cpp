// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's life: creation, showing and hiding behind the tray icon, Help and Exit.

#include <cstdio>
#include <iterator>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "desktop/Desktop.h"
#include "desktop/WPProc.h"
#include "gui/ConfirmBox.h"
#include "gui/ErrorBox.h"
#include "gui/FrameExtents.h"
#include "gui/ImageLists.h"
#include "gui/MainUnit.h"
#include "gui/tray/NotificationIcon.h"
#include "system/HelpFile.h"
#include "system/TickTimer.h"

namespace {

// The window's outer size, frame included, at 96 dots per inch (Qt scales it with the screen).
constexpr QSize OuterSize(313, 275);
// How long, and how often, the window manager's frame is looked for after the first show.
constexpr int FrameWaitMilliseconds = 3000;
constexpr int FramePollMilliseconds = 25;

} // namespace

TMainForm::TMainForm(MainFormContext context, QWidget *parent)
    : QMainWindow(parent)
    , m_context(std::move(context))
    , m_core(*m_context.core)
    , m_autostart(m_context.autostartFile,
          m_context.executable.isEmpty() ? QStringLiteral("tapestrel") : m_context.executable)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tapestrel"));
    // A small resizable window with a system menu and a minimise button; no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setContextMenuPolicy(Qt::NoContextMenu);
    resize(OuterSize);

    ButtonsImageList = new ImageList(ImageList::Kind::Normal, QStringLiteral("ButtonsImageList"), this);
    ButtonsAImageList = new ImageList(ImageList::Kind::Hot, QStringLiteral("ButtonsAImageList"), this);
    ButtonsDImageList = new ImageList(ImageList::Kind::Disabled, QStringLiteral("ButtonsDImageList"), this);
    createActions();
    createMenus();
    createToolBar();
    createTimerPanel();
    createListView();
    createTray();
    followAutostartEntry();
    createKeyboardAccess();

    Timer = rotation().timer();
    Timer->setObjectName(QStringLiteral("Timer"));

    connectHandlers();

    // An error while the window is created is shown, and the rest of the creation handler is
    // skipped; the window exists either way.
    runHandler([this] { FormCreate(this); });
}

TMainForm::~TMainForm()
{
    runHandler([this] { FormDestroy(this); });
}

void TMainForm::connectHandlers()
{
    connect(ActionSetup, &QAction::triggered, this, guarded([this] { ActionSetupExecute(ActionSetup); }));
    connect(ActionHelp, &QAction::triggered, this, guarded([this] { ActionHelpExecute(ActionHelp); }));
    connect(ActionExit, &QAction::triggered, this, guarded([this] { ActionExitExecute(ActionExit); }));
    connect(ActionAbout, &QAction::triggered, this, guarded([this] { ActionAboutExecute(ActionAbout); }));
    connect(ActionAdd, &QAction::triggered, this, guarded([this] { ActionAddExecute(ActionAdd); }));
    connect(
        ActionAddCurr, &QAction::triggered, this, guarded([this] { ActionAddCurrExecute(ActionAddCurr); }));
    connect(ActionAddDir, &QAction::triggered, this, guarded([this] { ActionAddDirExecute(ActionAddDir); }));
    connect(ActionEdit, &QAction::triggered, this, guarded([this] { ActionEditExecute(ActionEdit); }));
    connect(ActionDel, &QAction::triggered, this, guarded([this] { ActionDelExecute(ActionDel); }));
    connect(ActionClearList, &QAction::triggered, this,
        guarded([this] { ActionClearListExecute(ActionClearList); }));
    connect(
        TrayIcon, &NotificationIcon::setupRequested, this, guarded([this] { ActionSetupExecute(TrayIcon); }));
    connect(TrayIcon, &NotificationIcon::docked, this, [this] {
        // A tray host that came after the program: the window shown only for lack of one goes
        // behind the icon.
        if (m_shownForLackOfTray && isVisible() && !QApplication::activeModalWidget())
            hide();
        m_shownForLackOfTray = false;
    });
    connect(ListView->horizontalHeader(), &QHeaderView::sectionClicked, this,
        guarded([this](int column) { ListViewColumnClick(ListView, column); }));
    // Only a change of row is a choice: moving within the current row (the Right key, a click on
    // another cell of it) neither sets the wallpaper again nor restarts the countdown.
    connect(ListView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        guarded([this] { ListViewChange(ListView); }));
    followRotation();
    followSaves();
    connect(
        EnabledButton, &QToolButton::clicked, this, guarded([this] { EnabledButtonClick(EnabledButton); }));
    connect(ActivateButton, &QToolButton::clicked, this,
        guarded([this] { ActivateButtonClick(ActivateButton); }));
    // The window sees keys before its controls do; the list's own keys and double-clicks are
    // picked out of the same stream (eventFilter).
    qApp->installEventFilter(this);
}

void TMainForm::FormCreate(QObject *)
{
    FExiting = false;
    ClearItems();
    collection().setCurrent(0);
    rotation().setOrder(Rotation::Order::Random);
    FUpdating = true;
    FPreview = true;
    if (m_context.loadInBackground) {
        // The icon and the window answer while a long list is read; rotation resumes once it is
        // there.
        connect(&m_loader, &SettingsLoader::loaded, this, guarded([this] { finishLoading(); }));
        m_loader.start(m_core.settings);
        return;
    }
    bool Enabled = false;
    LoadSettings(Enabled);
    resumeRotation(Enabled);
}

void TMainForm::finishLoading()
{
    // What waits for the list waits for a sort still running as well: it acts on the list in the
    // order the user asked for.
    if (collection().settleSort())
        RefreshList();
    if (!m_loader.pending())
        return;
    SettingsLoader::Result read = m_loader.take();
    // Entries added while the list was read come after it.
    WallpaperItems &items = collection().itemsForLoading();
    read.items.insert(
        read.items.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items = std::move(read.items);
    collection().identifyNewEntries();
    bool Enabled = false;
    SettingsFile::applyOptions(read.options, collection(), rotation(), Enabled, FPreview);
    showRotationOptions();
    RefreshList();
    // Told as at a start that reads the list at once: a load that stopped part-way, or a file set
    // aside; rotation then stays as it is. Shown here, not raised: the command that waited for
    // the list goes on.
    if (const QString problem = read.error.isEmpty() ? read.message : read.error; !problem.isEmpty()) {
        showErrorBox(problem);
        return;
    }
    resumeRotation(Enabled);
}

void TMainForm::resumeRotation(bool Enabled)
{
    // The rotation state is restored only for a list that is not empty: rotation resumes with the
    // entry after the stored one, set at once.
    if (collection().isEmpty())
        return;
    if (Enabled)
        rotation().NextIndex();
    SelectCurrent();
    // Nobody asked for this picture just now: a picture that cannot be shown is reported without
    // blocking, and rotation runs on.
    try {
        SetActive(Enabled);
        if (!Enabled)
            restoreLostWallpaper();
    } catch (const AppError &error) {
        reportUnattendedError(error.message());
    }
}

void TMainForm::restoreLostWallpaper()
{
    // With rotation off the current entry is what the user last had shown. Not every desktop keeps
    // it: a new X server's root is empty, our swaybg ends with the session, and pcmanfm-qt comes
    // back in its own saved mode. Another picture the desktop shows is the user's choice and stays,
    // also one that another program set on the root.
    const TWallpaperItem *current = collection().currentItem();
    if (!current)
        return;
    const ShownWallpaper shown = m_core.desktop->currentWallpaper();
    const bool lost = shown.FileName.isEmpty() && !shown.Foreign && !m_core.desktop->keepsWallpaper();
    const bool otherStyle = shown.FileName == current->FileName
        && shown.Style != shownWallpaperOf(current->FileName, current->Style).Style;
    if (lost || otherStyle)
        ShowCurrent();
}

bool TMainForm::usesTray() const
{
    return TrayIcon->isDocked();
}

void TMainForm::showWhenNoTray()
{
    if (usesTray())
        return;
    // At login the tray host often starts after the program: it is given a few seconds.
    QTimer::singleShot(m_context.trayWaitMilliseconds, this, guarded([this] {
        if (usesTray() || FExiting)
            return;
        // Without a notification area the window is the only way in.
        m_shownForLackOfTray = true;
        ActionSetupExecute(this);
    }));
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    runHandler([&] {
        CloseAction action = CloseAction::Hide;
        FormClose(this, action);
        if (action == CloseAction::None)
            return;
        // Closing the main window ends the program.
        event->accept();
        QCoreApplication::quit();
    });
}

void TMainForm::FormClose(QObject *Sender, CloseAction &Action)
{
    if (FExiting)
        return;
    Action = CloseAction::None;
    FormMinimize(Sender);
}

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        runHandler([this] { FormMinimize(this); });
}

void TMainForm::FormMinimize(QObject *)
{
    if (FExiting)
        return;
    if (!usesTray()) {
        // Without a notification area the taskbar is the only way back to the window.
        if (!isMinimized())
            showMinimized();
        return;
    }
    // Hidden, the window lives on behind the tray icon; it comes back unminimised on Setup.
    // Hiding from inside the window manager's state change is left to the event loop. The X
    // window goes as well: it carries the minimised state, and clearing that state maps it
    // again (unpainted, since the widget is hidden), while the window manager may still act on
    // it. Setup makes a fresh one.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return; // hidden already
        hide();
        destroy();
        setWindowState(windowState() & ~Qt::WindowMinimized);
    });
}

void TMainForm::ActionSetupExecute(QObject *)
{
    if (!m_shownBefore)
        placeOnFirstShow();
    show();
    raise();
    setVisible(true);
    repaint();
    if (isMinimized())
        showNormal();
    activateWindow();
}

void TMainForm::placeOnFirstShow()
{
    m_shownBefore = true;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), OuterSize);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
    // The window manager frames the window some time after it is mapped, and says how thick the
    // frame is (_NET_FRAME_EXTENTS) later still: the frame is taken out of the client area once it
    // is known, so that the window keeps its outer size. Without a window manager nothing comes.
    fitFrameWhenKnown(FrameWaitMilliseconds / FramePollMilliseconds);
}

void TMainForm::fitFrameWhenKnown(int triesLeft)
{
    if (const std::optional<QMargins> frame = frameExtents(*this)) {
        resize(OuterSize.shrunkBy(*frame));
        return;
    }
    if (triesLeft > 0)
        QTimer::singleShot(
            FramePollMilliseconds, this, [this, triesLeft] { fitFrameWhenKnown(triesLeft - 1); });
}

void TMainForm::ActionHelpExecute(QObject *)
{
    openHelpTopic(m_context.helpFile, QStringLiteral("About"));
}

void TMainForm::ActionExitExecute(QObject *)
{
    // What is saved is the whole list, with the state it resumed with.
    finishLoading();
    Timer->setEnabled(false);
    // A save that fails is told as any error is; then the user may still leave without saving
    // (a read-only disk or a file that is not ours would otherwise keep the program from ending).
    // No, the default, keeps the program running, with the timer stopped.
    try {
        SaveSettings();
    } catch (const AppError &error) {
        showErrorBox(error.message());
        if (!confirmNo(QStringLiteral("Exit without saving?")))
            return;
    }
    FExiting = true;
    close();
}

void TMainForm::endSession()
{
    // A request that comes while Exit runs (a second signal during its save, or while its error
    // box is open) adds nothing.
    if (FExiting || m_endingSession)
        return;
    m_endingSession = true;
    const auto done = qScopeGuard([this] { m_endingSession = false; });
    ActionExitExecute(ActionExit);
}

void TMainForm::endWithoutDisplay()
{
    if (FExiting)
        return;
    FExiting = true;
    Timer->setEnabled(false);
    try {
        const QString setAside = m_core.settings.SaveSettings(collection(), rotation(), FPreview);
        if (!setAside.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(setAside));
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    }
}

void TMainForm::FormDestroy(QObject *)
{
    ClearItems();
}
