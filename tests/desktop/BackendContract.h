// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "PictureFixtures.h"
#include "desktop/Desktop.h"

// What every backend owes the program, checked the same way against each real desktop: it
// refuses the files every desktop refuses, with the same words, and goes on showing what it
// showed; it takes every awkward file name as it is, reads back exactly what it was given, and
// runs nothing that the name spells.
//
// A backend's test derives from it, answers the hooks below where its desktop differs, and calls
// the rows and the checks from slots of its own. Every case starts from the same picture
// (TestPicture("kept.jpg")) shown in Tile, and every picture shown is checked twice: by the
// backend's own look at the desktop (verifyHeld) and by currentWallpaper.
class BackendContract
{
public:
    // A file that one desktop refuses on top of RefusedFiles(), with the whole message.
    struct Refusal
    {
        const char *tag;
        QByteArray path;
        QString message;
    };

    virtual ~BackendContract() = default;

    // refusesWhatEveryDesktopRefuses: RefusedFiles() and ownRefusals() on every variant.
    void refusalRows();
    void checkRefusal();
    // awkwardNamesRoundTrip: awkwardNames() on every variant, each in its awkwardNameStyles().
    void awkwardNameRows();
    void checkAwkwardName();
    // everyStyleReadsBack: each of our styles on every variant, held by the desktop in its own
    // mode for it (verifyHeld) and read back as that style.
    void styleRows();
    void checkStyle();

protected:
    // The desktop a case runs on, asked for once at its start; Variant indexes variants().
    virtual Desktop &desktop(int variant) = 0;
    // The desktops of one backend that a test runs every case on, by the name that starts their
    // rows' tags; by default one, and the rows are tagged by their case alone.
    virtual QStringList variants() const { return { QString() }; }
    // Puts the desktop into the state a case starts from, before the kept picture is shown.
    virtual void prepare(int /*variant*/) { }
    // That the desktop itself holds Path in Style (its settings, its processes): the check
    // beyond the read-back, after every picture shown and after every refusal.
    virtual void verifyHeld(int /*variant*/, const QByteArray & /*path*/, DesktopStyle /*style*/) { }
    // The bytes that a refused file must leave exactly as they were (the file the desktop keeps
    // its picture in), where the test can read them; empty elsewhere.
    virtual QByteArray heldBytes() { return {}; }
    // The files this desktop refuses that others show.
    virtual QList<Refusal> ownRefusals() { return {}; }

    // The names this desktop is tried with: AwkwardNames(), less the ones a test of its own
    // covers, and with the ones that trouble this desktop in particular.
    virtual QList<AwkwardName> awkwardNames() const { return ::awkwardNames(); }
    // The whole message this desktop refuses the awkward name Path with; empty where it shows it.
    virtual QString awkwardNameRefusal(const QByteArray & /*path*/) const { return {}; }
    // The picture file an awkward name is shown as.
    virtual QByteArray awkwardPicture(const QByteArray &name) { return testPicture(name); }
    // The styles the Row-th awkward name is shown in, one after the other.
    virtual QList<DesktopStyle> awkwardNameStyles(int row) const;
    // After an awkward name is shown: that the desktop found the file, where the test sees that.
    virtual void verifyFound(const QByteArray & /*path*/, DesktopStyle /*style*/) { }
    // Where a command run from a name would leave its file, besides the picture's folder and the
    // test's working folder.
    virtual QList<QByteArray> commandFolders() const { return {}; }

private:
    void showKept(Desktop &shown, int variant);
    void show(Desktop &shown, int variant, const QByteArray &path, DesktopStyle style);
    void verifyShown(Desktop &shown, int variant, const QByteArray &path, DesktopStyle style);
    void refuse(Desktop &shown, int variant, const QByteArray &path, const QString &message);
};
