/*
 * Hands out shared inference sessions, loading each model file on demand. A request goes through
 * the process-wide Sessions table, which either joins a load already under way or finished, or
 * gets the file through assurer_fichier and builds a SessionOnnx from it. Two kinds of lock are
 * involved: one guards the table and the counter, and one inside each session guards its network.
 */
#include "ostravel/modeles/session.h"

#include <future>
#include <map>
#include <stdexcept>

#include "ostravel/modeles/telechargement.h"

namespace vireline::ostravel::modeles {

namespace fs = std::filesystem;

namespace {

// Table of loads keyed by cache path. It stores futures rather than sessions, so a load still
// running can be found and waited for.
class Sessions {
public:
    static Sessions& du_processus() {
        // A function-local static is initialised once even when several threads arrive together.
        static Sessions sessions;
        return sessions;
    }

    // The first caller for a path registers a future and becomes the loader; later callers find
    // that future and wait on it. Two models with the same cache path would share one session.
    std::shared_ptr<SessionOnnx> obtenir(const ModeleOnnx& modele, const SourceModeles& source) {
        const std::string cle = fichier_local(modele, source).string();
        std::promise<std::shared_ptr<SessionOnnx>> promesse;
        std::shared_future<std::shared_ptr<SessionOnnx>> attente;
        bool a_charger = false;
        {
            std::lock_guard lock(mutex_);
            auto it = en_cours_.find(cle);
            if (it == en_cours_.end()) {
                attente = promesse.get_future().share();
                en_cours_.emplace(cle, attente);
                a_charger = true;
            } else {
                attente = it->second;
            }
        }
        // Runs without mutex_ held, so a slow download or parse does not block requests for other
        // models.
        if (a_charger) {
            try {
                const fs::path fichier = assurer_fichier(modele, source);
                auto s = std::make_shared<SessionOnnx>(modele.nom, fichier);
                {
                    std::lock_guard lock(mutex_);
                    ++chargements_;
                }
                promesse.set_value(std::move(s));
            } catch (...) {
                {
                    std::lock_guard lock(mutex_);
                    // The entry goes before the exception is published: a waiter that retries as
                    // soon as it wakes then starts a new load instead of meeting the failed future
                    // again.
                    en_cours_.erase(cle);
                }
                promesse.set_exception(std::current_exception());
            }
        }
        // The loader reads its own future too, so it gets the session or the exception just as the
        // waiters do.
        return attente.get();
    }

    int chargements() {
        std::lock_guard lock(mutex_);
        return chargements_;
    }

private:
    std::mutex mutex_;
    // Successful entries are not removed, so each loaded session stays alive as long as the table.
    std::map<std::string, std::shared_future<std::shared_ptr<SessionOnnx>>> en_cours_;
    int chargements_ = 0;
};

}  // namespace

SessionOnnx::SessionOnnx(std::string nom, const fs::path& fichier) : nom_(std::move(nom)) {
    try {
        reseau_ = cv::dnn::readNetFromONNX(fichier.string());
    } catch (const cv::Exception& e) {
        throw std::runtime_error("Le modèle " + nom_ + " (" + fichier.string() + ") est inutilisable : " + e.msg);
    }
    if (reseau_.empty()) throw std::runtime_error("Le modèle " + nom_ + " (" + fichier.string() + ") est vide.");
    reseau_.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    reseau_.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
}

std::vector<cv::Mat> SessionOnnx::executer(const cv::Mat& entree, const std::vector<std::string>& sorties) {
    // Held until the outputs are cloned; otherwise another call could overwrite the buffers they
    // still share with the network.
    std::lock_guard lock(mutex_);
    std::vector<cv::Mat> resultats;
    try {
        reseau_.setInput(entree);
        const std::vector<std::string> noms = sorties.empty() ? reseau_.getUnconnectedOutLayersNames() : sorties;
        reseau_.forward(resultats, noms);
    } catch (const cv::Exception& e) {
        throw std::runtime_error("Le modèle " + nom_ + " ne s'exécute pas : " + e.msg);
    }
    // The network reuses its buffers on the next call.
    for (cv::Mat& m : resultats) m = m.clone();
    return resultats;
}

fs::path assurer_fichier(const ModeleOnnx& modele, const SourceModeles& source) {
    const fs::path fichier = fichier_local(modele, source);
    std::error_code ec;
    if (fs::is_regular_file(fichier, ec)) return fichier;
    // ec may still hold "not found" from the test above; this call clears it on success, and a
    // folder that already exists is no error.
    fs::create_directories(source.dossier, ec);
    if (ec) {
        throw TelechargementImpossible("Le dossier des modèles " + source.dossier.string() +
                                       " ne peut pas être créé : " + ec.message() + ".");
    }
    telecharger(adresse_distante(modele, source), fichier, {source.certificats, source.delai});
    return fichier;
}

std::shared_ptr<SessionOnnx> session(const ModeleOnnx& modele, const SourceModeles& source) {
    return Sessions::du_processus().obtenir(modele, source);
}

std::shared_ptr<SessionOnnx> session(const ModeleOnnx& modele) {
    return session(modele, source_modeles(fondation::Environnement::courant()));
}

int chargements_effectues() { return Sessions::du_processus().chargements(); }

}  // namespace vireline::ostravel::modeles
