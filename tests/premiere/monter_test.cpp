// The export of a folder of generated rushes, end to end: the document validates against the
// schema, its links, rates and timecodes pass the same checks as real Premiere exports, and
// reading it back gives the plans, in and out points, speeds and markers that were placed.

#include <gtest/gtest.h>

#include <fstream>

#include <pugixml.hpp>

#include "app/api.h"
#include "derush/scan.h"
#include "ostravel/premiere/calques.h"
#include "ostravel/premiere/infos.h"
#include "ostravel/premiere/monter_premiere.h"
#include "ostravel/premiere/xmeml.h"
#include "premiere/lecture_xmeml.h"
#include "support/dialogues_scriptes.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::premiere {
namespace {

namespace fs = std::filesystem;
using test::copy_to;
using test::generated_media;

// The name carries the length in tenths of a second: 2.0 gives p25_20.mov and 1.0 gives
// p25_10.mov. Lengths equal to the tenth would therefore share one name. The start timecode is
// what the timecode check further down reads back.
fs::path clip_25(double secondes) {
    return generated_media("p25_" + std::to_string(static_cast<int>(secondes * 10)) + ".mov",
                           {"-f",        "lavfi",
                            "-i",        "testsrc2=size=160x90:rate=25",
                            "-f",        "lavfi",
                            "-i",        "sine=frequency=440:sample_rate=48000",
                            "-t",        std::to_string(secondes),
                            "-c:v",      "libx264",
                            "-preset",   "ultrafast",
                            "-c:a",      "aac",
                            "-ac",       "2",
                            "-timecode", "10:00:00:00",
                            "-shortest"});
}
// Twice the 25 fps of the sequence, which is what makes this rush the one slowed to 0.5 in the
// B-roll section.
fs::path clip_50() {
    return generated_media("p50.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=50", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264", "-preset",
                                       "ultrafast", "-c:a", "aac", "-shortest"});
}
// Silent 5.1 sound in PCM: the case of a rush with more than two channels, where the number of
// linked audio items must follow the file.
fs::path clip_six_canaux() {
    return generated_media("p6ch.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-f", "lavfi",
                                        "-i", "anullsrc=channel_layout=5.1:sample_rate=48000", "-t", "1", "-c:v",
                                        "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le"});
}
// No sound input at all, so the export must write neither linked audio items nor an audio
// description for this file.
fs::path clip_muet() {
    return generated_media("pmuet.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3", "-c:v",
                                         "libx264", "-preset", "ultrafast"});
}
// A phone's variable frame rate around 29.97, sound at 44.1 kHz.
fs::path clip_vfr() {
    // clang-format off
    return generated_media("pvfr.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30000/1001:duration=2", "-f",
                                        "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-vf",
                                        "setpts='(N+0.3*mod(N,3))/(30000/1001)/TB'", "-fps_mode", "vfr",
                                        "-video_track_timescale", "600", "-c:v", "libx264", "-preset", "ultrafast",
                                        "-c:a", "aac", "-shortest"});
    // clang-format on
}

// A sorted folder with three sections, the look's LUT and a panel folder, all under one temporary
// root. The paths in the other members point inside racine, so the object has to stay alive for as
// long as a test uses them.
struct Dossier {
    test::TempDir racine{"vireline_premiere_"};
    std::vector<Section> sections;
    fs::path lut;
    fs::path panneau;

