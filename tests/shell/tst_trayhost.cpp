// A tray host that starts after the program, as it often does at login: the icon docks when it
// comes, and the window shown for lack of a tray goes behind it. On a private X server, with a
// real XEmbed host (trayer) started by the test.

#include "MainFormFixture.h"
#include "app/NotificationIcon.h"

#include <QProcess>
#include <QTest>

namespace {

class Trayer
{
public:
    void start()
    {
        m_process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                   QStringLiteral("right"), QStringLiteral("--widthtype"),
                                                   QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
        QVERIFY(m_process.waitForStarted());
    }
    ~Trayer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

} // namespace

class TrayHostTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(!NotificationIcon::hostAvailable()); }
    void aHostWithinTheWaitTakesTheIconAndNoWindowShows();
    void aHostAfterTheWaitTakesTheWindowShownForLackOfOne();
};

void TrayHostTest::aHostWithinTheWaitTakesTheIconAndNoWindowShows()
{
    auto form = makeMainForm();
    form->ShowWhenNoTray();
    QTest::qWait(1000);
    QVERIFY(!form->usesTray());
    QVERIFY(!form->isVisible());

    Trayer trayer;
    trayer.start();
    QTRY_VERIFY_WITH_TIMEOUT(form->usesTray(), 5000);
    QTest::qWait(3000);
    QVERIFY2(!form->isVisible(), "the window stays behind the icon");
}

void TrayHostTest::aHostAfterTheWaitTakesTheWindowShownForLackOfOne()
{
    auto form = makeMainForm();
    form->ShowWhenNoTray();
    QTRY_VERIFY_WITH_TIMEOUT(form->isVisible(), 6000);
    QVERIFY(!form->usesTray());

    Trayer trayer;
    trayer.start();
    QTRY_VERIFY_WITH_TIMEOUT(form->usesTray(), 5000);
    QTRY_VERIFY(!form->isVisible());
    // And it comes back from the icon.
    form->ActionSetupExecute(form.get());
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

QTEST_MAIN(TrayHostTest)
#include "tst_trayhost.moc"
