// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's components: actions, menus, toolbar, interval panel, list view, tray icon.

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/ImageLists.h"
#include "gui/MainUnit.h"
#include "gui/UpDown.h"
#include "gui/tray/NotificationIcon.h"

namespace {

// Builds the main window's actions, menus, toolbar, interval panel, list view and tray icon, and
// leaves them in TMainForm's members for the handlers to use. The steps depend on each other
// through those members: the menus take the actions, the toolbar takes both, and the tray icon
// takes IconPopupMenu. The interval panel has to exist before the list view, which lays it out and
// puts its controls in the tab order. The image lists must be there before the first action or
// button asks for an icon.
constexpr int NoImage = -1;

} // namespace

void TMainForm::createActions()
{
    // A plain object that owns the actions as their parent. It comes first because makeAction
    // reads this member when called.
    ActionList = new QObject(this);
    ActionList->setObjectName(QStringLiteral("ActionList"));

    // Actions carry no shortcut keys and are never disabled: enabling by state is done on the
    // toolbar buttons themselves.
    const auto makeAction = [this](const char *name, const QString &caption, const QString &hint,
                                const QString &category, int image) {
        auto *action = new QAction(caption, ActionList);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setProperty("category", category);
        // Picture 0 is a real one (Exit uses it), so "no picture" has to be a negative number.
        if (image != NoImage)
            action->setIcon(buttonIcon(*ButtonsImageList, *ButtonsAImageList, *ButtonsDImageList, image));
        return action;
    };
    const QString edit = QStringLiteral("WPEdit");
    // The last argument is a position in the image lists, so reordering their pictures changes the
    // icons here without any error.
    ActionSetup = makeAction("ActionSetup", QStringLiteral("&Setup"), QStringLiteral("Setup"), {}, 8);
    ActionHelp = makeAction("ActionHelp", QStringLiteral("&Help"), QStringLiteral("Help"), {}, 7);
    ActionAbout = makeAction("ActionAbout", QStringLiteral("&About"), QStringLiteral("About"), {}, NoImage);
    ActionExit = makeAction("ActionExit", QStringLiteral("&Exit"), QStringLiteral("Exit"), {}, 0);
    ActionAdd = makeAction("ActionAdd", QStringLiteral("&Add"), QStringLiteral("Add"), edit, 3);
    ActionAddCurr = makeAction(
        "ActionAddCurr", QStringLiteral("Add &current"), QStringLiteral("Add current wallpaper"), edit, 2);
    ActionAddDir
        = makeAction("ActionAddDir", QStringLiteral("Add &folder"), QStringLiteral("Add folder"), edit, 9);
    ActionEdit = makeAction("ActionEdit", QStringLiteral("&Edit"), QStringLiteral("Edit"), edit, 4);
    ActionDel = makeAction("ActionDel", QStringLiteral("&Delete"), QStringLiteral("Delete"), edit, 5);
    ActionClearList = makeAction(
        "ActionClearList", QStringLiteral("&Clear list"), QStringLiteral("Clear list"), edit, NoImage);
    // createMenus also needs ActionNextPicture, ActionPreviousPicture, ActionRotate and
    // ActionStartAtLogin, none of which is set above.
    createTrayCommands();
}

void TMainForm::createMenus()
{
    // Each pair is either an action with no name or a null action with the separator's name. An
    // action member that is still null therefore becomes an unnamed separator instead of failing.
    const auto makeMenu
        = [this](const char *name, std::initializer_list<std::pair<QAction *, const char *>> items) {
              auto *menu = new QMenu(this);
              menu->setObjectName(QString::fromLatin1(name));
              for (const auto &[action, separatorName] : items) {
                  if (action) {
                      // The menu does not take ownership, which lets ActionHelp and ActionAbout
                      // stand in both the tray menu and the Help menu.
                      menu->addAction(action);
                  } else {
                      menu->addSeparator()->setObjectName(QString::fromLatin1(separatorName));
                  }
              }
              return menu;
          };
    IconPopupMenu = makeMenu("IconPopupMenu",
        { { ActionSetup, nullptr }, { ActionNextPicture, nullptr }, { ActionPreviousPicture, nullptr },
            { ActionRotate, nullptr }, { nullptr, "N3" }, { ActionHelp, nullptr }, { ActionAbout, nullptr },
            { nullptr, "N1" }, { ActionStartAtLogin, nullptr }, { ActionExit, nullptr } });
    HelpMenu = makeMenu("HelpMenu", { { ActionHelp, nullptr }, { nullptr, "N2" }, { ActionAbout, nullptr } });
    AddMenu = makeMenu(
        "AddMenu", { { ActionAdd, nullptr }, { ActionAddCurr, nullptr }, { ActionAddDir, nullptr } });
    DelMenu
        = makeMenu("DelMenu", { { ActionDel, nullptr }, { nullptr, "N4" }, { ActionClearList, nullptr } });
}

