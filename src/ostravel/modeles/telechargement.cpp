#include "ostravel/modeles/telechargement.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "ostravel/fondation/ecriture_atomique.h"

namespace vireline::ostravel::modeles {

namespace fs = std::filesystem;

namespace {

struct LibererCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// The body goes into the foundation's atomic write; its failure (a full disk) is kept here,
// since no exception may cross libcurl, and ends the transfer.
struct Reception {
    fondation::EcritureAtomique& fichier;
    std::string erreur;
};

size_t recevoir(char* donnees, size_t taille, size_t n, void* reception) {
    auto& r = *static_cast<Reception*>(reception);
    try {
        r.fichier.ecrire(std::string_view(donnees, taille * n));
        return taille * n;
    } catch (const std::exception& e) {
        r.erreur = e.what();
        return 0;  // libcurl stops with CURLE_WRITE_ERROR
    }
}

void initialiser_curl_une_fois() {
    static const bool fait = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!fait) throw TelechargementImpossible("Téléchargement impossible : libcurl ne s'initialise pas.");
}

}  // namespace

void telecharger(const std::string& adresse, const fs::path& destination, const OptionsTelechargement& options) {
    initialiser_curl_une_fois();
    auto echec = [&](const std::string& raison) {
        return TelechargementImpossible(
            fmt::format("Téléchargement du modèle {} impossible : {}", destination.filename().string(), raison));
    };

    std::unique_ptr<CURL, LibererCurl> curl(curl_easy_init());
    if (!curl) throw echec("libcurl ne s'initialise pas.");
    // A hidden file of this process beside the model, removed on any failure: two processes
    // fetching the same model never write into one file, and the model's name only ever
    // holds a whole body that reached the disk.
    std::optional<fondation::EcritureAtomique> fichier;
    try {
        fichier.emplace(destination);
    } catch (const std::exception& e) {
        throw echec(std::string(e.what()) + ".");
    }
    Reception reception{*fichier, {}};

    char erreur[CURL_ERROR_SIZE] = {0};
    const long delai = static_cast<long>(options.delai.count());
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, adresse.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.certificats) curl_easy_setopt(c, CURLOPT_CAINFO, options.certificats->c_str());
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // A stalled transfer, not a long one, is a failure: the models are tens of megabytes.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, delai);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, delai);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erreur);

    const CURLcode code = curl_easy_perform(c);
    long statut = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statut);
    if (code != CURLE_OK) {
        std::string raison;
        switch (code) {
            case CURLE_HTTP_RETURNED_ERROR: raison = fmt::format("le serveur répond HTTP {}", statut); break;
            case CURLE_OPERATION_TIMEDOUT: raison = fmt::format("aucune réponse pendant {} s", delai); break;
            case CURLE_PARTIAL_FILE: raison = "la réponse a été coupée avant la fin"; break;
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE: raison = "le certificat du serveur n'est pas reconnu"; break;
            case CURLE_WRITE_ERROR:
                raison = reception.erreur.empty() ? "écriture interrompue" : reception.erreur;
                break;
            default: raison = *erreur ? erreur : curl_easy_strerror(code); break;
        }
        throw echec(raison + " (" + adresse + ").");
    }
    try {
        fichier->remplacer();
    } catch (const std::exception& e) {
        throw echec(std::string(e.what()) + ".");
    }
}

}  // namespace vireline::ostravel::modeles
