/*
 * Keeps one lazily built engine and the constructor that makes it behind a single mutex.
 * Installing or removing a constructor drops the engine, so the next request builds one with the
 * constructor then in force.
 */
#include "ostravel/parole/moteur_du_processus.h"

#include <mutex>
#include <utility>

#include "ostravel/parole/moteur_par_defaut.h"

namespace vireline::ostravel::parole {

namespace {

struct MoteurPartage {
    std::mutex verrou;
    ConstructeurMoteur constructeur;
    std::unique_ptr<MoteurParole> moteur;

    static MoteurPartage& du_processus() {
        static MoteurPartage partage;
        return partage;
    }
};

}  // namespace

MoteurParole& moteur_du_processus() {
    MoteurPartage& partage = MoteurPartage::du_processus();
    // Held while the engine is built, so simultaneous first callers wait for one load. The
    // constructor must not call this function itself: the mutex is not recursive.
    std::lock_guard verrou(partage.verrou);
    if (!partage.moteur) {
        partage.moteur =
            partage.constructeur ? partage.constructeur() : creer_moteur_parole(fondation::Environnement::courant());
    }
    return *partage.moteur;
}

ConstructeurInstalle::ConstructeurInstalle(ConstructeurMoteur constructeur) {
    MoteurPartage& partage = MoteurPartage::du_processus();
    std::lock_guard verrou(partage.verrou);
    precedent_ = std::exchange(partage.constructeur, std::move(constructeur));
    // References handed out earlier end with the engine, so none may still be in use here.
    partage.moteur.reset();
}

// Puts back what it found at installation, so nested installations must end in reverse order.
ConstructeurInstalle::~ConstructeurInstalle() {
    MoteurPartage& partage = MoteurPartage::du_processus();
    std::lock_guard verrou(partage.verrou);
    partage.constructeur = std::move(precedent_);
    partage.moteur.reset();
}

}  // namespace vireline::ostravel::parole
