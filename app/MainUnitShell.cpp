// The main window's life: creation, showing and hiding behind the tray icon, Help and Exit.

#include "app/ErrorBox.h"
#include "app/ImageLists.h"
#include "app/MainUnit.h"
#include "app/NotificationIcon.h"
#include "platform/HelpFile.h"
#include "platform/PlatformTimer.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QWindow>

namespace {

// The window's outer size, frame included, at 96 dots per inch (Qt scales it with the screen).
constexpr QSize OuterSize(313, 275);

} // namespace

TMainForm::TMainForm(MainFormContext context, QWidget *parent)
    : QMainWindow(parent)
    , m_context(std::move(context))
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

    Timer = new PlatformTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));

    connectHandlers();

    // An error while the window is created is shown, and the rest of the creation handler is
    // skipped; the window exists either way.
    RunHandler([this] { FormCreate(this); });
}

TMainForm::~TMainForm()
{
    RunHandler([this] { FormDestroy(this); });
}

void TMainForm::connectHandlers()
{
    connect(ActionSetup, &QAction::triggered, this, Guarded([this] { ActionSetupExecute(ActionSetup); }));
    connect(ActionHelp, &QAction::triggered, this, Guarded([this] { ActionHelpExecute(ActionHelp); }));
    connect(ActionExit, &QAction::triggered, this, Guarded([this] { ActionExitExecute(ActionExit); }));
    connect(ActionAbout, &QAction::triggered, this, Guarded([this] { ActionAboutExecute(ActionAbout); }));
    connect(ActionAdd, &QAction::triggered, this, Guarded([this] { ActionAddExecute(ActionAdd); }));
    connect(ActionAddCurr, &QAction::triggered, this, Guarded([this] { ActionAddCurrExecute(ActionAddCurr); }));
    connect(ActionAddDir, &QAction::triggered, this, Guarded([this] { ActionAddDirExecute(ActionAddDir); }));
    connect(ActionEdit, &QAction::triggered, this, Guarded([this] { ActionEditExecute(ActionEdit); }));
    connect(ActionDel, &QAction::triggered, this, Guarded([this] { ActionDelExecute(ActionDel); }));
    connect(ActionClearList, &QAction::triggered, this, Guarded([this] { ActionClearListExecute(ActionClearList); }));
    connect(TrayIcon, &NotificationIcon::doubleClicked, this, Guarded([this] { ActionSetupExecute(TrayIcon); }));
    connect(ListView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            Guarded([this](int column) { ListViewColumnClick(ListView, column); }));
    connect(ListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            Guarded([this] { ListViewChange(ListView); }));
    connect(Timer, &PlatformTimer::timeout, this, Guarded([this] { TimerTimer(Timer); }));
    connect(EnabledButton, &QToolButton::clicked, this, Guarded([this] { EnabledButtonClick(EnabledButton); }));
    connect(ActivateButton, &QToolButton::clicked, this, Guarded([this] { ActivateButtonClick(ActivateButton); }));
    // The window sees keys before its controls do; the list's own keys and double-clicks are
    // picked out of the same stream (eventFilter).
    qApp->installEventFilter(this);
}

void TMainForm::FormCreate(QObject *)
{
    FExiting = false;
    ClearItems();
    FCurrent = 0;
    FRandom = true;
    FActive = false;
    FUpdating = true;
    FPreview = true;
    bool Enabled = false;
    LoadSettings(Enabled);
    // The rotation state is restored only for a list that is not empty: rotation resumes with the
    // entry after the stored one, set at once.
    if (FItems.empty())
        return;
    if (Enabled)
        NextIndex();
    SelectCurrent();
    SetActive(Enabled);
}

bool TMainForm::usesTray() const
{
    return TrayIcon->isDocked();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    RunHandler([&] {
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
        RunHandler([this] { FormMinimize(this); });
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
    // Hiding from inside the window manager's state change is left to the event loop.
    QTimer::singleShot(0, this, [this] {
        hide();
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
    // The window manager adds its frame once the window is mapped: take it out of the client
    // area, so that the window keeps its outer size.
    QTimer::singleShot(0, this, [this] {
        const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (!margins.isNull())
            resize(OuterSize.shrunkBy(margins));
    });
}

void TMainForm::ActionHelpExecute(QObject *)
{
    OpenHelpTopic(m_context.helpFile, QStringLiteral("About"));
}

void TMainForm::ActionExitExecute(QObject *)
{
    Timer->setEnabled(false);
    // A save that fails stops here: the program goes on, with the timer stopped.
    SaveSettings();
    FExiting = true;
    close();
}

void TMainForm::FormDestroy(QObject *)
{
    ClearItems();
}