    // The folder and file names are hostile on purpose: & < > and quotes need escaping in XML,
    // while spaces, accents and the emoji need encoding in a URL. Reading the document back must
    // return them byte for byte.
    Dossier() {
        const fs::path r = racine.path() / "Mariage R&D";
        const fs::path prepa = r / "01 - Préparatifs <2> \"Léa\"";
        const fs::path broll = r / "02 - B-roll";
        const fs::path fete = r /
                              "03 - Fe\xCC\x82"
                              "te \xF0\x9F\x8E\x89";  // decomposed ê, emoji
        // vide.mov must stay last in this list: it is copied as a valid clip, then emptied through
        // clips.back().
        Section s1{"01 - Préparatifs <2> \"Léa\"",
                   prepa,
                   {copy_to(clip_25(2.0), prepa / "A&B.mov"), copy_to(clip_vfr(), prepa / "IMG_0001.MOV"),
                    copy_to(clip_25(1.0), prepa / "vide.mov")},
                   "Apricot",
                   true};
        // The 0-byte file stands where a card copy failed.
        std::ofstream(s1.clips.back(), std::ios::trunc).close();
        // A 50 fps and a 25 fps rush share this section, so the test can tell a speed chosen for
        // each clip from one chosen for the whole section.
        Section s2{"02 - B-roll",
                   broll,
                   {copy_to(clip_50(), broll / "DJI_0001.MP4"), copy_to(clip_25(2.0), broll / "plan 25.mov")},
                   "Tan",
                   true};
        // The empty colour makes the label come from the palette. The control character in the
        // mute clip's name is not allowed in XML 1.0: the displayed name loses it, but the path
        // must keep it or the file would not be found.
        Section s3{
            "03 - Fe\xCC\x82"
            "te \xF0\x9F\x8E\x89",
            fete,
            {copy_to(clip_six_canaux(), fete / "6 canaux.mov"), copy_to(clip_muet(), fete / "muet\x01.mp4")},
            "",
            true};
        sections = {s1, s2, s3};
        lut = racine.path() / "donnees" / "Vireline vlog.cube";
        // The smallest cube that still has corners: size 2 needs 2 x 2 x 2 = 8 rows, red varying
        // fastest. Each row gives back its own coordinates, so the look is an identity.
        test::write_file(lut,
                         "TITLE \"vlog\"\nLUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        panneau = racine.path() / "donnees" / "premiere";
        // One file is enough to show, by its presence under NOM_PANNEAU, that the panel folder was
        // copied next to the document.
        test::write_file(panneau / "LISEZMOI.md", "panneau");
    }
    fs::path chemin() const { return racine.path() / "Mariage R&D"; }
    // Gives a new object at each call, so a test can change one option without touching the
    // fixture.
    OptionsPremiere options() const {
        OptionsPremiere o;
        o.lut_vlog = lut;
        o.panneau = panneau;
        return o;
    }
};

// Uses EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
// After a parse failure the document is still returned, and the caller's own checks go on from
// there.
pugi::xml_document charger(const fs::path& fichier) {
    pugi::xml_document document;
    const auto resultat = document.load_file(fichier.c_str());
    EXPECT_TRUE(resultat) << resultat.description();
    return document;
}

TEST(MonterPremiere, WritesAValidLinkedDocumentThatReadsBackAsPlaced) {
    Dossier dossier;
    std::vector<std::tuple<int, int, std::string>> progres;
    auto options = dossier.options();
    // The callback holds progres by reference, so progres has to outlive every export run with
    // these options.
    options.progression = [&](int fait, int total, const std::string& texte) {
        progres.emplace_back(fait, total, texte);
    };
    const auto resume = monter_sections(dossier.chemin(), dossier.sections, options);

    // Summary.
    const fs::path fichier = resume["fichier"].get<std::string>();
    EXPECT_EQ(fichier, dossier.chemin() / "Premiere" / "Mariage R&D — Premiere.xml");
    EXPECT_EQ(resume["logiciel"], "premiere");
    EXPECT_EQ(resume["timeline"], "Mariage R&D — montage");
    EXPECT_EQ(resume["sections"], 3);
    // The sections list 3 + 2 + 2 = 7 rushes; less the empty one, 6 are placed.
    EXPECT_EQ(resume["clips"], 6);  // the 0-byte rush is left out
    EXPECT_EQ(resume["marqueurs"], 3);
    EXPECT_EQ(resume["ralentis"], 1);
    // Four of the six readable rushes run at 25 fps; the others are at 29.97 and 50.
    EXPECT_DOUBLE_EQ(resume["cadence"].get<double>(), 25.0);
    EXPECT_EQ(resume["illisibles"], nlohmann::json::array({"vide.mov"}));
    EXPECT_NE(resume["avertissement"].get<std::string>().find("illisible"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(resume["calques"].get<std::string>()));
    EXPECT_TRUE(fs::is_regular_file(resume["lut"].get<std::string>()));
    EXPECT_TRUE(fs::is_regular_file(dossier.chemin() / "Premiere" / NOM_PANNEAU / "LISEZMOI.md"));
    EXPECT_TRUE(fs::is_regular_file(dossier.chemin() / "Premiere" / "Vireline bandes 180p.png"));
    ASSERT_FALSE(progres.empty());
    // Progress texts carry the section's name, so the last one reported must be that of the last
    // section.
    EXPECT_EQ(std::get<2>(progres.back()), dossier.sections.back().nom);

    // Schema and the structural checks real exports pass.
    EXPECT_EQ(test::erreurs_schema(fichier), "");
    const pugi::xml_document document = charger(fichier);
    EXPECT_EQ(test::problemes_liens(document), std::vector<std::string>{});
    EXPECT_EQ(test::problemes_temps(document), std::vector<std::string>{});

    // Read back.
    const auto sequences = test::lire_sequences(document);
    ASSERT_EQ(sequences.size(), 1u);
    const auto& s = sequences[0];
    EXPECT_EQ(s.nom, "Mariage R&D — montage");
    EXPECT_EQ(s.timebase, 25);
    EXPECT_FALSE(s.ntsc);
    EXPECT_EQ(s.pistes_video, 5);  // plans, three empty tracks, bars
    EXPECT_EQ(s.pistes_audio, CANAUX_MAX);
    // Section order, then the order of the rushes inside each section, with vide.mov skipped and
    // no gap left for it.
    const std::vector<std::string> attendus = {"A&B.mov",     "IMG_0001.MOV", "DJI_0001.MP4",
                                               "plan 25.mov", "6 canaux.mov", "muet\x01.mp4"};
    ASSERT_EQ(s.plans.size(), attendus.size());
    // Probes the media again through the paths decoded from the document, not the ones given to
    // the export. A wrongly encoded path therefore shows up as a missing entry in the loop below.
    const auto infos_lues = infos_de_tous([&] {
        std::vector<std::string> chemins;
        for (const auto& p : s.plans) chemins.push_back(p.chemin);
        return chemins;
    }());
    // Running end of the edit: each plan must start exactly where the previous one stopped, so
    // neither a gap nor an overlap gets through.
    std::int64_t position = 0;
    for (std::size_t k = 0; k < s.plans.size(); ++k) {
        const auto& p = s.plans[k];
        EXPECT_EQ(fs::path(p.chemin).filename().string(), attendus[k]);
        ASSERT_TRUE(infos_lues.count(p.chemin)) << p.chemin;  // the path decodes to the real file
        const auto& info = infos_lues.at(p.chemin);
        EXPECT_EQ(p.debut, position);
        EXPECT_EQ(p.entree, 0);
        // The out point counts sequence frames after the speed change. A 2 s rush at speed 0.5
        // lasts 4 s, hence 100 frames at 25 fps; at speed 1 it gives 50.
        EXPECT_EQ(p.sortie, images(info.duree / p.vitesse, 25.0)) << attendus[k];
        EXPECT_EQ(p.fin - p.debut, p.sortie - p.entree);
        // One linked audio item per channel: six for the 5.1 rush, none for the mute one.
        EXPECT_EQ(p.pistes_audio, info.canaux) << attendus[k];
        position = p.fin;
    }
    EXPECT_EQ(s.duree, position);
    EXPECT_DOUBLE_EQ(s.plans[2].vitesse, 0.5);  // 50 fps B-roll
    EXPECT_DOUBLE_EQ(s.plans[3].vitesse, 1.0);  // 25 fps in the same B-roll folder
    // The section asked for "Apricot" and the document says "Mango": a section's colour goes
    // through a mapping and is not always copied as it stands, though "Tan" comes out unchanged.
    EXPECT_EQ(s.plans[0].etiquette, "Mango");
    EXPECT_EQ(s.plans[2].etiquette, "Tan");
    EXPECT_EQ(s.plans[4].etiquette, "Teal");  // no colour: third entry of the palette
    ASSERT_EQ(s.marqueurs.size(), 3u);
    EXPECT_EQ(s.marqueurs[0].image, 0);
    EXPECT_EQ(s.marqueurs[0].nom, "01 - Préparatifs <2> \"Léa\"");
    // Markers sit on the first plan of each section. With the empty rush left out, section one
    // holds plans 0 and 1, so the second starts at plan 2 and the third at plan 4.
    EXPECT_EQ(s.marqueurs[1].image, s.plans[2].debut);
    EXPECT_EQ(s.marqueurs[2].image, s.plans[4].debut);
    EXPECT_EQ(s.marqueurs[2].nom,
              "03 - Fe\xCC\x82"
              "te \xF0\x9F\x8E\x89");

    // Files: own rate, real sample rate, camera timecode; names without forbidden characters.
    const auto fichier_de = [&](const std::string& nom) {
        // Gives the first match in document order, or an empty node when there is none; reading
        // children of an empty node is harmless in pugixml and yields empty values. The name is
        // put between single quotes, so it must not contain an apostrophe.
        return document.select_node(("//file[name='" + nom + "']").c_str()).node();
    };
    const auto vfr = fichier_de("IMG_0001.MOV");
    // 30000/1001 is written as a time base of 30 with the NTSC flag, since 30 x 1000/1001 is about
    // 29.97.
    EXPECT_EQ(vfr.child("rate").child("timebase").text().as_int(), 30);
    EXPECT_STREQ(vfr.child("rate").child_value("ntsc"), "TRUE");
    EXPECT_EQ(vfr.child("media").child("audio").child("samplecharacteristics").child("samplerate").text().as_int(),
              44100);
    const auto ab = fichier_de("A&B.mov");
    EXPECT_STREQ(ab.child("timecode").child_value("string"), "10:00:00:00");
    // 10 hours x 3600 s x 25 frames = 900000.
    EXPECT_EQ(ab.child("timecode").child("frame").text().as_llong(), 900000);
    // The file keeps its own 50 fps even though the sequence runs at 25; the slowdown belongs to
    // the plan, not to the file.
    EXPECT_EQ(fichier_de("DJI_0001.MP4").child("rate").child("timebase").text().as_int(), 50);
    EXPECT_TRUE(fichier_de("muet.mp4"));
    EXPECT_FALSE(fichier_de("muet.mp4").child("media").child("audio"));
    EXPECT_FALSE(fichier_de("vide.mov"));

    // The layers file: the drone shot is spared from the look.
    std::ifstream flux(resume["calques"].get<std::string>());
    const auto calques = nlohmann::json::parse(flux);
    EXPECT_EQ(calques["sequence"], "Mariage R&D — montage");
    EXPECT_EQ(calques["piste"], 4);
    // Leaving out one shot in the middle splits the look in two: from the start up to the drone
    // shot, then from its end onwards. The bounds are in seconds, hence the division by the 25 fps
    // of the sequence.
    ASSERT_EQ(calques["segments"].size(), 2u);
    EXPECT_DOUBLE_EQ(calques["segments"][0][1].get<double>(), s.plans[2].debut / 25.0);
    EXPECT_DOUBLE_EQ(calques["segments"][1][0].get<double>(), s.plans[2].fin / 25.0);
}

TEST(MonterPremiere, SecondRunNeverOverwritesAndTheSorterLeavesTheFolderAlone) {
    Dossier dossier;
    const auto premier = monter_sections(dossier.chemin(), dossier.sections, dossier.options());
    const std::string contenu = test::read_file(premier["fichier"].get<std::string>());
    const auto second = monter_sections(dossier.chemin(), dossier.sections, dossier.options());
    EXPECT_EQ(fs::path(second["fichier"].get<std::string>()).filename(), "Mariage R&D — Premiere (2).xml");
    // Same folder, same document: ids and keys do not change from one run to the next.
    EXPECT_EQ(test::read_file(second["fichier"].get<std::string>()), contenu);
    // Read again after the second run, to show that the first document was left as it was.
    EXPECT_EQ(test::read_file(premier["fichier"].get<std::string>()), contenu);
    // No temporary file is left, and a re-run of the sorter finds no photo or rush in "Premiere".
    for (const auto& entree : fs::directory_iterator(dossier.chemin() / "Premiere")) {
        EXPECT_NE(entree.path().filename().string()[0], '.') << entree.path();
    }
    // The export puts a PNG of the bars in "Premiere", which a search for photos could otherwise
    // pick up.
    for (const auto& photo : derush::trouver_photos(dossier.chemin())) {
        EXPECT_EQ(photo.string().find("/Premiere/"), std::string::npos) << photo;
    }
}

TEST(MonterPremiere, WithoutTheConversionLutTheSummarySaysTheLayersAreMissing) {
    Dossier dossier;
    auto options = dossier.options();
    // A path in a folder that is never created. The export must still succeed and write a valid
    // document, only without the layers.
    options.lut_vlog = dossier.racine.path() / "absente" / "Vireline vlog.cube";
    const auto resume = monter_sections(dossier.chemin(), dossier.sections, options);
    // This field has three forms: the path of the layers file when it was written, a message when
    // the LUT is missing, and an empty string when the layers were switched off.
    EXPECT_NE(resume["calques"].get<std::string>().find("calques non posés"), std::string::npos);
    EXPECT_NE(resume["calques"].get<std::string>().find("Vireline vlog.cube"), std::string::npos);
    EXPECT_EQ(resume["lut"], "");
    EXPECT_EQ(test::erreurs_schema(resume["fichier"].get<std::string>()), "");
}

TEST(MonterPremiere, ReadsTheSortedFolderWithSpeechesLast) {
    test::TempDir racine;
    const fs::path r = racine / "Noces";
    // The speeches are numbered first on purpose: finding the town hall in front below proves that
    // the order does not come from the numbers alone.
    copy_to(clip_25(1.0), r / "01 - Discours" / "d.mov");
    copy_to(clip_25(2.0), r / "02 - Mairie" / "m.mov");
    OptionsPremiere options;
    // Without layers, no LUT has to be supplied.
    options.calques = false;
    const auto resume = monter(r, options);
    EXPECT_EQ(resume["sections"], 2);
    EXPECT_EQ(resume["passages"], 0);
    EXPECT_EQ(resume["calques"], "");
    const pugi::xml_document document = charger(resume["fichier"].get<std::string>());
    const auto s = test::lire_sequences(document).at(0);
    ASSERT_EQ(s.plans.size(), 2u);
    EXPECT_EQ(fs::path(s.plans[0].chemin).filename(), "m.mov");  // speeches go last
    EXPECT_EQ(s.plans[0].etiquette, "Yellow");                   // "mairie"
    EXPECT_EQ(s.plans[1].etiquette, "Violet");                   // "discours"
    // The section moves but its name stays, number included.
    EXPECT_EQ(s.marqueurs.at(1).nom, "01 - Discours");
    EXPECT_THROW(monter(racine / "absent", options), montage::MontageImpossible);
}

// The page operation: "premiere" writes the XML and shows its folder; no folder chosen is refused.
TEST(MonterPremiere, PageOperationWritesAndRevealsTheFile) {
    test::TempDir racine;
    copy_to(clip_25(1.0), racine / "01 - Mairie" / "m.mov");
    test::DialoguesScriptes dialogues;
    // Recording the folder replaces opening it, so the test shows no window. The dialogues, this
    // list and the journal are handed to the Api by pointer or reference, and are declared before
    // it so that they outlive it.
    std::vector<fs::path> ouverts;
    std::ostringstream journal;
    app::Api api{app::OptionsApi{
        .dialogues = &dialogues, .ouvrir = [&](const fs::path& p) { ouverts.push_back(p); }, .journal = &journal}};
    // Must come before "deposer", which gives the Api the folder that later calls work on.
    EXPECT_EQ(api.appeler("monter", {{"logiciel", "premiere"}})["ok"], false);
    api.appeler("deposer", {{"chemin", racine.path().string()}});
    const auto resume = api.appeler("monter", {{"logiciel", "premiere"}, {"calques", false}});
    EXPECT_EQ(resume["ok"], true);
    EXPECT_EQ(resume["logiciel"], "premiere");
    EXPECT_TRUE(fs::is_regular_file(resume["fichier"].get<std::string>()));
    // Counts both "monter" calls, so it also proves that the refused one revealed nothing.
    ASSERT_EQ(ouverts.size(), 1u);
    EXPECT_EQ(ouverts[0], fs::path(resume["fichier"].get<std::string>()).parent_path());
}

TEST(MonterPremiere, NothingReadableIsRefusedWithTheRushesNamed) {
    test::TempDir racine;
    const fs::path vide = racine / "01 - A" / "vide.mov";
    test::write_file(vide, "");
    Section section{"01 - A", vide.parent_path(), {vide}, "", true};
    OptionsPremiere options;
    options.calques = false;
    // A try block rather than EXPECT_THROW, because the message itself is checked: it must say
    // where nothing could be placed and how many rushes were unreadable.
    try {
        monter_sections(racine.path(), {section}, options);
        FAIL() << "no error";
    } catch (const montage::MontageImpossible& e) {
        EXPECT_NE(std::string(e.what()).find("Aucun plan à poser sous"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("illisibles : 1"), std::string::npos) << e.what();
    }
    // The refusal must come before anything is written under the document's usual name.
    EXPECT_FALSE(fs::exists(racine / "Premiere" / (racine.path().filename().string() + " — Premiere.xml")));
}

// The same checks hold on real Premiere exports: that is what makes them worth passing.
TEST(XmemlReel, RealExportsPassTheChecksAndTheSchemaOnTheElementsWeUse) {
    const fs::path dossier = test::shared_dir() / "realdata" / "xmeml";
    int liens = 0;
    for (const char* nom : {"otio_premiere_example.xml", "otio_premiere_enable_property.xml",
                            "otio_premiere_generators.xml", "otio_empty_name_tags.xml", "otio_sample_just_track.xml"}) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file((dossier / nom).c_str())) << nom;
        EXPECT_EQ(test::problemes_liens(document), std::vector<std::string>{}) << nom;
        EXPECT_EQ(test::problemes_temps(document), std::vector<std::string>{}) << nom;
        liens += static_cast<int>(document.select_nodes("//link").size());
        // Changes the document in place, so the link and timecode checks and the link count have
        // to run before it, on the export as Premiere wrote it.
        test::reduire_au_schema(document.document_element());
        test::TempDir temporaire;
        const fs::path reduit = temporaire / "reduit.xml";
        ASSERT_TRUE(document.save_file(reduit.c_str()));
        EXPECT_EQ(test::erreurs_schema(reduit), "") << nom;
    }
    // Guards against an empty success: a document without links would pass the link check with
    // nothing examined.
    EXPECT_GT(liens, 400);
}

// The checks are not blind: a document whose audio link counts positions over the whole plan
// list (instead of the items of its own track) is caught, and so is an NTSC flag on 25 fps.
TEST(XmemlReel, ChecksCatchWrongClipIndexAndWrongNtsc) {
    // The media facts are written by hand, so no clip has to be generated: 2 s at 25 fps make 50
    // frames.
    std::map<std::string, InfosMedia> infos;
    InfosMedia avec_son;
    avec_son.duree = 2.0;
    avec_son.images = 50;
    avec_son.canaux = 2;
    InfosMedia sans_son = avec_son;
    sans_son.canaux = 0;
    infos["/a/muet.mov"] = sans_son;
    infos["/a/son.mov"] = avec_son;
    Xmeml xmeml("P", 25.0, 1920, 1080);
    // The mute plan has to come first. The plan with sound is then second in the whole list but
    // first on its audio track, so the two ways of counting give 2 and 1; in the other order both
    // would give 1.
    xmeml.sequence("S", {Plan{"/a/muet.mov", 0, 2, 1, ""}, Plan{"/a/son.mov", 0, 2, 1, ""}}, {}, infos);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xmeml.xml().c_str()));
    // The untouched document must pass first, otherwise the failures provoked below would prove
    // nothing.
    EXPECT_EQ(test::problemes_liens(document), std::vector<std::string>{});
    // The second plan's sound is the first item of its audio track.
    const auto lien = document.select_node("//clipitem[name='son.mov'][sourcetrack]/link[mediatype='audio']").node();
    EXPECT_EQ(lien.child("clipindex").text().as_int(), 1);
    // The node is a handle into the document, so this edits it directly, writing the position in
    // the whole list in place of the one on the track.
    lien.child("clipindex").text().set(2);
    EXPECT_FALSE(test::problemes_liens(document).empty());
    // 25 is not among the time bases that accept the flag (24, 30 and 60). The link broken above
    // does not interfere, as this check looks at rates and timecodes only.
    document.select_node("//sequence/rate/ntsc").node().text().set("TRUE");
    EXPECT_FALSE(test::problemes_temps(document).empty());
}

}  // namespace
}  // namespace vireline::ostravel::premiere
