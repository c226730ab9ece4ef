// The assembly run from a shell, as an editor or a script would, against the simulated Resolve
// kept in a file: what Resolve holds afterwards is read from that file, not from the summary.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "montage_fixture.h"
#include "ostravel/couleur/dosage_lut.h"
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

double cadence_de(const json& timeline) {
    const json& c = timeline.at("reglages").at("timelineFrameRate");
    return c.is_number() ? c.get<double>() : std::stod(c.get<std::string>());
}

// The pictures a decoder gets from `fichier`.
std::int64_t images_decodees(const fs::path& fichier) {
    const auto r =
        ostravel::fondation::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                  "stream=nb_read_frames", "-of", "csv=p=0", fichier.string()});
    return std::stoll(r.stdout_text);
}

// Folders dominated by footage at rates Resolve refuses for a timeline (20 and 10 fps, a phone's
// variable rate) build a timeline at a standard rate: every clip placed whole, end to end,
// within the pictures a decoder gets, and the summary names the clips conformed to that rate.
TEST_F(OutilMonter, FootageAtRatesResolveRefusesBuildsAStandardTimeline) {
    struct Cas {
        const char* quoi;
        std::vector<std::pair<std::string, fs::path>> clips;  // name in "01 - Plans", file
        double cadence;
        std::vector<std::string> conformes;
    };
    const Cas cas[] = {
        {"20 fps longest",
         {{"lent.mov", clip_a_la_cadence("montage_20_3.mov", "20", "3")}, {"net.mov", clip_genere(25, "1")}},
         25.0,
         {"lent.mov (20 i/s)"}},
        {"10 fps longest",
         {{"webcam.mov", clip_a_la_cadence("montage_10_3.mov", "10", "3")},
          {"ntsc.mov", clip_a_la_cadence("montage_2997_1.mov", "30000/1001", "1")}},
         30000.0 / 1001.0,
         {"webcam.mov (10 i/s)"}},
        {"10 fps alone",
         {{"webcam.mov", clip_a_la_cadence("montage_10_3.mov", "10", "3")}},
         24000.0 / 1001.0,
         {"webcam.mov (10 i/s)"}},
        {"a variable-rate phone clip longest",
         {{"phone.mov", clip_variable()}, {"net.mov", clip_genere(25, "1")}},
         30.0,
         {"net.mov (25 i/s)"}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        fs::remove_all(racine);
        fs::remove(etat);
        for (const auto& [nom, fichier] : c.clips) copy_to(fichier, racine / "01 - Plans" / nom);
        const auto run = monter({"couper=false", "calques=false"});
        ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
        const json resume = json::parse(run.stdout_text);
        EXPECT_NEAR(resume["cadence"].get<double>(), c.cadence, 1e-6);
        EXPECT_EQ(resume["conformes"], json(c.conformes));
        const auto remarques = resume["remarques"].dump();
        for (const auto& n : c.conformes) EXPECT_NE(remarques.find(n), std::string::npos) << remarques;

        const json e = lire_etat();
        const json* montage = timeline_nommee(projet_nomme(e, "Mariage"), "Mariage — montage");
        ASSERT_NE(montage, nullptr);
        EXPECT_NEAR(cadence_de(*montage), c.cadence, 0.001);
        const json& video = plans(*montage, "video");
        ASSERT_EQ(video.size(), c.clips.size());
        std::int64_t attendu = montage->at("debut");
        for (const auto& p : video) {
            const auto clip =
                std::find_if(c.clips.begin(), c.clips.end(), [&](const auto& k) { return k.first == p["nom"]; });
            ASSERT_NE(clip, c.clips.end()) << p;
            const std::int64_t decodees = images_decodees(clip->second);
            EXPECT_EQ(p["debut"], attendu) << p;
            EXPECT_EQ(p["source_debut"], 0) << p;
            EXPECT_LE(p["source_fin"].get<std::int64_t>(), decodees) << p;
            EXPECT_GE(p["source_fin"].get<std::int64_t>(), decodees - 1) << p;  // the last may be refused
            attendu = p["fin"];
        }
    }
}

// 4 s whose first second and last are blurred, at `cadence` as ffmpeg reads it.
fs::path bouts_flous_a(const std::string& nom, const std::string& cadence) {
    return vireline::test::generated_media(
        nom,
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=" + cadence + ":d=4,boxblur=12:enable='lt(t,1)+gte(t,3)'",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:d=4", "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// Trimming clips whose rate is not the timeline's: the kept piece's in and out, counted in the
// clip's own frames, lie inside its sharp middle (1 s to 3 s); converted at the timeline's rate
// they would not.
TEST_F(OutilMonter, TrimmedPiecesCountInTheClipsOwnFrames) {
    struct Cas {
        const char* quoi;
        std::vector<std::pair<std::string, fs::path>> flous;  // trimmed, rate
        std::vector<double> fps;
        fs::path dominant;
        double cadence;
    };
    const Cas cas[] = {
        {"50p and 29.97 on 25",
         {{"a50.mov", bouts_flous_a("montage_flous_50.mov", "50")},
          {"a2997.mov", bouts_flous_a("montage_flous_2997.mov", "30000/1001")}},
         {50.0, 30000.0 / 1001.0},
         clip_genere(25, "12"),
         25.0},
        {"25p on 29.97",
         {{"a25.mov", bouts_flous_a("montage_flous_25.mov", "25")}},
         {25.0},
         clip_a_la_cadence("montage_2997_12.mov", "30000/1001", "12"),
         30000.0 / 1001.0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        fs::remove_all(racine);
        fs::remove(etat);
        for (const auto& [nom, fichier] : c.flous) copy_to(fichier, racine / "01 - Plans" / nom);
        copy_to(c.dominant, racine / "02 - Long" / "long.mov");
        const auto run = monter({"couper=true", "calques=false"});
        ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
        const json e = lire_etat();
        const json* montage = timeline_nommee(projet_nomme(e, "Mariage"), "Mariage — montage");
        ASSERT_NE(montage, nullptr);
        EXPECT_NEAR(cadence_de(*montage), c.cadence, 0.001);
        for (std::size_t k = 0; k < c.flous.size(); ++k) {
            const double fps = c.fps[k];
            std::vector<json> gardes;
            for (const auto& p : plans(*montage, "video"))
                if (p["nom"] == c.flous[k].first) gardes.push_back(p);
            ASSERT_FALSE(gardes.empty()) << c.flous[k].first;
            for (const auto& p : gardes) {
                const std::int64_t a = p["source_debut"], b = p["source_fin"];
                EXPECT_GE(a, std::int64_t(std::floor(0.9 * fps))) << p;  // the blurred first second
                EXPECT_LE(b, std::int64_t(std::ceil(3.1 * fps))) << p;   // the blurred last one
                EXPECT_GT(b - a, std::int64_t(fps)) << p;                // most of the sharp middle
            }
        }
    }
}

// The colour layers only when asked: read back from the state file, not from the summary. The
// look they dose is a grey cube in the simulated Resolve's LUT folder.
TEST_F(OutilMonter, ColourLayersFollowTheCalquesArgument) {
    copy_to(clip_genere(25, "1"), racine / "01 - Plans" / "a.mov");
    const fs::path luts = t.path() / "LUT";
    std::string cube = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) cube += "0.5 0.5 0.5\n";
    vireline::test::write_file(luts / couleur::LUT_LOOK, cube);
    for (const bool calques : {false, true}) {
        SCOPED_TRACE(calques);
        fs::remove(etat);
        const auto run = lancer_vireline({"--outil", "monter", "--dossier", racine.string(), "couper=false",
                                          std::string("calques=") + (calques ? "true" : "false")},
                                         home.path(),
                                         {{"VIRELINE_RESOLVE", "simulateur:" + etat.string()},
                                          {"VIRELINE_RESOLVE_LUT_DIR", luts.string()},
                                          {"XDG_DATA_HOME", (home.path() / "xdg").string()}});
        ASSERT_EQ(run.returncode, 0) << run.stderr_text << run.stdout_text;
        const json resume = json::parse(run.stdout_text);
        const json e = lire_etat();
        const json* montage = timeline_nommee(projet_nomme(e, "Mariage"), "Mariage — montage");
        ASSERT_NE(montage, nullptr);
        const std::size_t pistes_video = montage->at("pistes").at("video").size();
        if (calques) {
            EXPECT_EQ(resume["calques"], "V5 bandes · V4 arbre à nœuds");
            EXPECT_EQ(pistes_video, 5u);
        } else {
            EXPECT_EQ(resume["calques"], "");
            EXPECT_EQ(pistes_video, 1u);
        }
    }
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