void TMainForm::createToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar->setFixedHeight(33);
    ToolBar->setContentsMargins(2, 2, 2, 2);
    // The main window's own context menu lists this action; hidden, it gives the user no way to
    // switch the toolbar off.
    ToolBar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, ToolBar);

    const auto makeButton = [this](const char *name) {
        auto *button = new QToolButton(ToolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true);
        button->setMinimumSize(23, 23);
        // A click leaves the focus where it was. createKeyboardAccess later changes this to
        // Qt::TabFocus, so it has to run after the toolbar is made.
        button->setFocusPolicy(Qt::NoFocus);
        ToolBar->addWidget(button);
        return button;
    };
    const auto linkedButton = [&](const char *name, QAction *action, QMenu *menu) {
        QToolButton *button = makeButton(name);
        // The button takes its text, icon, hint and enabled state from the action, and takes them
        // again whenever the action changes. UpdateButtons disables the button alone, so a later
        // change to ActionAdd, ActionEdit or ActionDel would overwrite that state.
        button->setDefaultAction(action);
        if (menu) {
            button->setMenu(menu);
            // The button's face still runs the action; only the arrow beside it opens the menu.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        return button;
    };
    const auto separator = [this](const char *name) {
        ToolBar->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    // The stored captions are not shown (icons only); they name the buttons for assistive tools.
    EnabledButton = makeButton("EnabledButton");
    // KeyboardAccess tells the on/off button from the others by this flag; another checkable
    // button would also be renamed after its hint.
    EnabledButton->setCheckable(true);
    EnabledButton->setText(QStringLiteral("Apply"));
    EnabledButton->setIcon(buttonIcon(*ButtonsImageList, *ButtonsAImageList, *ButtonsDImageList, 1));
    // Like EnabledButton, this one has no default action, so its text and icon are set by hand.
    ActivateButton = makeButton("ActivateButton");
    ActivateButton->setText(QStringLiteral("Show"));
    ActivateButton->setToolTip(QStringLiteral("Show"));
    ActivateButton->setIcon(buttonIcon(*ButtonsImageList, *ButtonsAImageList, *ButtonsDImageList, 6));
    separator("SeparatorButton1");
    AddButton = linkedButton("AddButton", ActionAdd, AddMenu);
    EditButton = linkedButton("EditButton", ActionEdit, nullptr);
    DelButton = linkedButton("DelButton", ActionDel, DelMenu);
    separator("SeparatorButton2");
    HelpButton = linkedButton("HelpButton", ActionHelp, HelpMenu);
    separator("SeparatorButton3");
    ExitButton = linkedButton("ExitButton", ActionExit, nullptr);
}

void TMainForm::createTimerPanel()
{
    TimerPanel = new QWidget(this);
    TimerPanel->setObjectName(QStringLiteral("TimerPanel"));
    TimerPanel->setFixedHeight(44);

    // The bevel runs along the panel's top edge whatever the window's width.
    auto *panelLayout = new QVBoxLayout(TimerPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    TimerBevel = new QFrame(TimerPanel);
    TimerBevel->setObjectName(QStringLiteral("TimerBevel"));
    TimerBevel->setFrameShape(QFrame::HLine);
    TimerBevel->setFrameShadow(QFrame::Sunken);
    TimerBevel->setFixedHeight(2);
    panelLayout->addWidget(TimerBevel);
    // Takes up the height below the bevel, holding it at the top. The other controls are not in
    // this layout and are placed by coordinates.
    panelLayout->addStretch();

    // The controls keep their places unless the desktop's font needs more room than they give;
    // then the ones to the right move along rather than clip the texts.
    // The field takes units ("10 min"); a bare number is seconds, as it always was.
    Label1 = new QLabel(QStringLiteral("Interval:"), TimerPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 16);
    // The label needs its final size here, as the next line measures from its right edge.
    Label1->adjustSize();
    // right() is the last pixel inside the label: 50 wide at 8 gives 57, plus 5 is 62, so the
    // field stays at 72; 80 wide gives 87 and moves the field to 92.
    const int editLeft = std::max(72, Label1->geometry().right() + 5);

    TimerEdit = new QLineEdit(QStringLiteral("1"), TimerPanel);
    TimerEdit->setObjectName(QStringLiteral("TimerEdit"));
    TimerEdit->setGeometry(editLeft, 13, 69, 21);

    TimerUpDown = new UpDown(TimerEdit, TimerPanel);
    TimerUpDown->setObjectName(QStringLiteral("TimerUpDown"));
    // Flush against the field: with editLeft 72 it covers 141 to 156, and the radio buttons start
    // at 164.
    TimerUpDown->setGeometry(editLeft + 69, 13, 16, 21);
    TimerUpDown->setRange(1, 32767);
    TimerUpDown->setPosition(1);
    TimerUpDown->setStepper(&TMainForm::stepInterval);

    const int radioLeft = editLeft + 92;
    RandomButton = new QRadioButton(QStringLiteral("Random"), TimerPanel);
    RandomButton->setObjectName(QStringLiteral("RandomButton"));
    RandomButton->setGeometry(radioLeft, 8, std::max(65, RandomButton->sizeHint().width()), 17);
    CycleButton = new QRadioButton(QStringLiteral("Cycle"), TimerPanel);
    CycleButton->setObjectName(QStringLiteral("CycleButton"));
    CycleButton->setGeometry(radioLeft, 24, std::max(65, CycleButton->sizeHint().width()), 17);
    // Beside Random, the other order that draws at random: the panel keeps its height.
    ShuffleButton = new QRadioButton(QStringLiteral("Shuffle"), TimerPanel);
    ShuffleButton->setObjectName(QStringLiteral("ShuffleButton"));
    // Starts after the wider of the two buttons on its left. With both 65 wide at 164, right() is
    // 228 and this one begins at 232.
    ShuffleButton->setGeometry(
        std::max(RandomButton->geometry().right(), CycleButton->geometry().right()) + 4, 8,
        ShuffleButton->sizeHint().width(), 17);
    // One group; none is checked until the order is set from the settings.
    OrderGroup = new QButtonGroup(TimerPanel);
    // The ids are the order's enum values, so the checked id converts straight back to an order.
    // No value may be -1, which Qt reserves for "no button checked" and replaces with an id of its
    // own.
    OrderGroup->addButton(RandomButton, int(Rotation::Order::Random));
    OrderGroup->addButton(CycleButton, int(Rotation::Order::Cycle));
    OrderGroup->addButton(ShuffleButton, int(Rotation::Order::Shuffle));
    // Under Shuffle, beside Cycle: an option of the rotation like the order, applied with it.
    PerMonitorBox = new QCheckBox(QStringLiteral("A picture for each monitor"), TimerPanel);
    PerMonitorBox->setObjectName(QStringLiteral("PerMonitorBox"));
    PerMonitorBox->setGeometry(ShuffleButton->x(), 24, PerMonitorBox->sizeHint().width(), 17);
}

// Also called by renewRowHeaderWhenShrunk for the replacement header, so a row header setting made
// anywhere else is lost once a long list shrinks. ListView must exist, as its font gives the row
// height.
void TMainForm::setUpRowHeader(QHeaderView *rows)
{
    rows->hide();
    // All rows share one height and are never measured by their contents, which matters for lists
    // of many thousands of entries.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(ListView->fontMetrics().height() + 4);
}

void TMainForm::createListView()
{
    ListView = new QTableView(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    // The view does not own its model, so the view is made its parent. After the collection
    // changes, the rows follow when showListView calls rebuild().
    m_listModel = new WallpaperListModel(collection().items(), ListView);
    ListView->setModel(m_listModel);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at most, matching the collection's single current entry, which showListView selects.
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setShowGrid(true);
    ListView->setWordWrap(false);
    // Tab leaves the table for the next control instead of moving from cell to cell; otherwise the
    // tab order set below would be hard to reach from the list.
    ListView->setTabKeyNavigation(false);
    ListView->setSortingEnabled(false); // the collection's order is the display's order

    setUpRowHeader(ListView->verticalHeader());

    QHeaderView *columns = ListView->horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    // Widths can only be set for columns that exist, so this has to follow setModel.
    columns->resizeSection(0, 300);
    columns->resizeSection(1, 50);
    columns->resizeSection(2, 200);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TimerPanel);
    // The stretch gives the list all the height the fixed interval panel leaves. Adding both to
    // this layout also makes them children of the central widget.
    layout->addWidget(ListView, 1);
    setCentralWidget(central);

    // Follows the panel row by row, so Shuffle comes before Cycle. createKeyboardAccess continues
    // the chain from PerMonitorBox, which must stay last here.
    setTabOrder(ListView, TimerEdit);
    setTabOrder(TimerEdit, RandomButton);
    setTabOrder(RandomButton, ShuffleButton);
    setTabOrder(ShuffleButton, CycleButton);
    setTabOrder(CycleButton, PerMonitorBox);
    // The list's keys, such as Enter, Insert and Delete, work from the start without a click or
    // Tab first.
    ListView->setFocus();
}

// Needs IconPopupMenu from createMenus, as the icon is handed its menu on construction.
void TMainForm::createTray()
{
    // The installed symbolic icon first, which hosts may recolour to suit their panel; our own
    // picture where the icon theme has none.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("org.orvendale.Tapestrel-symbolic"),
        QIcon(QStringLiteral(":/icons/tapestrel-tray.svg")));
    TrayIcon = new NotificationIcon(icon, QStringLiteral("Tapestrel"), IconPopupMenu, this);
}
