/*
 * Decides which image reader the process uses, through one mutex-guarded object behind the free
 * functions and both installer classes. lecteur_actif and lecteur_requis ask it for the reader;
 * only the second collects the reasons and throws. Each installer swaps its value in, keeps the
 * one it displaced and puts that back on destruction, so nested installers must end in the reverse
 * order of their creation.
 */
#include "ostravel/vision/moteur.h"

#include <mutex>
#include <optional>
#include <stdexcept>

namespace vireline::ostravel::vision {

namespace {

// The process's choice of reader. Real back-ends are tried once: loading one may be costly
// and the answer does not change while the process runs.
class Choix {
public:
    static Choix& du_processus() {
        static Choix choix;
        return choix;
    }

    std::shared_ptr<LecteurImages> installer(std::shared_ptr<LecteurImages> lecteur) {
        std::lock_guard lock(mutex_);
        std::swap(installe_, lecteur);
        return lecteur;
    }

    SourceLecteur installer_source(SourceLecteur source) {
        std::lock_guard lock(mutex_);
        std::swap(source_, source);
        return source;
    }

    // The reader, or nullptr with the reasons in `raisons`.
    std::shared_ptr<LecteurImages> actif(std::string* raisons) {
        // The lock stays held while a source or a back-end's ouvrir runs, so neither may call back
        // into this object: std::mutex is not recursive.
        std::lock_guard lock(mutex_);
        if (installe_) return installe_;
        if (source_) {
            std::string pourquoi;
            // An empty optional lets the search go on to the real back-ends; an optional holding
            // nullptr ends it there, with the source's reasons.
            if (auto lecteur = source_(pourquoi)) {
                if (!*lecteur && raisons) *raisons = pourquoi;
                return *lecteur;
            }
        }
        if (!reel_essaye_) {
            // Set before the attempts, so that a failed round is not repeated on the next call.
            reel_essaye_ = true;
            for (const MoteurVision& m : moteurs_reels()) {
                try {
                    reel_ = m.ouvrir();
                    if (reel_) break;
                } catch (const std::exception& e) {
                    raisons_reel_ += (raisons_reel_.empty() ? "" : " ; ") + m.nom + " : " + e.what();
                }
            }
            // Also reached when the list is empty or when ouvrir returned null without throwing.
            if (raisons_reel_.empty()) raisons_reel_ = "aucun moteur de lecture d'images n'est installé";
        }
        if (!reel_ && raisons) *raisons = raisons_reel_;
        return reel_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<LecteurImages> installe_;
    SourceLecteur source_;
    bool reel_essaye_ = false;
    std::shared_ptr<LecteurImages> reel_;
    std::string raisons_reel_;
};

}  // namespace

std::shared_ptr<LecteurImages> lecteur_actif() { return Choix::du_processus().actif(nullptr); }

bool disponible() { return lecteur_actif() != nullptr; }

std::shared_ptr<LecteurImages> lecteur_requis() {
    std::string raisons;
    auto lecteur = Choix::du_processus().actif(&raisons);
    if (!lecteur) throw std::runtime_error("Lecture du contenu des images impossible : " + raisons + ".");
    return lecteur;
}

SourceInstallee::SourceInstallee(SourceLecteur source)
    : precedente_(Choix::du_processus().installer_source(std::move(source))) {}

SourceInstallee::~SourceInstallee() { Choix::du_processus().installer_source(std::move(precedente_)); }

LecteurInstalle::LecteurInstalle(std::shared_ptr<LecteurImages> lecteur)
    : precedent_(Choix::du_processus().installer(std::move(lecteur))) {}

LecteurInstalle::~LecteurInstalle() { Choix::du_processus().installer(std::move(precedent_)); }

}  // namespace vireline::ostravel::vision
