// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include "core/Core.h"
#include "core/IntervalText.h"
#include "core/SettingsLoader.h"
#include "core/WallpaperItem.h"
#include "gui/WallpaperListModel.h"
#include "system/Autostart.h"

class Desktop;
class ImageList;
class TEditForm;
class TickTimer;
class QAction;
class QButtonGroup;
class QFrame;
class QHeaderView;
class QLabel;
class QLineEdit;
class QMenu;
class QCheckBox;
class QRadioButton;
class QTableView;
class QToolBar;
class QToolButton;
class NotificationIcon;
class UpDown;

// What the main window is given by the program block.
struct MainFormContext
{
    QString helpFile; // the help page, opened at its "About" topic
    Core *core = nullptr; // the collection, the rotation and their settings file
    QString executable; // the program's own file, which holds its version record
    // The folder browser: the chosen folder, or nothing when the user cancels.
    std::function<QString(QWidget *owner)> browseForFolder;
    // Where the "Start at login" entry goes; empty leaves the command out.
    QString autostartFile;
    // How long a tray host is waited for at start-up before the window is shown instead.
    int trayWaitMilliseconds = 3000;
    // Whether the desktop shows notifications now; where neither it nor a tray can tell of a
    // problem nobody asked about, the error box does. Unset: it does.
    std::function<bool()> notificationService;
    // The list is read on a thread of its own while the icon and the window already answer
    // (the program's start-up); otherwise before the window's creation returns.
    bool loadInBackground = false;
};

