#pragma once
// Locked audio tracks opened for the time of a change and locked again whatever happens:
// the destructor relocks, so an exception thrown halfway leaves the editor's locks as they were.

#include <vector>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::audio {

class PistesDeverrouillees {
public:
    // Unlocks every locked audio track of `timeline`, remembering which.
    explicit PistesDeverrouillees(resolve::Timeline timeline);
    ~PistesDeverrouillees();
    PistesDeverrouillees(const PistesDeverrouillees&) = delete;
    PistesDeverrouillees& operator=(const PistesDeverrouillees&) = delete;

    const std::vector<int>& pistes() const { return pistes_; }
    // Locks them again now (the destructor then has nothing left to do); false when Resolve
    // refused one of them.
    bool reverrouiller();

private:
    resolve::Timeline timeline_;
    std::vector<int> pistes_;
    bool fait_ = false;
};

}  // namespace vireline::ostravel::audio
