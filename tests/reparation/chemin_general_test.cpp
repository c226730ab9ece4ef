// The general repair on recordings generated here: sound frame lengths (however they are
// found), edit lists carried, HEVC, and a track whose samples cannot be delimited. Each damaged
// recording is a prefix of a generated one, so that one is the exact oracle (read by ffprobe).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/fichier_brut.h"
#include "ostravel/fondation/octets_be.h"
#include "ostravel/reparation/atomes.h"
#include "ostravel/reparation/echantillons_meta.h"
#include "ostravel/reparation/liste_montage.h"
#include "ostravel/reparation/pistes.h"
#include "ostravel/reparation/reparer_mov.h"
#include "ostravel/reparation/trames_aac.h"
#include "reparation/flux_ffprobe.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::reparation {
namespace {

namespace fs = std::filesystem;
using essai::Flux;
using essai::flux_de;
using essai::octets;

const std::vector<std::string> SON = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
const std::vector<std::string> H264 = {"-c:v", "libx264", "-bf", "0", "-g", "25", "-pix_fmt", "yuv420p"};

// A recording of `secondes` (picture `motif`, a tone, then `suite`: extra inputs and encoding).
fs::path enregistrement(const std::string& nom, const std::string& motif, const std::string& secondes,
                        const std::vector<std::string>& entrees, const std::vector<std::string>& codage) {
    std::vector<std::string> a = {"-f", "lavfi", "-i", motif + "=size=160x120:rate=25"};
    a.insert(a.end(), SON.begin(), SON.end());
    a.insert(a.end(), entrees.begin(), entrees.end());
    a.insert(a.end(), {"-t", secondes});
    a.insert(a.end(), codage.begin(), codage.end());
    a.insert(a.end(), {"-c:a", "aac", "-b:a", "96k"});
    return test::generated_media(nom, a);
}

// The first `fraction` of `source`'s bytes: a recording stopped before its index was written.
fs::path couper(const fs::path& source, const fs::path& dest, double fraction) {
    std::string donnees = test::read_file(source);
    donnees.resize(static_cast<std::size_t>(static_cast<double>(donnees.size()) * fraction));
    test::write_file(dest, donnees);
    return dest;
}

const Flux* flux_nomme(const std::vector<Flux>& f, const std::string& etiquette) {
    const auto it = std::find_if(f.begin(), f.end(), [&](const Flux& x) { return x.etiquette == etiquette; });
    return it == f.end() ? nullptr : &*it;
}

// Every sample of `etiquettes` lying whole in the first `taille_coupee` bytes of `original` is in
// `repare`, bit for bit, and nothing more; decoding the repaired picture and sound raises no error.
void verifier_reparation(const fs::path& original, const fs::path& repare, std::uint64_t taille_coupee,
                         const std::vector<std::string>& etiquettes) {
    const auto o = flux_de(original);
    const auto n = flux_de(repare);
    const fondation::FichierBrut f_o = fondation::FichierBrut::lire(original);
    const fondation::FichierBrut f_n = fondation::FichierBrut::lire(repare);
    for (const std::string& e : etiquettes) {
        const Flux* fo = flux_nomme(o, e);
        const Flux* fn = flux_nomme(n, e);
        ASSERT_TRUE(fo && fn) << e;
        std::size_t entiers = 0;
        for (const auto& p : fo->paquets)
            if (p.position + p.taille <= taille_coupee) ++entiers;
        EXPECT_GT(entiers, 10u) << e;
        ASSERT_EQ(fn->paquets.size(), entiers) << e << ": every whole sample, nothing more";
        for (std::size_t k = 0; k < entiers; ++k)
            ASSERT_EQ(octets(f_n, fn->paquets[k]), octets(f_o, fo->paquets[k])) << e << " sample " << k;
    }
    const auto decodage = fondation::run({fondation::find_tool("ffmpeg"), "-v", "error", "-i", repare.string(), "-map",
                                          "0:v", "-map", "0:a", "-f", "null", "-"});
    EXPECT_EQ(decodage.returncode, 0);
    EXPECT_EQ(decodage.stderr_text, "");
}

// --- Sound frame lengths --------------------------------------------------------------------

struct TramesDuFichier {
    std::string config;
    std::uint32_t duree = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> trames;  // position, size
    std::set<std::uint64_t> debuts_autres;                        // where other tracks' samples start
};

TramesDuFichier trames_de(const fs::path& f) {
    TramesDuFichier r;
    const auto tables = tables_pistes(index_reference(f));
    for (const TablesPiste& t : tables) {
        auto tout = premiers_echantillons(t, t.tailles.size());
        if (t.piste.codec == "mp4a") {
            r.config = config_aac(t.description).value_or("");
            r.duree = t.durees.empty() ? 0 : t.durees.front();
            r.trames = std::move(tout);
        } else {
            for (auto [p, n] : tout) r.debuts_autres.insert(p);
        }
    }
    return r;
}

// However a frame's length is found — from a continuous decode, from where the next track
// starts, or by halving — it is the frame's size in the file's own index; a hint that points at
// wrong places never gives a wrong length, and the fast ways cost a few decodes per frame where
// halving costs a dozen.
TEST(TramesAac, EveryWayOfMeasuringGivesTheIndexSizes) {
    const fs::path f = enregistrement("aac_longueurs.mov", "testsrc2", "4", {}, H264);
    const TramesDuFichier t = trames_de(f);
    ASSERT_FALSE(t.config.empty());
    ASSERT_GT(t.trames.size(), 150u);
    const fondation::FichierBrut fichier = fondation::FichierBrut::lire(f);
    const std::uint64_t fin = t.trames.back().first + t.trames.back().second;

    const DebutSuivant juste = [&](std::uint64_t p) { return p >= fin || t.debuts_autres.count(p) > 0; };
    const DebutSuivant partout = [](std::uint64_t) { return true; };
    struct Cas {
        const char* nom;
        bool continue_;
        const DebutSuivant* suivant;
        double decodages_par_trame_max;
    };
    // The next track alone helps only the last frame of each chunk; with the continuous
    // reading every frame is cheap.
    const Cas cas[] = {{"halving", false, nullptr, 1e9},
                       {"next track", false, &juste, 1e9},
                       {"continuous + next track", true, &juste, 4.0},
                       {"continuous + misleading hint", true, &partout, 1e9}};
    double halving = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        DecodeurAac aac(t.config, t.duree);
        LecteurFenetre lecteur(fichier, fichier.taille());
        if (c.continue_) ASSERT_TRUE(aac.etalonner(lecteur, t.trames));
        LecteurFenetre parcours(fichier, fichier.taille());
        for (auto [position, taille] : t.trames) {
            const Echantillon e = aac.trame(parcours, position, c.suivant);
            ASSERT_EQ(e.verdict, Verdict::oui) << position;
            ASSERT_EQ(e.taille, taille) << position;
        }
        const double par_trame = static_cast<double>(aac.decodages()) / static_cast<double>(t.trames.size());
        std::printf("  %-30s %5.1f décodages par trame\n", c.nom, par_trame);
        EXPECT_LE(par_trame, c.decodages_par_trame_max);
        if (!c.continue_ && !c.suivant) halving = par_trame;
        if (c.suivant == &juste) EXPECT_LT(par_trame, halving);
    }
}

