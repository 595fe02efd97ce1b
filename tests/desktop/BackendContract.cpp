// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackendContract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "NoAppError.h"
#include "system/AppError.h"

namespace {

// What every case starts from, and what a refusal must leave shown.
QByteArray keptPicture()
{
    return testPicture("kept.jpg");
}
constexpr DesktopStyle kKeptStyle = DesktopStyle::Tile;

// A QCOMPARE in a hook or a helper returns from that function alone: its caller asks this.
bool failed()
{
    return QTest::currentTestFailed();
}

QString styleText(DesktopStyle style)
{
    return QString::fromLatin1(styleWord(style));
}

// A row tagged by its case, after the variant's name where the desktop has variants.
QTestData &newRow(const QString &variant, const char *tag)
{
    if (variant.isEmpty())
        return QTest::newRow(tag);
    return QTest::addRow("%s %s", qPrintable(variant), tag);
}

} // namespace

void BackendContract::refusalRows()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QList<Refusal> refusals;
    for (const RefusedFile &r : refusedFiles())
        refusals.append({ r.tag, r.path,
            QStringLiteral("Cannot show \"%1\" as the wallpaper: %2")
                .arg(QString::fromUtf8(r.path), r.reason) });
    refusals += ownRefusals();
    const QStringList names = variants();
    for (int v = 0; v < names.size(); ++v) {
        for (const Refusal &r : refusals)
            newRow(names[v], r.tag) << v << r.path << r.message;
    }
}

void BackendContract::checkRefusal()
{
    QFETCH(int, variant);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    Desktop &shown = desktop(variant);
    showKept(shown, variant);
    if (failed())
        return;
    refuse(shown, variant, file, message);
}

void BackendContract::awkwardNameRows()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QList<DesktopStyle>>("styles");
    const QStringList names = variants();
    const QList<AwkwardName> awkward = awkwardNames();
    int row = 0;
    for (int v = 0; v < names.size(); ++v) {
        for (const AwkwardName &n : awkward)
            newRow(names[v], n.tag) << v << n.name << awkwardNameStyles(row++);
    }
}

void BackendContract::checkAwkwardName()
{
    QFETCH(int, variant);
    QFETCH(QByteArray, name);
    QFETCH(QList<DesktopStyle>, styles);
    Desktop &shown = desktop(variant);
    const QByteArray path = awkwardPicture(name);
    showKept(shown, variant);
    if (failed())
        return;
    const QString refusal = awkwardNameRefusal(path);
    if (!refusal.isEmpty()) {
        refuse(shown, variant, path, refusal);
    } else {
        for (const DesktopStyle style : styles) {
            show(shown, variant, path, style);
            if (failed())
                return;
            verifyFound(path, style);
            if (failed())
                return;
        }
    }
    if (failed())
        return;
    // Nothing in the name ran: "touch INJECTED" would have left its file where it ran.
    QList<QByteArray> folders = commandFolders();
    folders << path.left(path.lastIndexOf('/')) << QFile::encodeName(QDir::currentPath());
    for (const QByteArray &folder : folders)
        QVERIFY2(!QFileInfo::exists(QFile::decodeName(folder + "/INJECTED")), folder.constData());
}

void BackendContract::styleRows()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<DesktopStyle>("style");
    const QStringList names = variants();
    for (int v = 0; v < names.size(); ++v) {
        for (const DesktopStyle style : { DesktopStyle::Center, DesktopStyle::Tile, DesktopStyle::Stretch,
                 DesktopStyle::Fit, DesktopStyle::Fill })
            newRow(names[v], styleWord(style)) << v << style;
    }
}

void BackendContract::checkStyle()
{
    QFETCH(int, variant);
    QFETCH(DesktopStyle, style);
    Desktop &shown = desktop(variant);
    showKept(shown, variant);
    if (failed())
        return;
    show(shown, variant, testPicture("styled.jpg"), style);
}

QList<DesktopStyle> BackendContract::awkwardNameStyles(int /*row*/) const
{
    // From the kept Tile: the file and the style change, then the style alone, twice.
    return { DesktopStyle::Center, DesktopStyle::Stretch, DesktopStyle::Tile };
}

void BackendContract::showKept(Desktop &shown, int variant)
{
    prepare(variant);
    if (failed())
        return;
    show(shown, variant, keptPicture(), kKeptStyle);
}

void BackendContract::show(Desktop &shown, int variant, const QByteArray &path, DesktopStyle style)
{
    QVERIFY_NO_APP_ERROR(shown.showWallpaper({ path, style }));
    verifyShown(shown, variant, path, style);
}

void BackendContract::verifyShown(Desktop &shown, int variant, const QByteArray &path, DesktopStyle style)
{
    verifyHeld(variant, path, style);
    if (failed())
        return;
    ShownWallpaper read;
    QVERIFY_NO_APP_ERROR(read = shown.currentWallpaper());
    QCOMPARE(read.FileName, path);
    QCOMPARE(styleText(read.Style), styleText(style));
}

// Asks for Path in another style than the kept one: the desktop refuses it with Message, word
// for word, and shows what it showed.
void BackendContract::refuse(Desktop &shown, int variant, const QByteArray &path, const QString &message)
{
    const QByteArray before = heldBytes();
    try {
        shown.showWallpaper({ path, DesktopStyle::Center });
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), message);
    }
    QCOMPARE(heldBytes(), before);
    verifyShown(shown, variant, keptPicture(), kKeptStyle);
}
