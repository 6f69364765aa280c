#include "audio/io/sound_thread.hpp"

#include <mutex>

namespace velmora {

std::shared_ptr<QThread> soundThread() {
    static std::mutex mutex;
    static std::weak_ptr<QThread> current;
    std::lock_guard lock(mutex);
    if (auto running = current.lock()) return running;
    std::shared_ptr<QThread> thread(new QThread, [](QThread* t) {
        t->quit();
        t->wait();
        delete t;
    });
    thread->setObjectName(QStringLiteral("velmora-audio"));
    // The sink refills the device from a timer here: late, and the sound breaks.
    thread->start(QThread::TimeCriticalPriority);
    current = thread;
    return thread;
}

} // namespace velmora
