// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/dialogs/EditUnit.h"

#include <exception>

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "desktop/WPProc.h"
#include "gui/dialogs/DialogLook.h"
#include "gui/dialogs/PreviewPainter.h"

namespace {

// The file dialog's filter: what the user reads, and the patterns it stands for.
struct FileFilter
{
    const char *description;
    const char *patterns; // separated by spaces, as Qt's file dialog reads them
};

constexpr FileFilter OpenDialogFilters[] = {
    { "Any image (*.bmp;*.jpg;*.jpeg;*.png;*.webp)", "*.bmp *.jpg *.jpeg *.png *.webp" },
    { "Bitmap file (*.bmp)", "*.bmp" },
    { "JPEG file (*.jpg;*.jpeg)", "*.jpg *.jpeg" },
    // "*.*" would hide the files with no dot in their names: here "any file" means any file.
    { "Any file (*.*)", "*" },
    // The kinds most wallpaper collections are full of, after the four above.
    { "PNG image (*.png)", "*.png" },
    { "WebP image (*.webp)", "*.webp" },
};

// Qt takes the patterns from the last parentheses of a filter and, with its details hidden,
// shows the rest: so the user reads each description exactly as written above.
QStringList qtNameFilters()
{
    QStringList filters;
    for (const FileFilter &filter : OpenDialogFilters)
        filters << QStringLiteral("%1 (%2)").arg(
            QLatin1String(filter.description), QLatin1String(filter.patterns));
    return filters;
}

} // namespace

QSize primaryScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(0, 0);
    return screen->size() * screen->devicePixelRatio();
}

QByteArray browseFolderPart(const QByteArray &text)
{
    const qsizetype slash = text.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    // The folder keeps its final "/" only where dropping it would change the folder: the root
    // ("/Sea.jpg") and a doubled separator ("//Sea.jpg").
    if (slash == 0 || text.at(slash - 1) == '/')
        return text.left(slash + 1);
    return text.left(slash);
}

QByteArray browseNamePart(const QByteArray &text)
{
    return text.mid(text.lastIndexOf('/') + 1);
}

namespace {

void closeSuggestionLists(const QWidget &dialog)
{
    // Enter in the file name's suggestion list is passed on to the field, which accepts the file
    // dialog; the list is a window of its own and outlives the dialog, holding the keyboard over
    // whatever comes next until Escape or a click.
    const QList<QLineEdit *> fields = dialog.findChildren<QLineEdit *>();
    for (const QLineEdit *field : fields) {
        const QCompleter *completer = field->completer();
        if (completer && completer->popup() && completer->popup()->isVisible())
            completer->popup()->hide();
    }
}

} // namespace

TEditForm::TEditForm(QWidget *owner, QColor desktopColour, std::function<QSize()> screenSize)
    : QDialog(owner)
    , FDesktopColour(desktopColour.isValid() ? desktopColour : QColor(Qt::black))
    , FScreenSize(std::move(screenSize))
    , FRunOpenDialog([](QFileDialog &dialog) { return dialog.exec(); })
{
    createComponents();
    FormCreate();
}

TEditForm::~TEditForm()
{
    FormDestroy();
}

