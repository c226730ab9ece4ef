/*
 * Stores a shot's measurement as a ZIP of three entries and reads it back, under a name derived
 * from the clip's file name, size and modification time. Lengths, faces, vision and sound go
 * through JSON, while embeddings and thumbnails travel as raw bytes with only their count in the
 * JSON. ecrire_cache checks the size of each block before it writes. lire_cache checks the count,
 * the byte lengths and the face indices before it returns, and leaves the clip's path for the
 * caller to fill in.
 */
#include "ostravel/conference/cache.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "ostravel/conference/constantes.h"
#include "ostravel/fondation/lecture_json.h"
#include "ostravel/fondation/paths.h"
#include "ostravel/resolve/archive_zip.h"

namespace vireline::ostravel::conference {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Writer and reader share these names and sizes. The cache key depends on the clip alone, so after
// a change here lire_cache refuses the files already written.
constexpr const char* ENTREE_MESURE = "mesure.json";
constexpr const char* ENTREE_EMPREINTES = "empreintes.f32";
constexpr const char* ENTREE_VIGNETTES = "vignettes.rgb";
constexpr std::size_t TAILLE_EMPREINTE = 128;
// 64 × 64 × 3 = 12288 bytes per thumbnail.
constexpr std::size_t OCTETS_VIGNETTE = static_cast<std::size_t>(COTE_VIGNETTE) * COTE_VIGNETTE * 3;

// Two lowercase hexadecimal digits per byte, high half first: 0xA7 gives "a7". The 20 bytes of a
// SHA-1 make a 40-character name.
std::string sha1_hex(const std::string& texte) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int taille = 0;
    if (EVP_Digest(texte.data(), texte.size(), digest.data(), &taille, EVP_sha1(), nullptr) != 1) {
        throw std::runtime_error("Empreinte SHA-1 impossible à calculer.");
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    // The buffer has room for the largest digest OpenSSL knows; only the first `taille` bytes are
    // filled.
    for (unsigned int i = 0; i < taille; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 0xF];
    }
    return out;
}

json optionnel(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

// A missing part is written as null, not 0, so that it is still missing when read back. An empty
// label map stays an object and remains distinct from null.
json vision_json(const LectureVision& v) {
    json j = json::object();
    j["humains"] = optionnel(v.silhouettes ? std::optional<double>(v.silhouettes->humains) : std::nullopt);
    j["visages"] = optionnel(v.silhouettes ? std::optional<double>(v.silhouettes->visages) : std::nullopt);
    j["haut"] = optionnel(v.silhouettes ? std::optional<double>(v.silhouettes->haut) : std::nullopt);
    j["debout"] = v.posture ? json(v.posture->debout) : json(nullptr);
    j["assis"] = v.posture ? json(v.posture->assis) : json(nullptr);
    j["etiquettes"] = v.etiquettes ? json(*v.etiquettes) : json(nullptr);
    return j;
}

LectureVision vision_de_json(const json& j) {
    LectureVision v;
    // The three silhouette values are written together or not at all, so testing the first is
    // enough; the same holds for "debout" and "assis" below.
    if (!j.at("humains").is_null()) {
        v.silhouettes =
            Silhouettes{j.at("humains").get<double>(), j.at("visages").get<double>(), j.at("haut").get<double>()};
    }
    if (!j.at("debout").is_null()) v.posture = Posture{j.at("debout").get<int>(), j.at("assis").get<int>()};
    if (!j.at("etiquettes").is_null()) v.etiquettes = j.at("etiquettes").get<std::map<std::string, double>>();
    return v;
}

}  // namespace

fs::path dossier_cache() { return fondation::paths::application_support_dir() / "conference"; }

// For example "a.mp4", 1000 bytes, time 1700000000 hashes "a.mp4|1000|1700000000". The folder is
// not part of the key, so a clip moved with its time kept finds its measurement again. The
// separators keep size 12, time 3 apart from size 1, time 23.
std::string cle_cache(const fs::path& chemin) {
    struct stat info {};
    if (::stat(chemin.c_str(), &info) != 0) throw std::runtime_error("Clip illisible : " + chemin.string());
    return sha1_hex(chemin.filename().string() + "|" + std::to_string(info.st_size) + "|" +
                    std::to_string(static_cast<long long>(info.st_mtime)));
}

json mesure_en_json(const MesurePlan& m) {
    json j;
    j["duree"] = m.duree_s;
    j["images"] = m.images;
    j["faces"] = json::array();
    // Each face is a bare triple such as [1.5, 82.0, 0], read back by position in mesure_de_json:
    // the order must stay the same in both.
    for (const auto& f : m.faces) j["faces"].push_back({f.instant_s, f.hauteur, f.empreinte});
    j["vision"] = vision_json(m.vision);
    j["son"] = m.son ? json(*m.son) : json(nullptr);
    j["nb_empreintes"] = m.empreintes.size();
    return j;
}