// The main window: a view of the collection and the rotation (core/), with the tray icon. It is
// created hidden and lives behind the tray icon; closing or minimising it only hides it, until
// Exit. Its implementation is split by concern: MainUnitLayout.cpp (components),
// MainUnitShell.cpp (start-up, showing, hiding, Help, Exit), MainUnitCollection.cpp (the
// collection and its list view), MainUnitSettings.cpp (loading and saving), MainUnitRotation.cpp
// (the rotation state, the timer, the interval and the order), MainUnitCommands.cpp (adding,
// editing, deleting), MainUnitImport.cpp (a whole folder at once), MainUnitTray.cpp (the tray
// menu's Next and Previous picture, Rotate pictures and Start at login, the icon's hint),
// MainUnitKeyboard.cpp (shortcuts, the tab order of the toolbar, names for screen readers).
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(MainFormContext context, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Components, by the names they are known by.
    QToolBar *ToolBar = nullptr;
    QToolButton *EnabledButton = nullptr;
    QToolButton *ActivateButton = nullptr;
    QToolButton *AddButton = nullptr;
    QToolButton *EditButton = nullptr;
    QToolButton *DelButton = nullptr;
    QToolButton *HelpButton = nullptr;
    QToolButton *ExitButton = nullptr;
    QWidget *TimerPanel = nullptr;
    QFrame *TimerBevel = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *TimerEdit = nullptr;
    UpDown *TimerUpDown = nullptr;
    QRadioButton *RandomButton = nullptr;
    QRadioButton *CycleButton = nullptr;
    QRadioButton *ShuffleButton = nullptr;
    QButtonGroup *OrderGroup = nullptr;
    QCheckBox *PerMonitorBox = nullptr;
    QTableView *ListView = nullptr;
    NotificationIcon *TrayIcon = nullptr;
    TickTimer *Timer = nullptr; // the rotation's
    ImageList *ButtonsImageList = nullptr;
    ImageList *ButtonsAImageList = nullptr;
    ImageList *ButtonsDImageList = nullptr;
    QObject *ActionList = nullptr;
    QMenu *IconPopupMenu = nullptr;
    QMenu *HelpMenu = nullptr;
    QMenu *AddMenu = nullptr;
    QMenu *DelMenu = nullptr;

    QAction *ActionSetup = nullptr;
    QAction *ActionHelp = nullptr;
    QAction *ActionAbout = nullptr;
    QAction *ActionExit = nullptr;
    QAction *ActionAdd = nullptr;
    QAction *ActionAddCurr = nullptr;
    QAction *ActionAddDir = nullptr;
    QAction *ActionEdit = nullptr;
    QAction *ActionDel = nullptr;
    QAction *ActionClearList = nullptr;
    // The tray menu's own commands (MainUnitTray.cpp).
    QAction *ActionNextPicture = nullptr;
    QAction *ActionPreviousPicture = nullptr;
    QAction *ActionRotate = nullptr; // checked while rotation runs
    QAction *ActionStartAtLogin = nullptr;

    // What the window shows and changes.
    Collection &collection() const { return m_core.collection; }
    Rotation &rotation() const { return m_core.rotation; }

    // State.
    bool FExiting = false;
    bool FUpdating = true;
    bool FPreview = true;

    // Window life.
    void FormCreate(QObject *Sender);
    // At start-up with rotation off: shows the current entry again where the desktop lost it.
    void restoreLostWallpaper();
    void FormMinimize(QObject *Sender);
    void FormDestroy(QObject *Sender);
    void ActionSetupExecute(QObject *Sender);
    void ActionHelpExecute(QObject *Sender);
    void ActionExitExecute(QObject *Sender);
    // The session ends (a signal, or the session manager's quit at logout): the Exit command, run
    // once at a time. A save that fails keeps the program running, as Exit does.
    void endSession();
    // The display went away and the process is about to end on its own: Exit's save, once, with
    // nothing shown (there is nowhere to show it); a failure goes to the standard error.
    void endWithoutDisplay();

    // Settings.
    void LoadSettings(bool &Enabled);
    // Writes the settings now, after any save still running: for Exit, which must know.
    void SaveSettings();
    // Whether the list is still being read in the background.
    bool loading() const { return m_loader.pending(); }
    // Puts what was read in place, and resumes rotation as the stored state says; at once when
    // called while the list is still being read (a command that needs it waits for it).
    void finishLoading();
    // Writes the settings as they are now while the window goes on (SaveQueue); a failure is
    // shown when it comes.
    void requestSave();

    // Rotation.
    void ShowCurrent();
    // A picture that could not be shown while nobody was asking (a tick, the resume at start-up):
    // told once per entry through the tray icon's message, and named in its hint until a picture
    // is shown again.
    void reportUnattendedError(const QString &message);
    void SelectCurrent();
    void SetActive(bool Value);
    void SetInterval(qint64 Seconds);
    void SetRandom(bool Value);
    // Sets the order and checks its radio button.
    void setOrder(Rotation::Order Value);
    void ApplySettings();
    void EnabledButtonClick(QObject *Sender);
    void FormKeyDown(QObject *Sender, int Key, Qt::KeyboardModifiers Shift);
    void ActivateButtonClick(QObject *Sender);
    void SelectFromList();
    void ListViewChange(QObject *Sender);

    // Commands on the collection.
    void AddWallpaper();
    void EditWallpaper();
    void DeleteWallpaper();
    void LoadPreview(TEditForm &Form);
    void StorePreview(TEditForm &Form);
    void ActionAddExecute(QObject *Sender);
    void ActionEditExecute(QObject *Sender);
    void ActionDelExecute(QObject *Sender);
    void ActionAddCurrExecute(QObject *Sender);
    void ActionClearListExecute(QObject *Sender);
    void ListViewDblClick(QObject *Sender);
    void ListViewKeyDown(QObject *Sender, int Key, Qt::KeyboardModifiers Shift);
    void ActionAddDirExecute(QObject *Sender);
    void ActionAboutExecute(QObject *Sender);

    // The tray menu's own commands, and the icon's hint.
    void ActionNextPictureExecute(QObject *Sender);
    void ActionPreviousPictureExecute(QObject *Sender);
    // The tray's "Rotate pictures": the on/off button's click.
    void ActionRotateExecute(QObject *Sender);
    void ActionStartAtLoginExecute(QObject *Sender);
    void noteShown(const TWallpaperItem &Item);
    void updateTrayHint();

    // The collection and its display.
    void AppendItem(const QByteArray &Name, const QByteArray &FileName, TWallpaperStyle Style);
    void ClearItems();
    void RefreshList();
    void ListViewColumnClick(QObject *Sender, int Column);
    // Puts the order of the sorts started by clicks in place, waiting for them.
    void showSorted();
    void UpdateButtons();

    // Whether the window lives behind a tray icon now; without a notification area it stays
    // reachable through the taskbar instead.
    bool usesTray() const;
    // At start-up: shows the window when no tray host has come within a few seconds. A host that
    // comes later still takes the icon, and the window goes behind it.
    void showWhenNoTray();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class CloseAction
    {
        None,
        Hide,
        Free,
        Minimize
    };
    void FormClose(QObject *Sender, CloseAction &Action);

    void createActions();
    void createMenus();
    void createToolBar();
    void createTimerPanel();
    void createListView();
    void createTray();
    void createTrayCommands();
    void createKeyboardAccess();
    void followAutostartEntry();
    void connectHandlers();
    void placeOnFirstShow();
    void fitFrameWhenKnown(int triesLeft);

    // The list view, brought in line with the collection: rows, selection, scrolling.
    void showListView();
    // Brings a list view that was held back in line now.
    void catchUpListView();
    void setUpRowHeader(QHeaderView *rows);
    void renewRowHeaderWhenShrunk();
    int m_rowHeaderPeak = 0; // the most rows the view's row header has had
    quint64 m_sortsStarted = 0; // by clicks on the list's header
    // Holds the list view back during a long run of changes (a folder import): RefreshList then
    // updates it at most once per display frame, and the hold's end brings it in line. Without
    // this, every entry would cost a repaint and the view's bookkeeping for every row.
    class ListViewHold
    {
    public:
        explicit ListViewHold(TMainForm &form);
        ~ListViewHold();
        ListViewHold(const ListViewHold &) = delete;
        ListViewHold &operator=(const ListViewHold &) = delete;

    private:
        TMainForm &m_form;
    };
    static constexpr int FrameMilliseconds = 16;
    int m_listViewHeld = 0;
    bool m_listViewStale = false;
    QElapsedTimer m_listViewShown;

    void followRotation();
    void followSaves();
    void showInterval(qint64 Seconds);
    void showRotationOptions();
    QRadioButton *orderButton(Rotation::Order order) const;
    Rotation::Order checkedOrder() const;
    // The interval field's arrows on a number with a unit: a step of that unit.
    static std::optional<QString> stepInterval(const QString &text, int delta);

    void resumeRotation(bool Enabled);

    MainFormContext m_context;
    Core &m_core;
    SettingsLoader m_loader;
    WallpaperListModel *m_listModel = nullptr;
    bool m_shownBefore = false;
    bool m_endingSession = false;
    bool m_shownForLackOfTray = false;
    QString m_lastProblem;
    QSet<QByteArray> m_reportedFiles; // entries already reported, until they are shown again
    // Problems waiting for the error box, which shows them one after the other.
    QStringList m_boxedProblems;
    bool m_problemBoxOpen = false;
    void showProblemsInBox();
    Autostart m_autostart;
    QString m_shownName; // the entry shown last, for the tray icon's hint
    // The unit the interval was last typed in, kept while it holds the interval exactly; without
    // one (at start-up: only seconds are stored) the field shows the largest unit that does.
    std::optional<IntervalUnit> m_intervalUnit;
};
