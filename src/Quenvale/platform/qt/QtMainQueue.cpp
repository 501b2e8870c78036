/*
 * Hands jobs to the application object's thread.
 */
#include "Quenvale/platform/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QThread>

namespace quenvale {

void QtMainQueue::post(std::function<void()> job) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    // Queued even when posted from the main thread itself, so a job never runs inside post() and
    // its caller can finish first.
    QMetaObject::invokeMethod(application, [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

bool QtMainQueue::isMainThread() const {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

}  // namespace quenvale
