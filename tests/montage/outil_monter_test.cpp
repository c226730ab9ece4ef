// The assembly run from a shell, as an editor or a script would, against the simulated Resolve
// kept in a file: what Resolve holds afterwards is read from that file, not from the summary.

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "montage_fixture.h"
#include "ostravel/fondation/processus.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/parole/document.h"
#include "support/lancer_vireline.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::montage::test {
namespace {

using nlohmann::json;
using vireline::test::copy_to;
using vireline::test::lancer_vireline;
using vireline::test::read_file;
using vireline::test::TempDir;

// 4 s at 25 fps with a timecode; its first second and its last are blurred, so the trimming
// keeps the middle and throws the ends away.
fs::path clip_aux_bouts_flous() {
    return vireline::test::generated_media(
        "montage_bouts_flous.mov",
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:d=4,boxblur=12:enable='lt(t,1)+gte(t,3)'", "-f", "lavfi",
         "-i", "sine=frequency=440:sample_rate=48000:d=4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
         "yuv420p", "-c:a", "aac", "-timecode", "10:00:00:00"});
}

const json& projet_nomme(const json& etat, const std::string& nom) {
    for (const auto& p : etat.at("projets"))
        if (p.at("nom") == nom) return p;
    throw std::runtime_error("projet absent : " + nom);
}

const json* timeline_nommee(const json& projet, const std::string& nom) {
    for (const auto& t : projet.at("timelines"))
        if (t.at("nom") == nom) return &t;
    return nullptr;
}

const json& plans(const json& timeline, const char* type) { return timeline.at("pistes").at(type).at(0).at("plans"); }

class OutilMonter : public ::testing::Test {
protected:
    TempDir home, t;
    fs::path racine = t.path() / "Mariage";
    fs::path etat = t.path() / "resolve.json";

    ostravel::fondation::RunResult monter(const std::vector<std::string>& arguments) {
        std::vector<std::string> args = {"--outil", "monter", "--dossier", racine.string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        return lancer_vireline(args, home.path(), {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()}});
    }
    json lire_etat() const { return json::parse(read_file(etat)); }
};

