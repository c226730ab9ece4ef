#include "ostravel/modeles/telechargement.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

#include <fmt/format.h>

namespace vireline::ostravel::modeles {

namespace fs = std::filesystem;

namespace {

struct FermerFichier {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct LibererCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

size_t ecrire(char* donnees, size_t taille, size_t n, void* fichier) {
    return std::fwrite(donnees, taille, n, static_cast<std::FILE*>(fichier));
}

void initialiser_curl_une_fois() {
    static const bool fait = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!fait) throw TelechargementImpossible("Téléchargement impossible : libcurl ne s'initialise pas.");
}

}  // namespace

fs::path chemin_partiel(const fs::path& destination) {
    fs::path partiel = destination;
    partiel.replace_extension(".part");
    return partiel;
}

void telecharger(const std::string& adresse, const fs::path& destination, const OptionsTelechargement& options) {
    initialiser_curl_une_fois();
    const fs::path partiel = chemin_partiel(destination);
    auto echec = [&](const std::string& raison) {
        std::error_code ec;
        fs::remove(partiel, ec);
        return TelechargementImpossible(
            fmt::format("Téléchargement du modèle {} impossible : {}", destination.filename().string(), raison));
    };

    std::unique_ptr<CURL, LibererCurl> curl(curl_easy_init());
    if (!curl) throw echec("libcurl ne s'initialise pas.");
    std::unique_ptr<std::FILE, FermerFichier> sortie(std::fopen(partiel.c_str(), "wb"));
    if (!sortie) throw echec("le fichier " + partiel.string() + " ne peut pas être écrit.");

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
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ecrire);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, sortie.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erreur);

    const CURLcode code = curl_easy_perform(c);
    long statut = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statut);
    const bool ferme = std::fclose(sortie.release()) == 0;
    if (code != CURLE_OK) {
        std::string raison;
        switch (code) {
            case CURLE_HTTP_RETURNED_ERROR: raison = fmt::format("le serveur répond HTTP {}", statut); break;
            case CURLE_OPERATION_TIMEDOUT: raison = fmt::format("aucune réponse pendant {} s", delai); break;
            case CURLE_PARTIAL_FILE: raison = "la réponse a été coupée avant la fin"; break;
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE: raison = "le certificat du serveur n'est pas reconnu"; break;
            default: raison = *erreur ? erreur : curl_easy_strerror(code); break;
        }
        throw echec(raison + " (" + adresse + ").");
    }
    if (!ferme) throw echec("écriture de " + partiel.string() + " incomplète.");
    std::error_code ec;
    fs::rename(partiel, destination, ec);
    if (ec) throw echec("renommage de " + partiel.string() + " : " + ec.message() + ".");
}

}  // namespace vireline::ostravel::modeles