// Leaves `empreintes` and `vignettes` empty even when "nb_empreintes" is above zero; lire_cache
// fills them from the other two entries.
MesurePlan mesure_de_json(const json& j) {
    MesurePlan m;
    m.duree_s = j.at("duree").get<double>();
    m.images = j.at("images").get<int>();
    for (const auto& f : j.at("faces"))
        m.faces.push_back({f.at(0).get<double>(), f.at(1).get<double>(), f.at(2).get<int>()});
    m.vision = vision_de_json(j.at("vision"));
    if (!j.at("son").is_null()) m.son = j.at("son").get<MesureSon>();
    return m;
}

void ecrire_cache(const fs::path& fichier, const MesurePlan& m) {
    const json j = mesure_en_json(m);

    std::string empreintes;
    for (const auto& e : m.empreintes) {
        // The blocks are joined without separators, so one block of another length would shift all
        // those after it. Both checks come before the folder is created and the file written.
        if (e.size() != TAILLE_EMPREINTE) throw std::runtime_error("Empreinte de visage de taille inattendue.");
        empreintes.append(reinterpret_cast<const char*>(e.data()), e.size() * sizeof(float));
    }
    std::string vignettes;
    for (const auto& v : m.vignettes) {
        if (v.size() != OCTETS_VIGNETTE) throw std::runtime_error("Vignette de visage de taille inattendue.");
        vignettes.append(reinterpret_cast<const char*>(v.data()), v.size());
    }
    fs::create_directories(fichier.parent_path());
    resolve::ecrire_zip(fichier,
                        {{ENTREE_MESURE, j.dump()}, {ENTREE_EMPREINTES, empreintes}, {ENTREE_VIGNETTES, vignettes}});
}

MesurePlan lire_cache(const fs::path& fichier) {
    try {
        std::map<std::string, std::string> entrees;
        // Entries are found by name, so their order in the ZIP does not matter; a missing one
        // makes at() throw below.
        for (auto& e : resolve::lire_zip(fichier)) entrees[e.nom] = std::move(e.contenu);
        const json j = fondation::lire_json(entrees.at(ENTREE_MESURE), {"« " + std::string(ENTREE_MESURE) + " »"});
        MesurePlan m = mesure_de_json(j);
        const auto n = j.at("nb_empreintes").get<std::size_t>();
        const std::string& empreintes = entrees.at(ENTREE_EMPREINTES);
        const std::string& vignettes = entrees.at(ENTREE_VIGNETTES);
        // The count announced is checked against the bytes there by division: a product of a
        // count read from the file could wrap around.
        constexpr std::size_t OCTETS_EMPREINTE = TAILLE_EMPREINTE * sizeof(float);
        // Two faces with embeddings need exactly 2 × 512 = 1024 bytes of embeddings and 2 × 12288
        // = 24576 bytes of thumbnails.
        if (empreintes.size() % OCTETS_EMPREINTE != 0 || empreintes.size() / OCTETS_EMPREINTE != n ||
            vignettes.size() % OCTETS_VIGNETTE != 0 || vignettes.size() / OCTETS_VIGNETTE != n) {
            throw std::runtime_error("tailles incohérentes");
        }
        for (std::size_t i = 0; i < n; ++i) {
            visages::Empreinte e(TAILLE_EMPREINTE);
            // Copied rather than read through a float pointer, because the bytes of a string need
            // not be aligned for floats.
            std::memcpy(e.data(), empreintes.data() + i * TAILLE_EMPREINTE * sizeof(float),
                        TAILLE_EMPREINTE * sizeof(float));
            m.empreintes.push_back(std::move(e));
            const auto* debut = reinterpret_cast<const std::uint8_t*>(vignettes.data()) + i * OCTETS_VIGNETTE;
            m.vignettes.emplace_back(debut, debut + OCTETS_VIGNETTE);
        }
        for (const auto& f : m.faces) {
            // A face without an embedding carries −1 and passes; with n = 2, index 2 is refused.
            if (f.empreinte >= static_cast<int>(n)) throw std::runtime_error("visage sans empreinte");
        }
        return m;
    } catch (const std::exception& e) {
        // Every standard exception raised above, from the ZIP, the JSON or the checks, leaves as
        // this one message naming the file.
        throw std::runtime_error("Mesure en cache illisible (" + fichier.string() + ") : " + e.what());
    }
}

}  // namespace vireline::ostravel::conference
