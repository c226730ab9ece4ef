// From the shell, as an editor's script would run it: `vireline --outil balance_audio` on a
// simulated Resolve kept in a state file, with real speech and music and a generated ambience;
// what it did is read back from the file and measured by us.

#include <gtest/gtest.h>

#include <map>

#include "banc.h"
#include "ostravel/audio/roles.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/sonie.h"
#include "signaux.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::audio {
namespace {

namespace fs = std::filesystem;
using namespace resolve;
using nlohmann::json;

struct Sortie {
    int status;
    json resultat;
    std::string erreurs;
};

Sortie vireline(const std::vector<std::string>& args, const fs::path& home, const fs::path& etat,
                const std::string& version, bool gain) {
    std::vector<std::string> commande = {test::vireline_exe().string(), "--outil", "balance_audio"};
    commande.insert(commande.end(), args.begin(), args.end());
    fondation::RunOptions o;
    o.extra_env = {{"HOME", home.string()},
                   {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                   {"VIRELINE_RESOLVE", "simulateur:" + etat.string()},
                   {"VIRELINE_RESOLVE_VERSION", version},
                   {"VIRELINE_RESOLVE_GAIN_AUDIO", gain ? "1" : "0"}};
    o.timeout = std::chrono::seconds(120);
    auto r = fondation::run(commande, o);
    return {r.returncode, json::parse(r.stdout_text, nullptr, false), r.stderr_text};
}

struct Clip {
    TimelineItem item;
    fs::path fichier;
    double ss, duree;
    std::string role;
    double avant;
};

// The timeline of a small wedding film: two speeches (one mono), two pieces of one music,
// a camera's ambience.
std::vector<Clip> monter(test::Banc& banc) {
    const fs::path parole = test::shared_dir() / "realdata" / "speech";
    const fs::path jfk = parole / "whisper_jfk.flac";
    const fs::path lecture = parole / "librivox" / "sense_and_sensibility_01_austen_64kb-0870.wav";
    const fs::path boucle = test::shared_dir() / "realdata" / "audio" / "essentia_hiphop_TBPM92.mp3";
    const fs::path musique = test::generated_media(
        "musique_hiphop_66s.wav", {"-stream_loop", "13", "-i", boucle.string(), "-t", "66", "-c:a", "pcm_s16le"});
    const fs::path ambiance = test::clip_camera("ambiance_cocktail", 0.08, 8.0);
    std::vector<Clip> clips;
    banc.nommer_piste(2, "Voix");
    clips.push_back({banc.son(jfk, 2, 0), jfk, 0, 11.0 - 0.04, VOIX, -3.0});
    clips.push_back({banc.son(lecture, 2, 12), lecture, 0, 7.08 - 0.04, VOIX, 0.0});
    banc.nommer_piste(3, "Musique");
    clips.push_back({banc.son(musique, 3, 0, 0, 500), musique, 0, 20, MUSIQUE, 0.0});
    clips.push_back({banc.son(musique, 3, 25, 750, 1250), musique, 30, 20, MUSIQUE, 2.0});
    clips.push_back({banc.camera(ambiance, 1, 0).second, ambiance, 0, 8.0 - 0.04, AMBIANCE, 0.0});
    return clips;
}

TEST(BalanceShell, RolesReachTheirTargetsAndTheUndoRestoresEveryGain) {
    if (!fs::exists(test::shared_dir() / "realdata" / "speech" / "whisper_jfk.flac"))
        GTEST_SKIP() << "enregistrements réels absents";
    test::TempDir home;
    test::Banc banc("21.1", true);
    std::vector<Clip> clips = monter(banc);
    for (auto& c : clips) {
        c.duree = static_cast<double>(c.item.GetDuration()) / 25.0;
        if (c.avant != 0.0) ASSERT_TRUE(c.item.SetProperty(CLE_GAIN, Valeur(c.avant)));
    }
    const fs::path etat = banc.dossier() / "etat.json";
    banc.rendre_etat();

    const Sortie balance = vireline({}, home.path(), etat, "21.1", true);
    ASSERT_EQ(balance.status, 0) << balance.erreurs;
    EXPECT_EQ(balance.resultat["voie"], "normaliseur");
    EXPECT_EQ(balance.resultat["voix"], 2);
    EXPECT_EQ(balance.resultat["musique"], 2);
    EXPECT_EQ(balance.resultat["ambiance"], 1);
    EXPECT_EQ(balance.resultat["leveler"], 2);
    EXPECT_NE(balance.erreurs.find("voix → -15 LUFS"), std::string::npos) << balance.erreurs;

    // Each role within 1 LU of its target, by our own measurement of what Resolve now plays:
    // the voices each, the music's pieces together.
    std::vector<fondation::SonieMorceau> musique;
    for (const auto& c : clips) {
        SCOPED_TRACE(c.fichier.filename().string());
        const double gain = banc.gain_vrai(c.item.GetUniqueId());
        const double joue = *fondation::mesurer_sonie(c.fichier, c.ss, c.duree) + gain;
        if (c.role == MUSIQUE) musique.push_back({joue, c.duree});
        else EXPECT_NEAR(joue, *cible(c.role), 1.0);
    }
    EXPECT_NEAR(*fondation::sonie_ensemble(musique), -22.0, 1.0);
    const fs::path sauves = home / ".local" / "share" / "vireline" / "audio";
    ASSERT_TRUE(fs::exists(sauves));

    // The undo from the shell: every gain exactly as before.
    const Sortie retour = vireline({"annuler=true"}, home.path(), etat, "21.1", true);
    ASSERT_EQ(retour.status, 0) << retour.erreurs;
    EXPECT_EQ(retour.resultat["remis"], 5);
    EXPECT_EQ(retour.resultat["introuvables"], 0);
    for (const auto& c : clips) EXPECT_EQ(banc.gain_vrai(c.item.GetUniqueId()), c.avant);
    for (const auto& c : clips) EXPECT_FALSE(banc.leveler_vrai(c.item.GetUniqueId()));
    EXPECT_TRUE(fs::is_empty(sauves));
    const Sortie rien = vireline({"annuler=true"}, home.path(), etat, "21.1", true);
    EXPECT_EQ(rien.status, 1);
    EXPECT_EQ(rien.resultat["message"], "Aucune balance audio de Vireline à annuler sur « Mariage — montage ».");
}

// On a build that lets no script set a gain: Resolve untouched, the gains to set by hand in the
// result and in a table beside the saved gains.
TEST(BalanceShell, WithoutScriptableGainsTheGainsAreListedNotPretended) {
    if (!fs::exists(test::shared_dir() / "realdata" / "speech" / "whisper_jfk.flac"))
        GTEST_SKIP() << "enregistrements réels absents";
    test::TempDir home;
    test::Banc banc("21.0.4", false);
    std::vector<Clip> clips = monter(banc);
    const fs::path etat = banc.dossier() / "etat.json";
    banc.rendre_etat();
    const Sortie balance = vireline({}, home.path(), etat, "21.0.4", false);
    ASSERT_EQ(balance.status, 0) << balance.erreurs;
    EXPECT_EQ(balance.resultat["voie"], "a_la_main");
    EXPECT_EQ(balance.resultat["regles"], 0);
    EXPECT_EQ(balance.resultat["a_la_main"].size(), 5u);
    for (const auto& c : clips) EXPECT_EQ(banc.gain_vrai(c.item.GetUniqueId()), 0.0);
    const fs::path csv = balance.resultat["fichier_a_la_main"].get<std::string>();
    EXPECT_EQ(csv.parent_path(), home / ".local" / "share" / "vireline" / "audio");
    EXPECT_TRUE(fs::exists(csv));
    const Sortie retour = vireline({"annuler=true"}, home.path(), etat, "21.0.4", false);
    ASSERT_EQ(retour.status, 0) << retour.erreurs;
    EXPECT_EQ(retour.resultat["remis"], 0);
    EXPECT_FALSE(retour.resultat["remarques"].empty());
}

}  // namespace
}  // namespace vireline::ostravel::audio
