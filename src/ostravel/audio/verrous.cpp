#include "ostravel/audio/verrous.h"

namespace vireline::ostravel::audio {

PistesDeverrouillees::PistesDeverrouillees(resolve::Timeline timeline) : timeline_(std::move(timeline)) {
    try {
        for (int a = 1; a <= timeline_.GetTrackCount("audio"); ++a) {
            if (!timeline_.GetIsTrackLocked("audio", a)) continue;
            // Remembered before the call: a track Resolve unlocked and then failed on is relocked.
            pistes_.push_back(a);
            timeline_.SetTrackLock("audio", a, false);
        }
    } catch (...) {
        reverrouiller();
        throw;
    }
}

PistesDeverrouillees::~PistesDeverrouillees() {
    try {
        reverrouiller();
    } catch (...) {
        // A destructor must not throw; the tracks Resolve refused stay as they are.
    }
}

bool PistesDeverrouillees::reverrouiller() {
    if (fait_) return true;
    fait_ = true;
    bool tout = true;
    for (int a : pistes_) {
        try {
            tout = timeline_.SetTrackLock("audio", a, true) && tout;
        } catch (...) {
            tout = false;  // try the others all the same
        }
    }
    return tout;
}

}  // namespace vireline::ostravel::audio
