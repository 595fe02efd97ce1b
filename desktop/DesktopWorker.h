// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "desktop/Desktop.h"

class QThread;

// Runs every call to the session's desktop on a thread of its own: a desktop part that is slow to
// answer, or a large picture being decoded and drawn, never holds the window, the tray or the
// commands from outside. One call at a time, in the order asked; a show that has not started yet
// is replaced by a newer one.
//
// The caller waits for its own call with the event loop running, so that the code after a show
// reads as before: its error is thrown to the caller, and what depends on the picture being shown
// runs once it is. Whatever the loop does meanwhile (a tick, a command from outside) may ask for
// shows of its own: their results come back in the order the shows ran, whichever caller is
// waiting deepest.
class DesktopWorker : public QObject
{
    Q_OBJECT

public:
    // How long the end of the program waits for a call that is running: a little more than a
    // desktop part may take to answer.
    static constexpr int EndWaitMs = 8000;

    enum class Outcome
    {
        Shown,
        Replaced, // a newer show took its place before it started
    };

    // Takes the desktop: from here on it is used on the worker's thread only, and ends there.
    explicit DesktopWorker(std::unique_ptr<Desktop> desktop, QObject *parent = nullptr);
    // Waits for the call that is running, at most EndWaitMs; one that runs longer is left to the
    // end of the process, with the desktop it uses.
    ~DesktopWorker() override;

    // Runs Show on the desktop. Once it has succeeded, OnShown runs on this object's thread, in
    // the order the shows ran and before this returns. Throws the show's AppError.
    Outcome show(std::function<void(Desktop &)> show, std::function<void()> onShown);
    // Runs Call on the desktop in turn with the shows (never replaced) and waits for it; throws its
    // AppError.
    void call(std::function<void(Desktop &)> call);

    // The desktop's name and whether it keeps its wallpaper, read once at the start (neither asks
    // the desktop anything).
    const QString &desktopName() const { return m_name; }
    bool keepsWallpaper() const { return m_keepsWallpaper; }
    // A watch on the monitors, made here: each watch keeps a connection of its own.
    std::unique_ptr<MonitorWatch> watchMonitors();

private:
    struct Request;
    struct Shared;

    void submit(const std::shared_ptr<Request> &request);
    void finished(const std::shared_ptr<Request> &request);
    static void wait(const Request &request);
    static void serve(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    QString m_name;
    bool m_keepsWallpaper = true;
};

// The desktop as the window's thread sees it: every call goes to the worker's thread and is
// waited for there with the event loop running (DesktopWorker::call).
class WorkerDesktop : public Desktop
{
public:
    explicit WorkerDesktop(DesktopWorker &worker)
        : m_worker(worker)
    { }

    QString name() const override { return m_worker.desktopName(); }
    void showWallpaper(const ShownWallpaper &wallpaper) override;
    ShownWallpaper currentWallpaper() override;
    bool keepsWallpaper() const override { return m_worker.keepsWallpaper(); }
    std::vector<DesktopMonitor> monitors() override;
    void showWallpapers(const std::vector<MonitorWallpaper> &wallpapers) override;
    std::unique_ptr<MonitorWatch> watchMonitors() override { return m_worker.watchMonitors(); }
    // The desktop's own refresher, run on the worker's thread.
    std::unique_ptr<DesktopRefresher> createRefresher() override;

private:
    DesktopWorker &m_worker;
};
