// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the real program, started where there is no display at all: --help and
// --version answer without one, anything else is a usage error.

#include <QProcess>
#include <QTest>

#include "RunWithoutDisplay.h"

// Each row starts the real executable once and looks only at its exit status and its two output
// streams.
class CommandLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
};

void CommandLineTest::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("outStarts");
    QTest::addColumn<QByteArray>("errStarts");

    // Only the start of each stream is compared, so the option list below the usage line can
    // change without touching these rows.
    const QByteArray usage = "Usage: tapestrel";
    QTest::newRow("--help") << QStringList { "--help" } << 0 << usage << QByteArray();
    QTest::newRow("-h") << QStringList { "-h" } << 0 << usage << QByteArray();
    // The number must follow the program's version. The explicit QByteArray matters: a bare
    // literal would be stored as QString and not fit the column.
    QTest::newRow("--version") << QStringList { "--version" } << 0 << QByteArray("Tapestrel 1.5.1\n")
                               << QByteArray();
    // A Qt option with its value before ours is passed over, not taken for a usage error.
    QTest::newRow("Qt option, then --version") << QStringList { "-style", "fusion", "--version" } << 0
                                               << QByteArray("Tapestrel 1.5.1\n") << QByteArray();
    // Usage errors exit with 2 and write to the error stream alone: the message, an empty line,
    // then the usage text.
    QTest::newRow("unknown option") << QStringList { "--bogus" } << 2 << QByteArray()
                                    << QByteArray("tapestrel: unknown option '--bogus'\n\n" + usage);
    QTest::newRow("unknown short option") << QStringList { "-x" } << 2 << QByteArray()
                                          << QByteArray("tapestrel: unknown option '-x'\n\n" + usage);
    QTest::newRow("argument") << QStringList { "sea.jpg" } << 2 << QByteArray()
                              << QByteArray("tapestrel: unexpected argument 'sea.jpg'\n\n" + usage);
    QTest::newRow("Qt option without its value") << QStringList { "-platform" } << 2 << QByteArray()
                                                 << QByteArray("tapestrel: option '-platform' needs a value");
}

void CommandLineTest::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, outStarts);
    QFETCH(QByteArray, errStarts);

    const ProgramAnswer answer = runWithoutDisplay(
        QStringLiteral(TAPESTREL_EXECUTABLE), arguments, QProcessEnvironment::systemEnvironment());
    QVERIFY2(answer.status == status, answer.err.constData());
    // Every string starts with an empty one, so startsWith() alone would accept any output where
    // none is expected. Comparing isEmpty() on both sides closes that gap: for "--bogus" the
    // standard output must be empty, for "--help" the error stream.
    QVERIFY2(answer.out.startsWith(outStarts) && (outStarts.isEmpty() == answer.out.isEmpty()),
        answer.out.constData());
    QVERIFY2(answer.err.startsWith(errStarts) && (errStarts.isEmpty() == answer.err.isEmpty()),
        answer.err.constData());
}

// The test needs no display either, as this main creates only a QCoreApplication.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
