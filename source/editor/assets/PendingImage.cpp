/*
 * Makes a picture once through a mutex-guarded state that moves from queued to running to done.
 * Whichever thread wins claim runs the maker, or for a worker, must later call finish. take runs
 * the work itself when nobody has claimed it, then waits on the condition variable until the state
 * is done and returns the stored result.
 */
#include "editor/assets/PendingImage.h"

namespace tarvui
{

bool PendingImage::claim()
{
    const std::lock_guard<std::mutex> sl (mutex);

    if (state != State::queued)
        return false;

    state = State::running;
    return true;
}

void PendingImage::run()
{
    finish (maker());
}

void PendingImage::finish (MadePicture made)
{
    {
        const std::lock_guard<std::mutex> sl (mutex);
        result = std::move (made);
        // Dropping the maker once its work is done releases whatever it captured.
        maker = nullptr;
        state = State::done;
    }

    // Notified after the lock is released, so woken waiters can take the mutex at once.
    finished.notify_all();
}

void PendingImage::runIfUnclaimed()
{
    if (claim())
        run();
}

MadePicture PendingImage::take()
{
    runIfUnclaimed();

    std::unique_lock<std::mutex> sl (mutex);
    finished.wait (sl, [this] { return state == State::done; });
    return result;
}

} // namespace tarvui