TEST_F(OutilMonter, TrimmedTimelineAndItsOffcutsReadBackFromTheStateFile) {
    copy_to(clip_aux_bouts_flous(), racine / "01 - Mairie" / "n.mov");
    copy_to(clip_genere(25, "1"), racine / "02 - Soirée" / "s.mov");
    copy_to(clip_genere(25, "1"), racine / "02 - Soirée" / "u.mov");
    const auto disque = etat_disque(racine);

    const auto run = monter({"couper=true"});
    ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
    const json resume = json::parse(run.stdout_text);
    EXPECT_EQ(resume["ok"], true);
    EXPECT_EQ(resume["timeline"], "Mariage — montage");
    EXPECT_EQ(resume["timeline_chutes"], "Mariage — montage — chutes");
    EXPECT_NE(run.stderr_text.find("/3 — 02 - Soirée"), std::string::npos) << run.stderr_text;

    const json e = lire_etat();
    EXPECT_EQ(e["projet_courant"], "Mariage");
    const json& projet = projet_nomme(e, "Mariage");
    const json* montage = timeline_nommee(projet, "Mariage — montage");
    ASSERT_NE(montage, nullptr);
    const std::int64_t origine = montage->at("debut");

    // Track 1: the sections in order, end to end from the timeline's first frame, the sound
    // under each picture, the kept middle of the blurred clip counted from its file's first picture.
    const json& video = plans(*montage, "video");
    const json& audio = plans(*montage, "audio");
    ASSERT_EQ(video.size(), 3u);
    ASSERT_EQ(audio.size(), 3u);
    std::int64_t attendu = origine;
    for (std::size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i]["debut"], attendu) << i;
        EXPECT_EQ(audio[i]["debut"], video[i]["debut"]) << i;
        EXPECT_EQ(audio[i]["fin"], video[i]["fin"]) << i;
        attendu = video[i]["fin"];
    }
    EXPECT_EQ(video[0]["nom"], "n.mov");
    EXPECT_EQ(video[1]["nom"], "s.mov");
    EXPECT_EQ(video[2]["nom"], "u.mov");
    const std::int64_t garde_debut = video[0]["source_debut"], garde_fin = video[0]["source_fin"];
    EXPECT_GE(garde_debut, 25);  // the blurred first second is gone
    EXPECT_LE(garde_fin, 75);    // and the last
    EXPECT_GT(garde_fin - garde_debut, 25);
    EXPECT_EQ(video[0]["couleur"], "Yellow");
    EXPECT_EQ(video[1]["couleur"], video[2]["couleur"]);
    EXPECT_NE(video[1]["couleur"], "Yellow");

    const json& marqueurs = montage->at("marqueurs");
    ASSERT_EQ(marqueurs.size(), 2u);
    EXPECT_EQ(marqueurs[0]["image"], 0);
    EXPECT_EQ(marqueurs[0]["nom"], "01 - Mairie");
    EXPECT_EQ(marqueurs[1]["image"], std::int64_t(video[1]["debut"]) - origine);
    EXPECT_EQ(marqueurs[1]["nom"], "02 - Soirée");
    for (const auto& m : marqueurs) EXPECT_EQ(m["donnees"], MARQUE_VIRELINE);

    // The offcuts: every removed piece of the blurred clip, none overlapping what was kept,
    // each coloured and marked by its reason.
    const json* chutes = timeline_nommee(projet, "Mariage — montage — chutes");
    ASSERT_NE(chutes, nullptr);
    const json& morceaux = plans(*chutes, "video");
    ASSERT_GE(morceaux.size(), 2u);
    EXPECT_EQ(resume["chutes"], morceaux.size());
    std::int64_t retire = 0;
    for (const auto& m : morceaux) {
        EXPECT_EQ(m["nom"], "n.mov");
        const std::int64_t a = m["source_debut"], b = m["source_fin"];
        EXPECT_TRUE(b <= garde_debut || a >= garde_fin) << a << "–" << b;
        EXPECT_FALSE(m["couleur"].get<std::string>().empty());
        retire += b - a;
    }
    // With what was kept, the whole clip but at most its last picture (an end at the frame
    // count may be refused by the build).
    EXPECT_GE(retire + garde_fin - garde_debut, 99);
    EXPECT_EQ(morceaux.front()["couleur"], "Brown");  // a failed start
    const json& raisons = chutes->at("marqueurs");
    ASSERT_EQ(raisons.size(), morceaux.size());
    EXPECT_EQ(raisons[0]["nom"], "Début ou fin ratés");
    EXPECT_EQ(raisons[0]["note"], "n.mov");

    // A second run, without trimming: a numbered timeline beside the first, nothing imported
    // twice, the first timelines as they were, and nothing on disk changed by either run.
    const std::size_t medias = projet["medias"].size();
    const json premiere_timeline = *montage;
    const auto encore = monter({"couper=false"});
    ASSERT_EQ(encore.returncode, 0) << encore.stderr_text << encore.stdout_text;
    EXPECT_EQ(json::parse(encore.stdout_text)["timeline"], "Mariage — montage (2)");
    const json e2 = lire_etat();
    const json& projet2 = projet_nomme(e2, "Mariage");
    EXPECT_EQ(projet2["medias"].size(), medias + 1);  // the new timeline's own pool entry
    ASSERT_NE(timeline_nommee(projet2, "Mariage — montage"), nullptr);
    json avant = premiere_timeline, apres = *timeline_nommee(projet2, "Mariage — montage");
    avant.erase("tete_lecture");
    apres.erase("tete_lecture");
    EXPECT_EQ(apres, avant);
    const json* seconde = timeline_nommee(projet2, "Mariage — montage (2)");
    ASSERT_NE(seconde, nullptr);
    EXPECT_EQ(plans(*seconde, "video")[0]["source_debut"], 0);  // untrimmed this time
    EXPECT_EQ(etat_disque(racine), disque);
}

TEST_F(OutilMonter, AFolderWithoutRushesIsAFailureRecordAndResolveIsLeftAlone) {
    fs::create_directories(racine / "01 - Mairie");
    vireline::test::write_file(racine / "01 - Mairie" / "notes.txt", "rien");
    const auto run = monter({});
    EXPECT_EQ(run.returncode, 1) << run.stderr_text;
    const json resume = json::parse(run.stdout_text);
    EXPECT_EQ(resume["ok"], false);
    EXPECT_NE(resume["message"].get<std::string>().find("Aucun rush"), std::string::npos) << resume;
    const json e = lire_etat();
    for (const auto& p : e["projets"]) EXPECT_NE(p["nom"], "Mariage");
}

