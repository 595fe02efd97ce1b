// SPDX-License-Identifier: GPL-3.0-or-later
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "DesignFont.h"
#include "gui/dialogs/ProgressCounter.h"
#include "gui/dialogs/ProgressUnit.h"

// The progress dialog of a folder import, and the count it shows.
class TestProgressForm : public QObject
{
    Q_OBJECT

    // Notes the text a label has each time it is painted.
    class PaintLog : public QObject
    {
    public:
        explicit PaintLog(QLabel *label)
            : m_label(label)
        {
            label->installEventFilter(this);
        }
        QStringList painted;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == m_label && event->type() == QEvent::Paint)
                painted.append(m_label->text());
            return false;
        }

    private:
        QLabel *m_label;
    };

    static QString counted(int n) { return QStringLiteral("%1 images processed").arg(n); }

private Q_SLOTS:
    void initTestCase() { useDesignFont(); }
    void layout()
    {
        TProgressForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Processing..."));
        QCOMPARE(form.Button->text(), QStringLiteral("Button"));
        QCOMPARE(form.Text->text(), QStringLiteral("Text"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.size(), QSize(279, 66));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.Button->geometry(), QRect(102, 32, 75, 25));
        QCOMPARE(form.Text->geometry(), QRect(7, 8, 265, 13));
        QCOMPARE(form.windowType(), Qt::Dialog);
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
        // Modeless: the rest of the program stays usable.
        QVERIFY(!form.isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);

        // The text is a fixed place: a long count neither moves nor resizes anything.
        form.Text->setText(counted(2000000000));
        QCOMPARE(form.Text->geometry(), QRect(7, 8, 265, 13));
        QCOMPARE(form.size(), QSize(279, 66));
    }

    // The button and the close box both close the dialog, which only hides it: the import sees it
    // no longer visible and frees it itself. Escape is not a way to stop.
    void closingHides_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Stop button") << 0;
        QTest::newRow("close box") << 1;
    }

    void closingHides()
    {
        QFETCH(int, how);
        QPointer<TProgressForm> form = new TProgressForm;
        form->Button->setText(QStringLiteral("Stop"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(form->isVisible());

        if (how == 0)
            QTest::mouseClick(form->Button, Qt::LeftButton);
        else
            form->windowHandle()->close(); // what the window manager's close request does
        QVERIFY(!form->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(form); // hidden, not destroyed
        delete form;
    }

    // Counting far faster than the screen shows: at most one paint per display frame, each one
    // showing the count of that moment, and the last count on screen within a frame.
    void countRepaintsOncePerFrame()
    {
        TProgressForm form;
        // Logged after the counter has had its look at each paint, as the screen gets it.
        PaintLog log(form.Text);
        auto *counter = new ProgressCounter(form.Text);
        counter->setCount(11);
        QCOMPARE(form.Text->text(), counted(11)); // the first count is there before the dialog shows
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(!log.painted.isEmpty());
        log.painted.clear();

        QStringList wrongPaints;
        int count = 11;
        QElapsedTimer clock;
        clock.start();
        // An import's pace: one count, then the event queue pumped, for a quarter of a second.
        while (clock.elapsed() < 250) {
            const qsizetype before = log.painted.size();
            counter->setCount(++count);
            QCoreApplication::processEvents();
            for (qsizetype i = before; i < log.painted.size(); ++i)
                if (log.painted[i] != counted(count))
                    wrongPaints.append(log.painted[i] + QStringLiteral(" at ") + QString::number(count));
        }
        const qint64 elapsed = clock.elapsed();
        const qreal rate = form.screen()->refreshRate() > 0 ? form.screen()->refreshRate() : 60;
        const qint64 frames = qint64(elapsed * rate / 1000) + 2;

        QVERIFY2(count > 100, "the loop ran too few times to tell");
        QVERIFY2(wrongPaints.isEmpty(), qPrintable(wrongPaints.join(QStringLiteral(", "))));
        QVERIFY2(log.painted.size() >= 2, qPrintable(QString::number(log.painted.size())));
        QVERIFY2(log.painted.size() <= frames,
            qPrintable(QStringLiteral("%1 paints in %2 ms").arg(log.painted.size()).arg(elapsed)));
        // The last count arrives between frames; it is shown at the next one.
        QTRY_COMPARE_WITH_TIMEOUT(form.Text->text(), counted(count), 200);
        QTRY_COMPARE_WITH_TIMEOUT(log.painted.last(), counted(count), 200);
    }
};

QTEST_MAIN(TestProgressForm)
#include "tst_progress_form.moc"
