// The sorter as an editor runs it: the real executable on a folder of generated rushes.
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "derush/analyse.h"
#include "derush/csv.h"
#include "derush/scan.h"
#include "ostravel/fondation/ffmpeg.h"
#include "support/media.h"
#include "support/modeles_essai.h"
#include "support/temp_dir.h"

namespace vireline::derush {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Sortie {
    int status;
    std::string out;
    std::string err;
};

Sortie vireline(const std::vector<std::string>& args, const fs::path& home,
                const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> command = {test::vireline_exe().string()};
    command.insert(command.end(), args.begin(), args.end());
    ostravel::fondation::RunOptions options;
    options.extra_env = env;
    // HOME is set after the caller's variables and so wins over an entry of the same name in env:
    // the program takes the test's folder for the user's home.
    options.extra_env["HOME"] = home.string();
    auto r = ostravel::fondation::run(command, options);
    return {r.returncode, r.stdout_text, r.stderr_text};
}

std::map<fs::path, std::string> fingerprints(const fs::path& root) {
    std::map<fs::path, std::string> prints;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Files whose names begin with this prefix are left out: the report and the undo file are
        // written among the rushes, and would otherwise make before and after differ though no
        // clip had changed.
        if (e.is_regular_file() && e.path().filename().string().rfind("Ostravel_derush", 0) != 0) {
            prints[e.path()] = test::file_fingerprint(e.path());
        }
    }
    return prints;
}

// Rushes with every kind of trouble a card can hold.
class Trieur : public ::testing::Test {
protected:
    // Thirteen files: eleven with a video extension, three of which cannot be scored (an empty
    // file, a text and a sound track alone), then a text file and a photo. The counts expected in
    // the test below rest on this set.
    void SetUp() override {
        const fs::path r = rushes.path();
        test::copy_to(test::sharp_moving_clip(), r / "plan net 1.mp4");
        // The semicolon and the quotes are what the report uses to part and enclose its fields, so
        // this name is found again only if they are escaped.
        test::copy_to(test::sharp_moving_clip(4.0), r / "plan;net \"2\".mp4");
        test::copy_to(test::blurred_clip(), r / "flou.mp4");
        test::copy_to(test::dark_clip(), r / "sombre.mp4");
        test::copy_to(test::static_clip(), r / "fixe.MP4");
        test::write_file(r / "vide.mp4", "");
        test::write_file(r / "texte.mov", "ceci n'est pas une vidéo\n");
        test::copy_to(test::audio_only_mov(), r / "son.mov");
        // A transport stream cut in the middle still yields what was recorded.
        fs::path ts = test::generated_media(
            "sharp.ts", {"-i", test::sharp_moving_clip(4.0).string(), "-c", "copy", "-f", "mpegts"});
        std::string data = test::read_file(ts);
        // Transport packets are 188 bytes, so the extra 77 puts the cut inside a packet whenever
        // half the size falls on a packet boundary: 188,000 bytes would give 94,077, which is 500
        // packets and 77 bytes.
        test::write_file(r / "coupé.mts", data.substr(0, data.size() / 2 + 77));
        // The same accented folder name in its two Unicode spellings.
        test::copy_to(test::sharp_moving_clip(), r / "C\xC3\xA9r\xC3\xA9monie" / "nfc.mp4");
        // Here é is a plain e followed by a combining accent (CC 81), in the line above a single
        // character (C3 A9). They look alike but differ in bytes, and the report must give both
        // back as they were.
        test::copy_to(test::static_clip(), r / "Ce\xCC\x81re\xCC\x81monie" / "nfd.mp4");
        test::write_file(r / "notes.txt", "pas une vidéo");
        test::write_file(r / "photo.jpg", "jpeg");
    }

    // Needs a run to have written the report. The first three bytes, the byte order mark, are
    // checked and then cut off: left in, they would become part of the first field. Record 0 is
    // the header.
    std::vector<std::vector<std::string>> report() const {
        std::string text = test::read_file(rushes / REPORT_NAME);
        EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
        return csv::lire(text.substr(3), ';');
    }

    TempDir home;
    TempDir rushes;
};