TEST_F(OutilMonter, CuttingTheOpenTimelineFromTheShellLeavesItAsItWas) {
    // An edit already in Resolve: the blurred clip whole, then a sharp one.
    const fs::path flou = copy_to(clip_aux_bouts_flous(), t.path() / "rushs" / "n.mov");
    const fs::path net = copy_to(clip_genere(25, "1"), t.path() / "rushs" / "s.mov");
    const fs::path scenario = t.path() / "scenario.json";
    vireline::test::write_file(scenario,
                               json{{"projet", "Soirée"},
                                    {"timeline", "Soirée — montage"},
                                    {"cadence", 25},
                                    {"fichiers", {flou.string(), net.string()}},
                                    {"plans",
                                     {{{"fichier", 0}, {"startFrame", 0}, {"endFrame", 99}, {"recordFrame", 90000}},
                                      {{"fichier", 1}, {"startFrame", 0}, {"endFrame", 24}, {"recordFrame", 90099}}}}}
                                   .dump());
    const std::map<std::string, std::string> env = {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()},
                                                    {"VIRELINE_RESOLVE_SCENARIO", scenario.string()}};
    ASSERT_EQ(lancer_vireline({"--outil", "version"}, home.path(), env).returncode, 0);
    const json avant = *timeline_nommee(projet_nomme(lire_etat(), "Soirée"), "Soirée — montage");

    const auto run = lancer_vireline({"--outil", "couper_timeline_ouverte"}, home.path(), env);
    ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
    const json r = json::parse(run.stdout_text);
    EXPECT_EQ(r["timeline"], "Soirée — montage — coupée");
    EXPECT_EQ(r["rognes"], 1);

    const json e = lire_etat();
    const json& projet = projet_nomme(e, "Soirée");
    json apres = *timeline_nommee(projet, "Soirée — montage");
    apres.erase("tete_lecture");
    json attendu = avant;
    attendu.erase("tete_lecture");
    EXPECT_EQ(apres, attendu);  // the open timeline, item for item

    const json* coupee = timeline_nommee(projet, "Soirée — montage — coupée");
    ASSERT_NE(coupee, nullptr);
    const json& v = plans(*coupee, "video");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]["nom"], "n.mov");
    EXPECT_GE(v[0]["source_debut"], 25);
    EXPECT_LE(v[0]["source_fin"], 75);
    EXPECT_EQ(v[1]["debut"], v[0]["fin"]);
    EXPECT_EQ(v[1]["source_debut"], 0);
    const json* chutes = timeline_nommee(projet, r["timeline_chutes"].get<std::string>());
    ASSERT_NE(chutes, nullptr);
    EXPECT_EQ(plans(*chutes, "video").size(), r["chutes"].get<std::size_t>());
}

// With transcription on, from the shell: the speeches are transcribed (a replaying recogniser
// standing in for whisper.cpp; the sound is still extracted by ffmpeg), the sentence lands as a
// marker where it is heard on the new timeline, read back from the state file, and the document
// is written beside the speeches.
TEST_F(OutilMonter, SpeechesTranscribedFromTheShellMarkSentencesWhereTheyAreHeard) {
    copy_to(clip_genere(25, "2"), racine / "01 - Mairie" / "m.mov");
    copy_to(clip_genere(25, "4"), racine / "02 - Discours" / "d.mov");
    const fs::path script = t.path() / "transcription.json";
    vireline::test::write_file(script, R"({"rushes": [{"duree_s": 4.0, "langue": "fr", "segments": [
        {"texte": "Bonjour à tous.", "debut_s": 0.52, "fin_s": 1.4}]}]})");
    ostravel::fondation::RunOptions o;
    o.extra_env = {{"HOME", home.path().string()},
                   {"XDG_DATA_HOME", (home / ".local/share").string()},
                   {"VIRELINE_RESOLVE", "simulateur:" + etat.string()},
                   {"VIRELINE_PAROLE_SCRIPT", script.string()}};
    o.timeout = std::chrono::seconds(180);
    const auto run =
        ostravel::fondation::run({vireline::test::vireline_essai_exe().string(), "--outil", "monter", "--dossier",
                                  racine.string(), "transcrire=true", "couper=false", "calques=false"},
                                 o);
    ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
    const json resume = json::parse(run.stdout_text);
    EXPECT_EQ(resume["transcrits"], 1);
    EXPECT_EQ(resume["phrases"], 1);
    EXPECT_NE(run.stderr_text.find("Transcription des prises de parole (1/1)"), std::string::npos) << run.stderr_text;
    const fs::path document = racine / "02 - Discours" / parole::DOCUMENT;
    EXPECT_EQ(resume["document"], document.string());
    EXPECT_NE(read_file(document).find("== d.mov ==\n[00:00.5 → 00:01.4] Bonjour à tous.\n"), std::string::npos)
        << read_file(document);

    const json e = lire_etat();
    const json* montage = timeline_nommee(projet_nomme(e, "Mariage"), "Mariage — montage");
    ASSERT_NE(montage, nullptr);
    const json& video = plans(*montage, "video");
    const auto discours = std::find_if(video.begin(), video.end(), [](const json& p) { return p["nom"] == "d.mov"; });
    ASSERT_NE(discours, video.end());
    // 0.52 s into the speech: 13 frames after its plan's first frame, counted on the timeline.
    const std::int64_t attendu = std::int64_t((*discours)["debut"]) - std::int64_t(montage->at("debut")) + 13;
    const json& marqueurs = montage->at("marqueurs");
    const auto phrase =
        std::find_if(marqueurs.begin(), marqueurs.end(), [](const json& m) { return m["nom"] == "Bonjour à tous."; });
    ASSERT_NE(phrase, marqueurs.end()) << marqueurs.dump(2);
    EXPECT_EQ((*phrase)["image"], attendu) << marqueurs.dump(2);
}

}  // namespace
}  // namespace vireline::ostravel::montage::test