// --- Edit lists -----------------------------------------------------------------------------

std::string elst(bool v1, const std::vector<Montage>& m) {
    std::string s(1, v1 ? '\1' : '\0');
    s.append(3, '\0');
    fondation::ajouter_be32(s, static_cast<std::uint32_t>(m.size()));
    for (const Montage& e : m) {
        if (v1) {
            fondation::ajouter_be64(s, e.duree);
            fondation::ajouter_be64(s, static_cast<std::uint64_t>(e.debut));
        } else {
            fondation::ajouter_be32(s, static_cast<std::uint32_t>(e.duree));
            fondation::ajouter_be32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(e.debut)));
        }
        fondation::ajouter_be32(s, static_cast<std::uint32_t>(e.vitesse));
    }
    return s;
}

TEST(ListeMontage, FormsThatStillApplyAreCarriedToTheSamplesFound) {
    constexpr std::int32_t N = 0x10000;
    struct Cas {
        const char* nom;
        bool v1;
        std::vector<Montage> sain;
        std::uint64_t duree_media;  // of the samples found, 48 kHz; movie at 1000
        std::optional<std::vector<Montage>> attendu;
    };
    const Cas cas[] = {
        {"sound priming", false, {{2000, 1024, N}}, 48'000 + 1024, std::vector<Montage>{{1000, 1024, N}}},
        {"priming, 64-bit", true, {{2000, 2112, N}}, 96'000 + 2112, std::vector<Montage>{{2000, 2112, N}}},
        {"late start", false, {{40, -1, N}, {2000, 0, N}}, 24'000, std::vector<Montage>{{40, -1, N}, {500, 0, N}}},
        {"rounded down", false, {{2000, 0, N}}, 47, std::nullopt},  // less than a millisecond: nothing shown
        {"two media edits", false, {{500, 0, N}, {500, 9600, N}}, 48'000, std::nullopt},
        {"double speed", false, {{1000, 0, 2 * N}}, 48'000, std::nullopt},
        {"starts past the samples", false, {{1000, 96'000, N}}, 48'000, std::nullopt},
        {"empty edits only", false, {{1000, -1, N}}, 48'000, std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto r = elst_adaptee(elst(c.v1, c.sain), c.duree_media, 48'000, 1000);
        ASSERT_EQ(r.has_value(), c.attendu.has_value());
        if (!r) continue;
        const auto lu = lire_elst(r->elst);
        ASSERT_TRUE(lu);
        ASSERT_EQ(lu->size(), c.attendu->size());
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < lu->size(); ++i) {
            EXPECT_EQ((*lu)[i].duree, (*c.attendu)[i].duree) << i;
            EXPECT_EQ((*lu)[i].debut, (*c.attendu)[i].debut) << i;
            EXPECT_EQ((*lu)[i].vitesse, (*c.attendu)[i].vitesse) << i;
            total += (*lu)[i].duree;
        }
        EXPECT_EQ(r->duree_film, total);
        EXPECT_EQ(r->elst.size(), c.sain.size() * (c.v1 ? 20u : 12u) + 8) << "same version";
    }
    EXPECT_FALSE(lire_elst(std::string("\0\0\0\0\0\0\0\x05", 8))) << "entries past the payload";
}

// The sound encoder's priming (1,024 samples the edit list hides) stays hidden in the repaired
// recording: every packet is shown at the original's time.
TEST(CheminGeneral, PrimedSoundKeepsItsEditList) {
    const fs::path original = enregistrement("montage_original.mov", "testsrc2", "4", {}, H264);
    const fs::path reference = enregistrement("montage_reference.mov", "testsrc", "2", {}, H264);
    test::TempDir d;
    const fs::path abime = couper(original, d / "CLIP_0002.MOV", 0.6);
    const Resultat r = reparer(abime, reference);
    verifier_reparation(original, r.sortie, fs::file_size(abime), {"avc1", "mp4a"});

    const auto o = flux_de(original, true);
    const auto n = flux_de(r.sortie, true);
    for (const char* e : {"avc1", "mp4a"}) {
        const Flux* fo = flux_nomme(o, e);
        const Flux* fn = flux_nomme(n, e);
        ASSERT_TRUE(fo && fn && !fn->paquets.empty()) << e;
        for (std::size_t k = 0; k < fn->paquets.size(); ++k)
            ASSERT_EQ(fn->paquets[k].pts, fo->paquets[k].pts) << e << k;
    }
    EXPECT_EQ(flux_nomme(n, "mp4a")->paquets.front().pts, -1024) << "the priming stays before the start";
}

// --- HEVC -----------------------------------------------------------------------------------

TEST(CheminGeneral, HevcRecordingComesBackSampleExact) {
    const std::vector<std::string> hevc = {"-c:v",   "libx265", "-x265-params", "log-level=error:bframes=0:keyint=25",
                                           "-tag:v", "hvc1",    "-pix_fmt",     "yuv420p"};
    const fs::path original = enregistrement("hevc_original.mov", "testsrc2", "4", {}, hevc);
    const fs::path reference = enregistrement("hevc_reference.mov", "testsrc", "2", {}, hevc);
    test::TempDir d;
    const fs::path abime = couper(original, d / "CLIP_0003.MOV", 0.55);
    const Resultat r = reparer(abime, reference);
    verifier_reparation(original, r.sortie, fs::file_size(abime), {"hvc1", "mp4a"});
    EXPECT_EQ(r.images, static_cast<std::int64_t>(flux_nomme(flux_de(r.sortie), "hvc1")->paquets.size()));
}

// --- A track that cannot be delimited -------------------------------------------------------

// Subtitles (text samples of any length, no structure to find them by) interleaved with picture
// and sound: their chunks are passed over, the track is dropped with a note, and the walk goes
// on — every picture and sound sample before the cut comes back.
TEST(CheminGeneral, TrackThatCannotBeDelimitedIsDroppedAndTheOthersRepaired) {
    test::TempDir d;
    test::write_file(d / "s.srt",
                     "1\n00:00:00,000 --> 00:00:00,400\nBonjour\n\n"
                     "2\n00:00:00,500 --> 00:00:01,300\nUne phrase nettement plus longue que la première\n\n"
                     "3\n00:00:01,400 --> 00:00:02,000\nCourt\n\n"
                     "4\n00:00:02,100 --> 00:00:02,900\nEncore un sous-titre de longueur moyenne\n\n"
                     "5\n00:00:03,000 --> 00:00:03,800\nFin\n");
    const std::vector<std::string> sous_titres = {"-i", (d / "s.srt").string()};
    std::vector<std::string> codage = {"-map", "0", "-map", "1", "-map", "2", "-c:s", "mov_text"};
    codage.insert(codage.end(), H264.begin(), H264.end());
    const fs::path original = enregistrement("texte_original.mov", "testsrc2", "4", sous_titres, codage);
    const fs::path reference = enregistrement("texte_reference.mov", "testsrc", "3", sous_titres, codage);
    ASSERT_TRUE(flux_nomme(flux_de(original), "text"));
    const fs::path abime = couper(original, d / "CLIP_0004.MOV", 0.8);
    const Resultat r = reparer(abime, reference);
    verifier_reparation(original, r.sortie, fs::file_size(abime), {"avc1", "mp4a"});
    EXPECT_FALSE(flux_nomme(flux_de(r.sortie), "text")) << "the track is left out, not guessed";
    const auto note = [&](const std::string& texte) {
        return std::any_of(r.notes.begin(), r.notes.end(),
                           [&](const std::string& n) { return n.find(texte) != std::string::npos; });
    };
    EXPECT_TRUE(note("laissée de côté")) << ::testing::PrintToString(r.notes);
    EXPECT_TRUE(note("sautés sans être repris")) << ::testing::PrintToString(r.notes);
    EXPECT_FALSE(note("ne suivent plus la disposition")) << ::testing::PrintToString(r.notes);
}

}  // namespace
}  // namespace vireline::ostravel::reparation