TEST_F(Trieur, AnalysesReportsSortsAndUndoes) {
    const auto before = fingerprints(rushes.path());
    ASSERT_EQ(before.size(), 13u);

    Sortie analysis = vireline({rushes.path().string(), "--workers", "3"}, home.path());
    ASSERT_EQ(analysis.status, 0) << analysis.out << analysis.err;
    EXPECT_NE(
        analysis.out.find("11 clip(s) à analyser dans " + rushes.path().string() + " (1 photo(s) à ranger à part)"),
        std::string::npos)
        << analysis.out;
    EXPECT_NE(analysis.out.find("Analyse sur 3 process en parallèle…"), std::string::npos);
    EXPECT_NE(analysis.out.find(" Résultat du dérush"), std::string::npos);
    EXPECT_NE(analysis.out.find("  TOTAL                          11 clips"), std::string::npos) << analysis.out;
    EXPECT_NE(analysis.out.find("(aucun fichier déplacé — relance avec --apply pour trier réellement)"),
              std::string::npos);
    EXPECT_EQ(fingerprints(rushes.path()), before) << "an analysis moves nothing";

    auto records = report();
    // The header and eleven clips. Rows are then looked up by file name, which works because no
    // two rushes share one, even across folders; the header is skipped.
    ASSERT_EQ(records.size(), 12u);
    std::map<std::string, std::vector<std::string>> by_name;
    for (size_t i = 1; i < records.size(); ++i) {
        ASSERT_EQ(records[i].size(), 22u);
        by_name[records[i][0]] = records[i];
    }
    for (const char* unreadable : {"vide.mp4", "texte.mov", "son.mov"}) {
        const auto& r = by_name.at(unreadable);
        EXPECT_EQ(r[3], "Non analyses") << unreadable;
        EXPECT_EQ(r[4], "0,000");
        EXPECT_FALSE(r[8].empty()) << unreadable;
        EXPECT_EQ(r[8].find('\n'), std::string::npos);
    }
    EXPECT_EQ(by_name.at("son.mov")[2], "2,0") << "the probed duration stays when only the scoring failed";
    // Every failure says what is wrong, not only which tool failed.
    EXPECT_EQ(by_name.at("vide.mp4")[8], "Fichier vide (0 octet).");
    EXPECT_EQ(by_name.at("texte.mov")[8], "ffprobe a échoué sur " + (rushes / "texte.mov").string() + ": " +
                                              (rushes / "texte.mov").string() +
                                              ": Invalid data found when processing input");
    for (const char* readable : {"plan net 1.mp4", "plan;net \"2\".mp4", "flou.mp4", "sombre.mp4", "fixe.MP4",
                                 "coupé.mts", "nfc.mp4", "nfd.mp4"}) {
        EXPECT_NE(by_name.at(readable)[3], "Non analyses") << readable << ": " << by_name.at(readable)[8];
    }
    // The report writes a decimal comma, at which stod would stop in the default locale: "0,812"
    // would be read as 0.
    auto real = [&](const char* name, int column) {
        std::string v = by_name.at(name)[column];
        std::replace(v.begin(), v.end(), ',', '.');
        return std::stod(v);
    };
    EXPECT_GT(real("plan net 1.mp4", 5), real("flou.mp4", 5) + 0.2) << "sharpness";
    EXPECT_LT(real("sombre.mp4", 7), 0.2) << "exposure of the dark clip";
    EXPECT_LT(real("fixe.MP4", 6), real("plan net 1.mp4", 6)) << "motion";
    // The blurred and the dark clip are unusable whatever their composite, and say why.
    for (const auto& [name, reason] :
         std::map<std::string, std::string>{{"flou.mp4", "flou"}, {"sombre.mp4", "trop sombre"}}) {
        EXPECT_EQ(by_name.at(name)[3], "Reject - Flou ou exposition") << name;
        EXPECT_EQ(by_name.at(name)[21], reason) << name;
    }
    EXPECT_EQ(by_name.at("plan net 1.mp4")[21], "");
    EXPECT_NE(analysis.out.find("  Écartés          : "), std::string::npos) << analysis.out;
    EXPECT_EQ(analysis.out.find("aucun clip sous le seuil de rejet"), std::string::npos) << analysis.out;
    EXPECT_EQ(by_name.at("nfc.mp4")[1], "C\xC3\xA9r\xC3\xA9monie");
    EXPECT_EQ(by_name.at("nfd.mp4")[1], "Ce\xCC\x81re\xCC\x81monie");
    // Best first; unreadable rows last.
    for (size_t i = 2; i < records.size(); ++i) EXPECT_GE(records[i - 1][4], records[i][4]);

    Sortie apply = vireline({rushes.path().string(), "--apply", "--workers", "2"}, home.path());
    ASSERT_EQ(apply.status, 0) << apply.out << apply.err;
    EXPECT_NE(apply.out.find("11 fichier(s) déplacé(s)."), std::string::npos) << apply.out;
    EXPECT_NE(apply.out.find("Pour tout annuler : "), std::string::npos);
    EXPECT_TRUE(fs::exists(rushes / "Non analyses" / "vide.mp4"));
    // The category comes from the report read before the sort, so the apply run must reach the
    // same one for this clip. The folder is made beside the clip, not at the root.
    EXPECT_TRUE(fs::exists(rushes / "C\xC3\xA9r\xC3\xA9monie" / by_name.at("nfc.mp4")[3] / "nfc.mp4"));
    EXPECT_TRUE(fs::exists(rushes / "photo.jpg")) << "a quality sort leaves photos";
    // Kept to compare after the next run, which must not replace it: with an empty one, this sort
    // could no longer be undone.
    const std::string undo_text = test::read_file(rushes / UNDO_NAME);

    // Sorted by quality: nothing left to analyse, and the undo file stays as it was.
    Sortie again = vireline({rushes.path().string(), "--apply"}, home.path());
    // The clips are still below the folder, but inside category folders that the search passes
    // over, so the run ends as it would on a folder without video: status 1.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("Aucun fichier vidéo trouvé sous " + rushes.path().string() + "."), std::string::npos);
    EXPECT_EQ(test::read_file(rushes / UNDO_NAME), undo_text);

    Sortie undo = vireline({"--undo", (rushes / UNDO_NAME).string()}, home.path());
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_NE(undo.out.find("11/11 fichier(s) remis à leur place d'origine."), std::string::npos) << undo.out;
    // The map holds full paths and content fingerprints, so equality means that, apart from the
    // sorter's own files, nothing is missing, added, renamed or altered.
    EXPECT_EQ(fingerprints(rushes.path()), before);
    for (const auto& category :
         {"Meilleurs plans", "Haute énergie", "Plans calmes", "Reject - Flou ou exposition", "Non analyses"}) {
        EXPECT_FALSE(fs::exists(rushes / category)) << category;
    }
}

