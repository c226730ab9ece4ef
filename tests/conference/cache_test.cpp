/*
 * Checks that a cached measure reads back as written and that archives whose JSON disagrees with
 * their raw bytes are refused. A valid one-face measure goes through ecrire_cache and lire_cache,
 * then altered copies of its JSON are zipped by hand beside zero-filled data. Matching the error
 * text shows which check refused each archive.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "ostravel/conference/cache.h"
#include "ostravel/conference/constantes.h"
#include "ostravel/resolve/archive_zip.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::conference {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One measured face: its embedding and thumbnail, in the cache's own layout.
MesurePlan un_visage() {
    MesurePlan m;
    m.duree_s = 4.0;
    m.images = 3;
    // The last value is an index into empreintes, so 0 is valid only because one embedding is
    // pushed just below.
    m.faces.push_back({1.0, 0.3, 0});
    m.empreintes.push_back(visages::Empreinte(128, 0.5f));
    m.vignettes.push_back(Vignette(static_cast<std::size_t>(COTE_VIGNETTE) * COTE_VIGNETTE * 3, 7));
    return m;
}

TEST(ConferenceCache, CountsAndIndicesReadFromTheFileAreCheckedAgainstTheBytesThere) {
    test::TempDir dir;
    const fs::path bon = dir / "bon.zip";
    ecrire_cache(bon, un_visage());
    const MesurePlan relu = lire_cache(bon);
    ASSERT_EQ(relu.empreintes.size(), 1u);
    EXPECT_EQ(relu.vignettes.at(0).at(5), 7);

    struct Cas {
        const char* nom;
        json mesure;
        std::size_t empreintes_octets, vignettes_octets;
        const char* attendu;
    };
    // Each bad case starts from this valid JSON, so a single mismatch explains its refusal.
    const json mesure = mesure_en_json(un_visage());
    const std::size_t empreinte = 128 * sizeof(float);
    const std::size_t vignette = static_cast<std::size_t>(COTE_VIGNETTE) * COTE_VIGNETTE * 3;
    json enorme = mesure;
    // An embedding takes 128 * 4 = 2^9 bytes and 2^55 * 2^9 = 2^64, which is 0 in 64 bits: a plain
    // product would agree with the empty data.
    enorme["nb_empreintes"] = std::uint64_t{1} << 55;  // times either size wraps around to 0
    json visage_de_trop = mesure;
    // With one embedding only index 0 exists; the byte sizes stay right, so the index itself must
    // be checked.
    visage_de_trop["faces"][0][2] = 1;
    // clang-format off
    const std::vector<Cas> cas = {
        {"2^55 fingerprints over empty data", enorme, 0, 0, "tailles incohérentes"},
        {"one fingerprint short", mesure, 0, vignette, "tailles incohérentes"},
        {"a face naming a fingerprint not there", visage_de_trop, empreinte, vignette, "visage sans empreinte"},
    };
    // clang-format on
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const fs::path f = dir / "cas.zip";
        resolve::ecrire_zip(f, {{"mesure.json", c.mesure.dump()},
                                {"empreintes.f32", std::string(c.empreintes_octets, '\0')},
                                {"vignettes.rgb", std::string(c.vignettes_octets, '\0')}});
        try {
            lire_cache(f);
            // ADD_FAILURE records the failure without throwing, so the handler below is not
            // entered.
            ADD_FAILURE() << "accepté";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("Mesure en cache illisible (") + f.string() +
                                                 ") : " + c.attendu),
                      std::string::npos)
                << e.what();
        }
    }
    const fs::path f = dir / "profond.zip";
    // The brackets balance, so the text is well-formed JSON and its depth is what gets refused.
    resolve::ecrire_zip(f, {{"mesure.json", std::string(100000, '[') + std::string(100000, ']')},
                            {"empreintes.f32", ""},
                            {"vignettes.rgb", ""}});
    try {
        lire_cache(f);
        ADD_FAILURE() << "accepté";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("plus de 256 niveaux d'imbrication"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vireline::ostravel::conference
