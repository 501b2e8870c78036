#include "Quenvale/platform/qt/QtBackgroundTasks.h"

#include <algorithm>

#include <QThread>


namespace quenvale {

QtBackgroundTasks::QtBackgroundTasks() {
    general_.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    audition_.setMaxThreadCount(2);
    // Idle threads stay a while, so that the chunk renders of one audition reuse theirs.
    audition_.setExpiryTimeout(60'000);
}

QtBackgroundTasks::~QtBackgroundTasks() {
    for (QThreadPool* p : {&general_, &audition_}) {
        p->clear();
        p->waitForDone();
    }
}

void QtBackgroundTasks::submit(TaskPool pool, std::stop_source stop, BackgroundJob job) {
    this->pool(pool).start([stop = std::move(stop), job = std::move(job)] { runBackgroundJob(job, stop.get_token()); });
}

}  // namespace quenvale
