// The update of the paralysis and bubble lists: an entry that was done at the last update is
// erased, every other one is updated.
#pragma once

#include <list>

template <typename Entry>
void UpdateDroppingDone(std::list<Entry>& entries, float dt) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->done != 0) {
            it = entries.erase(it);
        } else {
            it->Update(dt);
            ++it;
        }
    }
}
