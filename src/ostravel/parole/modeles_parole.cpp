/*
 * Describes the speech models, reads from the environment where they come from, and makes sure
 * their files are on disk. source_parole gathers the settings once; assurer_modele then returns
 * the file in place or downloads it. A download goes through a waiting folder and takes its final
 * name only after its checks. Failures to obtain a model become ModeleParoleAbsent, whose message
 * tells the user which file to copy and where.
 */
#include "ostravel/parole/modeles_parole.h"

#include <array>
#include <mutex>

#include <fmt/format.h>

#include "ostravel/fondation/paths.h"
#include "ostravel/modeles/modeles.h"
#include "ostravel/modeles/telechargement.h"
#include "ostravel/parole/empreinte_fichier.h"

namespace vireline::ostravel::parole {

namespace fs = std::filesystem;

namespace {

constexpr const char* DEPOT_WHISPER = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";
constexpr const char* DEPOT_VOIX = "https://huggingface.co/ggml-org/whisper-vad/resolve/main/";

struct LigneCatalogue {
    const char* nom;
    const char* sha1;
};

// SHA-1 of whisper.cpp's published conversions.
constexpr std::array<LigneCatalogue, 12> CATALOGUE = {{
    {"tiny", "bd577a113a864445d4c299885e0cb97d4ba92b5f"},
    {"base", "465707469ff3a37a2b9b8d8f89f2f99de7299dac"},
    {"small", "55356645c2b361a969dfd0ef2c5a50d530afd8d5"},
    {"medium", "fd9727b6e1217c2f614f9b698455c4ffd82463b4"},
    {"large-v1", "b1caaf735c4cc1429223d5a74f0f4d0b9b59a299"},
    {"large-v2", "0f4c8e34f21cf1a914c59d8b3ce882345ad349d6"},
    {"large-v2-q5_0", "00e39f2196344e901b3a2bd5814807a769bd1630"},
    {"large-v3", "ad82bf6a9043ceed055076d0fd39f5f186ff8062"},
    {"large-v3-q5_0", "e6e2ed78495d403bef4b7cff42ef4aaadcfea8de"},
    {"large-v3-turbo", "4af2b29d7ec73d781377bfd1758ca957a807e941"},
    {"large-v3-turbo-q5_0", "e050f7970618a659205450ad97eb95a18d69c9ee"},
    {"small.en", "db8a495a91d927739e50b3fc1cc4c6b8f6c2d022"},
}};

// Tells a path from a catalogue name: a slash anywhere or a ".bin" ending makes it a path. So
// "medium" is a name and "medium.bin" a file in the current folder.
bool est_un_chemin(const std::string& valeur) {
    return valeur.find('/') != std::string::npos || (valeur.size() > 4 && valeur.ends_with(".bin"));
}

// Checks the file fetched under `a_verifier`, then gives it its final name.
void verifier_puis_placer(const ModeleParole& modele, const fs::path& a_verifier, const fs::path& final) {
    std::error_code ec;
    // Deletes the rejected file and returns the exception for the caller to throw. The removal
    // overwrites `ec`, so a reason that quotes `ec` has to be built before the call, as both uses
    // below do in their argument.
    auto refuser = [&](const std::string& raison) {
        fs::remove(a_verifier, ec);
        return modeles::TelechargementImpossible(
            fmt::format("Téléchargement du modèle {} impossible : {}.", modele.fichier, raison));
    };
    // The size is compared first because it costs no reading of the file. A model without a known
    // size skips this step.
    if (modele.taille_octets) {
        const auto taille = fs::file_size(a_verifier, ec);
        if (ec || taille != *modele.taille_octets) {
            throw refuser(
                fmt::format("le fichier reçu fait {} octets au lieu de {}", ec ? 0 : taille, *modele.taille_octets));
        }
    }
    // The comparison is exact, so the expected digest must be in lower case like the computed one.
    if (!modele.algorithme.empty() && empreinte_fichier(a_verifier, modele.algorithme) != modele.empreinte) {
        throw refuser("le fichier reçu ne correspond pas à l'empreinte " + modele.algorithme + " attendue");
    }
    fs::rename(a_verifier, final, ec);
    if (ec) throw refuser("renommage de " + a_verifier.string() + " : " + ec.message());
}

}  // namespace

// Catalogue models carry no size, so only their SHA-1 is checked after a download. The error lists
// every known name.
ModeleParole modele_reconnaissance(const std::string& nom) {
    for (const LigneCatalogue& ligne : CATALOGUE) {
        if (nom == ligne.nom) {
            const std::string fichier = "ggml-" + nom + ".bin";
            return {nom, fichier, std::string(DEPOT_WHISPER) + fichier, "sha1", ligne.sha1, std::nullopt};
        }
    }
    std::string noms;
    for (const LigneCatalogue& ligne : CATALOGUE) noms += (noms.empty() ? "" : ", ") + std::string(ligne.nom);
    throw std::runtime_error("Modèle de reconnaissance de la parole inconnu : « " + nom + " » (connus : " + noms +
                             ").");
}

ModeleParole modele_voix() {
    const std::string fichier = "ggml-silero-v6.2.0.bin";
    return {"Silero VAD 6.2.0",
            fichier,
            std::string(DEPOT_VOIX) + fichier,
            "sha256",
            "2aa269b785eeb53a82983a20501ddf7c1d9c48e33ab63a41391ac6c9f7fb6987",
            885098};
}

SourceParole source_parole(const fondation::Environnement& env) {
    SourceParole source;
    source.dossier = fondation::paths::application_support_dir(env) / modeles::DOSSIER_MODELES;
    if (auto adresse = env.non_vide(VARIABLE_ADRESSE)) {
        // rfind with position 0 can only match at the start, so this is a prefix test. It also
        // ensures the text is not empty when back() is called below.
        if (adresse->rfind("https://", 0) != 0) {
            throw std::runtime_error("L'adresse des modèles de parole doit commencer par https:// : « " + *adresse +
                                     " ».");
        }
        // File names are appended as they are: without the slash, "models" and "ggml-tiny.bin"
        // would run together.
        if (adresse->back() != '/') *adresse += '/';
        source.adresse_base = *adresse;
    }
    if (auto ca = env.non_vide(modeles::VARIABLE_CERTIFICATS)) source.certificats = *ca;
    if (auto modele = env.non_vide(VARIABLE_MODELE)) {
        if (est_un_chemin(*modele)) {
            source.fichier_impose = *modele;
        } else {
            modele_reconnaissance(*modele);  // an unknown name is an error now, not at first use
            source.modele = *modele;
        }
    }
    return source;
}

// A base address from the settings replaces the repository of both the recognition and the voice
// model.
std::string adresse_de(const ModeleParole& modele, const SourceParole& source) {
    return source.adresse_base ? *source.adresse_base + modele.fichier : modele.adresse;
}

fs::path assurer_modele(const ModeleParole& modele, const SourceParole& source) {
    const fs::path final = source.dossier / modele.fichier;
    // One download at a time in this process; a second caller finds the file in place.
    static std::mutex un_seul_telechargement;
    // Taken before looking for the file: a caller that waited here during a download then finds
    // the result and does not fetch it again.
    std::lock_guard verrou(un_seul_telechargement);
    // A file already in place is returned without a checksum, so one copied there by hand is used
    // as it is.
    if (fs::is_regular_file(final)) return final;
    const std::string adresse = adresse_de(modele, source);
    // Fetched under its own name in a hidden folder beside the final one: checked there, then
    // moved in place by a rename on the same volume.
    const fs::path attente = source.dossier / ".verification";
    std::error_code ec;
    try {
        // Inside the try, so that a folder that cannot be created is also reported as a missing
        // model.
        fs::create_directories(attente);
        const fs::path a_verifier = attente / modele.fichier;
        modeles::telecharger(adresse, a_verifier, {source.certificats, source.delai});
        verifier_puis_placer(modele, a_verifier, final);
    } catch (const std::exception& e) {
        // Clears the waiting folder with whatever a failed download left. The `ec` form does not
        // throw, so a failed cleanup cannot hide the first error.
        fs::remove_all(attente, ec);
        // creer_moteur_parole catches this type to collect the messages of both models; another
        // type would stop it at the first.
        throw ModeleParoleAbsent(
            fmt::format("Le modèle « {} » est absent de {}. {}\n"
                        "Sans réseau, copiez {} dans ce dossier (il se trouve à l'adresse {}).",
                        modele.nom, source.dossier.string(), e.what(), modele.fichier, adresse));
    }
    // Removes the folder only if it is empty, as it is once the file has been moved out; a failure
    // here is ignored because the model is already in place.
    fs::remove(attente, ec);
    return final;
}

// An imposed file only has to exist: it is neither downloaded nor checked. Otherwise the name is
// looked up in the catalogue and its file ensured.
fs::path assurer_modele_reconnaissance(const SourceParole& source) {
    if (source.fichier_impose) {
        if (!fs::is_regular_file(*source.fichier_impose)) {
            throw ModeleParoleAbsent("Le modèle de reconnaissance de la parole " + source.fichier_impose->string() +
                                     " (" + VARIABLE_MODELE + ") n'existe pas.");
        }
        return *source.fichier_impose;
    }
    return assurer_modele(modele_reconnaissance(source.modele), source);
}

}  // namespace vireline::ostravel::parole
