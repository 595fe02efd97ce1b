// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "desktop/WPProc.h"
#include "system/AppError.h"

struct DesktopWorker::Request
{
    std::function<void(Desktop &)> run;
    std::function<void()> onShown; // null for a call that is not a show
    bool isShow = false;
    // Written on the window's thread only: when the result has come back, or the request was
    // replaced.
    bool done = false;
    bool replaced = false;
    // Written on the worker's thread before the result is sent back.
    bool failed = false;
    QString error;
};

// What the worker's thread uses: it outlives the DesktopWorker when a call runs past the end.
struct DesktopWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Request>> queue;
    bool stop = false;
    // Where results go; cleared (under the mutex) when the DesktopWorker ends.
    DesktopWorker *receiver = nullptr;
    std::unique_ptr<Desktop> desktop;
};

DesktopWorker::DesktopWorker(std::unique_ptr<Desktop> desktop, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_name(desktop->name())
    , m_keepsWallpaper(desktop->keepsWallpaper())
{
    m_shared->desktop = std::move(desktop);
    m_shared->receiver = this;
    // A QThread, not a bare thread: the backends' processes and sockets need its event dispatcher.
    m_thread = QThread::create([shared = m_shared] { serve(shared); });
    m_thread->setObjectName(QStringLiteral("desktop"));
    m_thread->start();
}

DesktopWorker::~DesktopWorker()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        m_shared->receiver = nullptr;
        m_shared->queue.clear();
    }
    m_shared->wake.notify_all();
    if (m_thread->wait(QDeadlineTimer(EndWaitMs))) {
        delete m_thread;
        return;
    }
    // A desktop part that still has not answered: the thread keeps the desktop and ends with the
    // process. Destroying a running QThread would abort the program instead.
    qWarning("The desktop did not finish its last call in time; not waiting for it any longer");
}

void DesktopWorker::serve(const std::shared_ptr<Shared> &shared)
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stop || !shared->queue.empty(); });
            if (shared->stop)
                break;
            request = shared->queue.front();
            shared->queue.pop_front();
        }
        try {
            request->run(*shared->desktop);
        } catch (const AppError &error) {
            request->failed = true;
            request->error = error.message();
        } catch (const std::exception &error) {
            request->failed = true;
            request->error = QString::fromLocal8Bit(error.what());
        }
        const std::lock_guard lock(shared->mutex);
        if (shared->receiver)
            QMetaObject::invokeMethod(
                shared->receiver, [receiver = shared->receiver, request] { receiver->finished(request); },
                Qt::QueuedConnection);
    }
    // Made on the window's thread, used here ever since: it ends here as well.
    shared->desktop.reset();
}

void DesktopWorker::submit(const std::shared_ptr<Request> &request)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        if (request->isShow) {
            // Shows not started yet would only be painted over: the newest one takes their place.
            // Their callers go on as if nothing had been asked.
            std::erase_if(m_shared->queue, [](const std::shared_ptr<Request> &queued) {
                if (!queued->isShow)
                    return false;
                queued->replaced = true;
                queued->done = true;
                return true;
            });
        }
        m_shared->queue.push_back(request);
    }
    m_shared->wake.notify_one();
}

void DesktopWorker::finished(const std::shared_ptr<Request> &request)
{
    // Results come back in the order the calls ran: what a show changes is done in that order
    // too, even when an earlier caller is still waiting under a later one.
    if (!request->failed && request->onShown)
        request->onShown();
    request->done = true;
}

void DesktopWorker::wait(const Request &request)
{
    // Not a QEventLoop of our own: the Exit command quits every loop of the thread, and the
    // call must still be waited for.
    while (!request.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

DesktopWorker::Outcome DesktopWorker::show(std::function<void(Desktop &)> show, std::function<void()> onShown)
{
    const auto request = std::make_shared<Request>();
    request->run = std::move(show);
    request->onShown = onShown ? std::move(onShown) : [] {
    };
    request->isShow = true;
    submit(request);
    wait(*request);
    if (request->replaced)
        return Outcome::Replaced;
    if (request->failed)
        throw AppError(request->error);
    return Outcome::Shown;
}

void DesktopWorker::call(std::function<void(Desktop &)> call)
{
    const auto request = std::make_shared<Request>();
    request->run = std::move(call);
    submit(request);
    wait(*request);
    if (request->failed)
        throw AppError(request->error);
}

std::unique_ptr<MonitorWatch> DesktopWorker::watchMonitors()
{
    return m_shared->desktop->watchMonitors();
}

void WorkerDesktop::showWallpaper(const ShownWallpaper &wallpaper)
{
    m_worker.call([&wallpaper](Desktop &desktop) { desktop.showWallpaper(wallpaper); });
}

ShownWallpaper WorkerDesktop::currentWallpaper()
{
    ShownWallpaper shown;
    m_worker.call([&shown](Desktop &desktop) { shown = desktop.currentWallpaper(); });
    return shown;
}

std::vector<DesktopMonitor> WorkerDesktop::monitors()
{
    std::vector<DesktopMonitor> monitors;
    m_worker.call([&monitors](Desktop &desktop) { monitors = desktop.monitors(); });
    return monitors;
}

void WorkerDesktop::showWallpapers(const std::vector<MonitorWallpaper> &wallpapers)
{
    m_worker.call([&wallpapers](Desktop &desktop) { desktop.showWallpapers(wallpapers); });
}

namespace {

class WorkerRefresher : public DesktopRefresher
{
public:
    explicit WorkerRefresher(DesktopWorker &worker)
        : m_worker(worker)
    { }
    void ApplyChanges() override
    {
        m_worker.call([](Desktop &desktop) {
            if (const auto refresher = desktop.createRefresher())
                refresher->ApplyChanges();
        });
    }

private:
    DesktopWorker &m_worker;
};

} // namespace

std::unique_ptr<DesktopRefresher> WorkerDesktop::createRefresher()
{
    return std::make_unique<WorkerRefresher>(m_worker);
}