struct ArgumentCase {
    std::vector<std::string> args;
    int status;
    std::string message;
};

TEST(TrieurArguments, RefusesWhatCannotWork) {
    TempDir home, empty;
    test::write_file(empty / "notes.txt", "");
    // Status 2 is for a command line that makes no sense, 1 for one that is well formed but names
    // something that cannot be used. The folder given with "--workers 0" and with the unknown type
    // holds no video either, so getting 2 there shows that options are checked before the folder
    // is searched.
    const std::vector<ArgumentCase> cases = {
        {{"--apply"}, 2, "indique le dossier de rushs (ou --undo)."},
        {{empty.path().string(), "--workers", "0"}, 2, "--workers doit valoir au moins 1."},
        {{empty.path().string(), "--type", "anniversaire"}, 2, "type de tournage inconnu"},
        {{empty.path().string(), "--inconnu"}, 2, "--inconnu"},
        {{(empty / "notes.txt").string()}, 1, (empty / "notes.txt").string() + " n'est pas un dossier."},
        {{empty.path().string()}, 1, "Aucun fichier vidéo trouvé sous " + empty.path().string() + "."},
        {{"--undo", (empty / "absent.csv").string()}, 1, "Impossible de lire le fichier d'annulation"},
    };
    for (const auto& c : cases) {
        Sortie s = vireline(c.args, home.path());
        EXPECT_EQ(s.status, c.status) << c.args[0] << "\n" << s.out << s.err;
        EXPECT_NE((s.out + s.err).find(c.message), std::string::npos) << c.message << "\n" << s.out << s.err;
    }
    Sortie help = vireline({"--help"}, home.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Dérush d'un dossier de rushs, méthode Pulsora."), std::string::npos);
    EXPECT_NE(help.out.find("Annuler un --apply à partir de son fichier undo"), std::string::npos);
}

TEST(RealRecordings, CameraClipsAreAnalysed) {
    const fs::path camera = test::shared_dir() / "realdata" / "camera";
    if (!fs::is_directory(camera)) GTEST_SKIP() << "no real recordings here";
    std::vector<std::string> files;
    for (const auto& p : find_video_files_recursive(camera)) files.push_back(p.string());
    // An exact count, so that a recording missed by the search fails here rather than going
    // unscored in silence.
    ASSERT_EQ(files.size(), 5u);
    std::ostringstream console;
    auto rows = analyze_all(files, 2, {}, OptionsAnalyse{.console = &console});
    for (const auto& r : rows) {
        // The Android clip's video lasts 0.1 s, less than one analysis interval: still scored.
        EXPECT_EQ(r.error, "") << r.path;
        EXPECT_GT(r.duration, 0.1) << r.path;
        EXPECT_GT(r.sharpness, 0.0) << r.path;
        EXPECT_NE(r.category, "Reject - Flou ou exposition") << r.path << ": " << r.motif_rejet.value_or("");
    }
}

TEST(RealRecordings, WithoutModelsTheTagsAreReportedAndATripIsSortedByDay) {
    const fs::path camera = test::shared_dir() / "realdata" / "camera";
    if (!fs::is_directory(camera)) GTEST_SKIP() << "no real recordings here";
    TempDir home, xdg, rushes;
    // Card names, so that the name rule speaks where the tags do not.
    struct Cas {
        const char* original;
        const char* nom;
        const char* camera;
        const char* date;  // as the report writes it, in UTC
    };
    const Cas cas[] = {
        {"android601_with-gps.mp4", "VID_20170222.mp4", "", "2017-02-22 08:20:28"},
        {"apple_iphone6_with-gps.mov", "IMG_0001.MOV", "iPhone 6", "2019-07-24 08:25:40"},
        {"canon_MVI_4823.AVI", "MVI_4823.AVI", "Canon", "2012-09-10 20:52:00"},
        {"gopro_karma.mp4", "GOPR0001.MP4", "GoPro", "2017-04-17 19:27:57"},
        {"sony_ILCE-7M3.mts", "C0001.MTS", "Sony", "2024-09-24 12:00:00"},  // no tag: the file's time
    };
    // The originals' names give the maker away, so the clips are copied under the plain names that
    // cameras write.
    for (const auto& c : cas) test::copy_to(camera / c.original, rushes / "CARTE" / c.nom);
    const double sony_s = 1'727'179'200.0;  // 2024-09-24 12:00:00 UTC
    // The access time, then the modification time, the order utimensat takes. This has to follow
    // the copy and come before the runs, as C0001.MTS has no date tag and its row must show noon
    // on 24 September 2024.
    const struct timespec times[2] = {{static_cast<time_t>(sony_s), 0}, {static_cast<time_t>(sony_s), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (rushes / "CARTE" / "C0001.MTS").c_str(), times, 0), 0);
    // No model in the cache and none to download: the images are not read.
    std::map<std::string, std::string> env = test::environnement_modeles(xdg.path());
    // Keeps the local day equal to the day in the table. Four hours east, for example, the Canon
    // clip's 20:52 on 10 September would already be the 11th.
    env["TZ"] = "UTC";

    // Without a type and without models the run still succeeds; it says why no sequence sort is
    // offered and names the option that needs dates only.
    Sortie sans_type = vireline({rushes.path().string(), "--workers", "2"}, home.path(), env);
    ASSERT_EQ(sans_type.status, 0) << sans_type.out << sans_type.err;
    EXPECT_EQ(sans_type.out.find("macOS"), std::string::npos) << sans_type.out;
    EXPECT_NE(sans_type.out.find("(rangement par séquence indisponible : le contenu des images n'a pas été lu ("),
              std::string::npos)
        << sans_type.out;
    EXPECT_NE(sans_type.out.find("--type voyage range par jour d'après les dates des clips)"), std::string::npos)
        << sans_type.out;

    // Neither run has --apply, so the clips are still under CARTE for this one, and the report
    // read below is the one it wrote last.
    Sortie voyage = vireline({rushes.path().string(), "--workers", "2", "--type", "voyage"}, home.path(), env);
    ASSERT_EQ(voyage.status, 0) << voyage.out << voyage.err;
    EXPECT_NE(voyage.out.find(" Tournage reconnu : Voyage / séjour"), std::string::npos) << voyage.out;
    std::string text = test::read_file(rushes / REPORT_NAME);
    std::map<std::string, std::vector<std::string>> by_name;
    for (const auto& record : csv::lire(text.substr(3), ';')) by_name[record[0]] = record;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const auto& r = by_name.at(c.nom);
        EXPECT_EQ(r[8], "");
        EXPECT_EQ(r[11], c.camera);
        EXPECT_EQ(r[18], c.date);
        EXPECT_EQ(r[20], "") << "no drone among them";
        // The day folder of the clip's own date ("Jour N - dd.mm/01 - …"), never B-roll.
        const std::string jour = std::string(c.date).substr(8, 2) + "." + std::string(c.date).substr(5, 2);
        // The date "2017-02-22 08:20:28" gives "22.02", so that clip's sequence must start with
        // "Jour " and contain " - 22.02/". The slash shows that the sequence lies inside the day
        // folder.
        EXPECT_EQ(r[9].rfind("Jour ", 0), 0u) << r[9];
        EXPECT_NE(r[9].find(" - " + jour + "/"), std::string::npos) << r[9];
        EXPECT_EQ(r[10], "");
    }

    // Forced with --qualite, the type is not silently dropped.
    Sortie qualite = vireline({rushes.path().string(), "--qualite", "--type", "voyage"}, home.path(), env);
    // The ignored type is a warning and not an error: the run still ends with 0.
    ASSERT_EQ(qualite.status, 0) << qualite.err;
    EXPECT_NE(qualite.out.find("(--type voyage ignoré : --qualite range par qualité, pas par séquence)"),
              std::string::npos)
        << qualite.out;
}

}  // namespace
}  // namespace vireline::derush