void TEditForm::createComponents()
{
    setObjectName(QStringLiteral("EditForm"));
    // The caller always sets its own caption; this one is never meant to be seen.
    setWindowTitle(QStringLiteral("EditForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(417, 313);

    const auto place = [](QWidget *widget, const char *name, int left, int top, int width, int height) {
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(left, top, width, height);
    };

    // The two labels end where their fields begin: a text wider than its place grows leftwards.
    const auto placeRightAligned = [](QLabel *label, const char *name, QRect designed) {
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        placeLabel(*label, designed);
        label->move(designed.right() + 1 - label->width(), designed.top());
    };

    Label1 = new QLabel(QStringLiteral("File"), this);
    placeRightAligned(Label1, "Label1", QRect(25, 44, 16, 13));

    FileNameEdit = new QLineEdit(this);
    place(FileNameEdit, "FileNameEdit", 48, 40, 337, 21);
    FileNameEdit->installEventFilter(this);
    connect(FileNameEdit, &QLineEdit::textChanged, this, [this] { FileNameEditChange(); });

    OpenDialog = new QFileDialog(this, QStringLiteral("Load Wallpaper"));
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The file need not exist yet: a name may be chosen before the picture is put there.
    OpenDialog->setFileMode(QFileDialog::AnyFile);
    OpenDialog->setDefaultSuffix(QStringLiteral("bmp"));
    // Qt's own dialog shows the filter descriptions exactly as given; native ones reword them.
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setOption(QFileDialog::HideNameFilterDetails);
    OpenDialog->setNameFilters(qtNameFilters());
    OpenDialog->selectNameFilter(OpenDialog->nameFilters().constFirst());
    OpenDialog->setSizeGripEnabled(true);

    OpenButton = new QToolButton(this);
    place(OpenButton, "OpenButton", 384, 40, 23, 22);
    OpenButton->setAutoRaise(true);
    OpenButton->setFocusPolicy(Qt::NoFocus);
    OpenButton->setIcon(QIcon(QStringLiteral(":/icons/09-folder.svg")));
    OpenButton->setIconSize(QSize(16, 16));
    OpenButton->setToolTip(QStringLiteral("Browse"));
    OpenButton->setAccessibleName(QStringLiteral("Browse"));
    connect(OpenButton, &QToolButton::clicked, this, [this] { OpenButtonClick(); });

    TypeGroup = new QGroupBox(QStringLiteral("Picture Display"), this);
    place(TypeGroup, "TypeGroup", 8, 72, 321, 37);
    TypeButtons = new QButtonGroup(TypeGroup);
    TypeButtons->setObjectName(QStringLiteral("TypeButtons"));
    auto *columns = new QHBoxLayout(TypeGroup);
    columns->setContentsMargins(8, 0, 8, 2);
    // The radio items in the order of the style codes they stand for.
    const char *const items[] = { "Center", "Tile", "Stretch", "Fit", "Fill" };
    for (int item = 0; item <= WallpaperStyle::Last; ++item) {
        auto *radio = new QRadioButton(QString::fromLatin1(items[item]), TypeGroup);
        radio->setObjectName(QStringLiteral("TypeGroupItem%1").arg(item));
        TypeButtons->addButton(radio, item);
        columns->addWidget(radio, 1);
    }
    TypeButtons->button(0)->setChecked(true);
    // The group grows downwards where its title and the radio circles need more than its
    // designed height (the preview below starts lower than the group ends).
    TypeGroup->resize(
        TypeGroup->width(), std::max(TypeGroup->height(), TypeGroup->minimumSizeHint().height()));
    // A change of the chosen item, by a click or by SetStyle; clicking the chosen item again is
    // no change.
    connect(TypeButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            TypeGroupClick();
    });

    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    place(OKBtn, "OKBtn", 252, 280, 77, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    // Escape and the caption's Close reject the dialog as this button does.
    CancelBtn = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    place(CancelBtn, "CancelBtn", 332, 280, 77, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    Label2 = new QLabel(QStringLiteral("Name"), this);
    placeRightAligned(Label2, "Label2", QRect(13, 12, 28, 13));

    NameEdit = new QLineEdit(this);
    place(NameEdit, "NameEdit", 48, 8, 357, 21);

    PreviewBox = new QCheckBox(QStringLiteral("Preview"), this);
    place(PreviewBox, "PreviewBox", 340, 84, 65, 17);
    PreviewBox->setChecked(true);
    connect(PreviewBox, &QCheckBox::toggled, this, [this] { PreviewBoxClick(); });

    Image = new QLabel(this);
    place(Image, "Image", 108, 120, 201, 151);

    // The labels name their fields for screen readers.
    Label2->setBuddy(NameEdit);
    Label1->setBuddy(FileNameEdit);
    Image->setAccessibleName(QStringLiteral("Preview picture"));

    setTabOrder(NameEdit, FileNameEdit);
    setTabOrder(FileNameEdit, TypeButtons->button(0));
    setTabOrder(TypeButtons->button(0), TypeButtons->button(1));
    for (int item = 1; item <= WallpaperStyle::Last; ++item)
        setTabOrder(TypeButtons->button(item - 1), TypeButtons->button(item));
    setTabOrder(TypeButtons->button(WallpaperStyle::Last), PreviewBox);
    setTabOrder(PreviewBox, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    NameEdit->setFocus();
    scaleToDesktopFont(*this);
}

namespace {

QByteArray fieldBytes(const QLineEdit &field, const QByteArray &given)
{
    const QString text = field.text();
    return text == QString::fromUtf8(given) ? given : text.toUtf8();
}

} // namespace

QByteArray TEditForm::GetWallpaperName() const
{
    return fieldBytes(*NameEdit, FNameBytes);
}

void TEditForm::SetWallpaperName(const QByteArray &Value)
{
    FNameBytes = Value;
    NameEdit->setText(QString::fromUtf8(Value));
}

QByteArray TEditForm::GetFileName() const
{
    return fieldBytes(*FileNameEdit, FFileNameBytes);
}

void TEditForm::SetFileName(const QByteArray &Value)
{
    // Kept before the text changes: the change draws the preview, which opens GetFileName().
    FFileNameBytes = Value;
    FileNameEdit->setText(QString::fromUtf8(Value));
    if (NameEdit->text().isEmpty())
        SetWallpaperName(Value);
}

TWallpaperStyle TEditForm::GetStyle() const
{
    // Each radio item's id is its style's code; no item chosen is Center.
    const int item = TypeButtons->checkedId();
    if (item < 0 || item > WallpaperStyle::Last)
        return WallpaperStyle::Center;
    return TWallpaperStyle(item);
}

void TEditForm::SetStyle(TWallpaperStyle Style)
{
    if (Style <= WallpaperStyle::Last)
        TypeButtons->button(Style)->setChecked(true);
}

void TEditForm::setOpenDialogRunner(std::function<int(QFileDialog &)> runner)
{
    FRunOpenDialog = std::move(runner);
}

QImage TEditForm::previewPicture() const
{
    while (FPreview->busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return Image->pixmap().toImage();
}

void TEditForm::showEvent(QShowEvent *event)
{
    // Centred on the screen, not on the owner.
    centreOnScreen(*this);
    QDialog::showEvent(event);
    FormShow();
}

bool TEditForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FileNameEdit && event->type() == QEvent::KeyPress)
        FileNameEditKeyDown(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void TEditForm::FormCreate()
{
    FPreview = std::make_unique<PreviewDrawer>();
    connect(FPreview.get(), &PreviewDrawer::drawn, this, [this](const QImage &bitmap, bool complete) {
        // A preview that cannot be drawn is only a blank preview: the user may still be typing the
        // name, and OK takes any text.
        if (!complete)
            return;
        FBitmap = bitmap;
        Image->setPixmap(previewPixmap(FBitmap, Image->devicePixelRatioF()));
    });
}

void TEditForm::FormDestroy()
{
    FPreview.reset();
}

void TEditForm::FormShow()
{
    UpdatePreview();
}

void TEditForm::FileNameEditChange()
{
    UpdatePreview();
}

void TEditForm::TypeGroupClick()
{
    UpdatePreview();
}

void TEditForm::PreviewBoxClick()
{
    UpdatePreview();
}

void TEditForm::OpenButtonClick()
{
    BrowseFile();
}

void TEditForm::FileNameEditKeyDown(QKeyEvent *Key)
{
    // Alt+Down opens the file dialog, as it opens a drop-down list; with Shift or Ctrl as well
    // too. The key still goes on to the field.
    if (Key->key() == Qt::Key_Down && (Key->modifiers() & Qt::AltModifier))
        BrowseFile();
}

void TEditForm::ClearPreview()
{
    FBitmap = previewBitmap(Image->size(), Image->devicePixelRatioF(), FDesktopColour);
    Image->setPixmap(previewPixmap(FBitmap, Image->devicePixelRatioF()));
}

void TEditForm::UpdatePreview()
{
    // While the caller fills the dialog nothing is read: the first drawing comes with the show.
    if (!isVisible())
        return;
    // Blank until the picture is drawn; a drawing asked for before this one shows nothing.
    FPreview->cancel();
    ClearPreview();
    if (!PreviewBox->isChecked())
        return;
    // The screen is asked here, on the dialog's thread; a name that is no picture's never gets
    // that far.
    const QByteArray file = GetFileName();
    if (!IsImageFile(file))
        return;
    FPreview->draw({ FBitmap, file, PreviewItem(TypeButtons->checkedId()), FScreenSize() });
}

void TEditForm::BrowseFile()
{
    const QByteArray text = GetFileName();
    const QByteArray folder = browseFolderPart(text);
    if (!folder.isEmpty())
        OpenDialog->setDirectory(QFile::decodeName(folder));
    OpenDialog->selectFile(QFile::decodeName(browseNamePart(text)));
    const int result = FRunOpenDialog(*OpenDialog);
    closeSuggestionLists(*OpenDialog);
    if (result != QDialog::Accepted)
        return;
    const QStringList chosen = OpenDialog->selectedFiles();
    if (!chosen.isEmpty())
        SetFileName(QFile::encodeName(chosen.constFirst()));
}
