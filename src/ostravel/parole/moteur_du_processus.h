#pragma once
// The one speech engine of the process: built when a transcription is first asked for (its
// model takes seconds to load and may have to be downloaded), then kept for the process's life.

#include <functional>
#include <memory>

#include "ostravel/parole/moteur.h"

namespace vireline::ostravel::parole {

using ConstructeurMoteur = std::function<std::unique_ptr<MoteurParole>()>;

// Built with creer_moteur_parole and the process's environment unless another constructor is
// installed. Raises (French message) when it cannot be built; the next call tries again.
MoteurParole& moteur_du_processus();

// While alive, the process's engine is built by `constructeur` (the test builds install a
// replaying engine); an engine already built is dropped on both ends.
class ConstructeurInstalle {
public:
    explicit ConstructeurInstalle(ConstructeurMoteur constructeur);
    ~ConstructeurInstalle();
    ConstructeurInstalle(const ConstructeurInstalle&) = delete;
    ConstructeurInstalle& operator=(const ConstructeurInstalle&) = delete;

private:
    ConstructeurMoteur precedent_;
};

}  // namespace vireline::ostravel::parole
