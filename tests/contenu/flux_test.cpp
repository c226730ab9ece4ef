// The still frames taken from the scoring's decode: the same frames, byte for byte, as the
// one-by-one grabs, and the same scoring measures as the scoring alone.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "derush/analyse_clip.h"
#include "derush/ligne.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/contenu/contenu.h"
#include "ostravel/contenu/contenu_flux.h"
#include "ostravel/contenu/contenu_saisie.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/vision/moteur.h"
#include "support/lecteur_scripte.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::contenu {
namespace {

namespace fs = std::filesystem;

TEST(TempsFlux, FirstKeptTickFollowsTheGrabsRounding) {
    struct Cas {
        double instant_s;
        TempsFlux temps;
        std::int64_t attendu;
    } cas[] = {
        {2.47, {1, 15360, 0}, 37939},        // 37939.2 ticks: to the nearest
        {2.0, {1, 15360, 0}, 30720},         // exactly on a frame time
        {1.22, {1, 30000, 0}, 36600},        // 29.97 fps stream
        {2.468, {1, 15360, 0}, 37939},       // written with two decimals first: 2.47
        {0.0, {1, 12800, 1537031}, 0},       // clip starting late: counted from its start
        {2.47, {1, 12800, 1537031}, 31616},  // round(51289.9968) - round(19673.9968) = 51290 - 19674
        {0.01, {1, 50, 0}, 1},               // half a tick: away from zero, as ffmpeg rounds
        {1.0, {1, 1000, -23220}, 1000},      // negative start (audio priming)
        {0.5, {1001, 30000, 0}, 15},         // coarse time base: 14.985 ticks
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(premier_pts(c.instant_s, c.temps), c.attendu) << c.instant_s << " " << c.temps.base_den;
    }
}

TEST(TempsFlux, TheVideoStreamFfmpegPicksAndTheFilesStart) {
    const TempsFlux t = temps_flux_depuis_json(R"({
        "streams": [
            {"index": 0, "codec_type": "audio", "time_base": "1/48000"},
            {"index": 1, "codec_type": "video", "width": 320, "height": 240, "time_base": "1/600",
             "disposition": {"default": 1, "attached_pic": 0}},
            {"index": 2, "codec_type": "video", "width": 1920, "height": 1080, "time_base": "1/90000",
             "disposition": {"default": 0, "attached_pic": 0}},
            {"index": 3, "codec_type": "video", "width": 4000, "height": 3000, "time_base": "1/90000",
             "disposition": {"default": 0, "attached_pic": 1}}
        ],
        "format": {"start_time": "-0.023220"}})");
    EXPECT_EQ(t.base_num, 1);
    EXPECT_EQ(t.base_den, 600);  // ffmpeg's bonus for the default stream outweighs 1080p over 240p
    EXPECT_EQ(t.debut_us, -23220);
    EXPECT_EQ(
        temps_flux_depuis_json(R"({"streams": [{"codec_type": "video", "time_base": "1/25"}], "format": {}})").debut_us,
        0);
    EXPECT_THROW(temps_flux_depuis_json(R"({"streams": [{"codec_type": "audio", "time_base": "1/48000"}]})"),
                 std::runtime_error);
    EXPECT_THROW(temps_flux_depuis_json("pas du json"), std::runtime_error);
}

TEST(FluxJpeg, SplitsImagesOnTheirMarkersOnly) {
    // SOI, a segment holding FF D9 in its body, the scan header, data with stuffing (FF 00) and a
    // restart marker (FF D0), EOI; then a second image; then a third cut short.
    const std::string une(
        "\xFF\xD8"
        "\xFF\xE0\x00\x06\xFF\xD9\x00\x00"
        "\xFF\xDA\x00\x04\x01\x02"
        "\x11\xFF\x00\x22\xFF\xD0\x33"
        "\xFF\xD9",
        25);
    const std::string deux("\xFF\xD8\xFF\xDA\x00\x02\x44\xFF\xD9", 9);
    const std::string coupee("\xFF\xD8\xFF\xDA\x00\x02\x55\x66", 8);
    const std::string flux = une + deux + coupee;
    const auto images = decouper_jpeg(flux);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], une);
    EXPECT_EQ(images[1], deux);
    EXPECT_TRUE(decouper_jpeg("").empty());
}

TEST(FluxJpeg, KeptFrameTimesFromShowinfoLines) {
    const std::string journal =
        "[Parsed_showinfo_7 @ 0x55] config in time_base: 1/15360, frame_rate: 30/1\n"
        "[Parsed_showinfo_7 @ 0x55] n:   0 pts:      0 pts_time:0       pos: 48 fmt:yuv420p\n"
        "[Parsed_metadata_4 @ 0x56] lavfi.blur=3.2\n"
        "[Parsed_showinfo_7 @ 0x55] n:   1 pts:  37939 pts_time:2.46999 pos: 1 fmt:yuv420p\n"
        "[Parsed_showinfo_7 @ 0x55]   side data - User Data Unregistered:\n"
        "[Parsed_showinfo_7 @ 0x55] n:   2 pts:    -12 pts_time:-0.001\n";
    EXPECT_EQ(pts_gardes(journal), (std::vector<std::int64_t>{0, 37939, -12}));
}

TEST(FluxJpeg, InstantsSharingAFrameShareItAndInstantsPastTheEndGetNone) {
    // Two kept frames; 1.21 s and 1.22 s both fall on the second; 5.00 s is past the last frame.
    const TempsFlux temps{1, 30000, 0};
    const std::string a("\xFF\xD8\xFF\xDA\x00\x02\x01\xFF\xD9", 9), b("\xFF\xD8\xFF\xDA\x00\x02\x02\xFF\xD9", 9);
    const std::string journal =
        "[Parsed_showinfo_1 @ 0x1] n:   0 pts:   6006\n[Parsed_showinfo_1 @ 0x1] n:   1 pts:  37037\n";
    const ImagesSaisies images = associer({0.2, 1.21, 1.22, 5.0}, temps, a + b, journal);
    EXPECT_EQ(images.taille(), 3u);
    ASSERT_TRUE(images.image(0.2));
    EXPECT_EQ(std::string(images.image(0.2)->begin(), images.image(0.2)->end()), a);
    EXPECT_EQ(images.image(1.21), images.image(1.22));
    EXPECT_EQ(std::string(images.image(1.22)->begin(), images.image(1.22)->end()), b);
    EXPECT_EQ(images.image(5.0), nullptr);
    // Images and kept frames that do not pair up are not trusted.
    EXPECT_THROW(associer({0.2}, temps, a, journal), std::runtime_error);
}

// Clips whose pictures start 1.537 s after the file's clock starts: 3.32 s of pictures.
//   sans_son: video alone, shifted on writing; the MP4 length then counts the shift (4.858 s).
//   son_decale: sound and pictures shifted together (the file starts with the sound, 24 ms earlier).
//   son_avant_apres: sound from 0 to 6 s around the pictures, which are copied in shifted.
struct ClipTardif {
    fs::path chemin;
    double images_debut_s;  // first picture, from the file's start
    double images_fin_s;    // end of the last picture, from the file's start
};

std::vector<ClipTardif> clips_tardifs() {
    auto video = [](std::vector<std::string> entrees, std::vector<std::string> sortie) {
        std::vector<std::string> v = {"-f", "lavfi", "-i", "testsrc2=s=192x108:r=25"};
        v.insert(v.end(), entrees.begin(), entrees.end());
        for (const char* a : {"-t", "3.32", "-vf", "noise=alls=10:allf=t", "-c:v", "libx264", "-preset", "veryfast",
                              "-pix_fmt", "yuv420p"}) {
            v.push_back(a);
        }
        v.insert(v.end(), sortie.begin(), sortie.end());
        return v;
    };
    const fs::path images = test::generated_media("tardif_images.mp4", video({}, {}));
    const fs::path son =
        test::generated_media("tardif_son_6s.m4a", {"-f", "lavfi", "-i", "sine=duration=6", "-c:a", "aac"});
    return {
        {test::generated_media("tardif_sans_son.mp4", video({}, {"-output_ts_offset", "1.537"})), 0.0, 3.32},
        {test::generated_media("tardif_son_decale.mp4", video({"-f", "lavfi", "-i", "sine=duration=3.32"},
                                                              {"-c:a", "aac", "-output_ts_offset", "1.537"})),
         0.024, 3.344},
        {test::generated_media("tardif_son_avant_apres.mov",
                               {"-itsoffset", "1.537", "-i", images.string(), "-i", son.string(), "-c", "copy"}),
         1.537, 4.857},
    };
}

// Clips whose timing differs: frame rates, time bases, B-frames, a late start, 10-bit HEVC.
std::vector<fs::path> clips_de_timing() {
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    auto clip = [&](const std::string& nom, const std::string& source, const std::string& duree,
                    std::vector<std::string> codage) {
        std::vector<std::string> args = {"-f", "lavfi", "-i", source, "-t", duree, "-vf", "noise=alls=10:allf=t"};
        args.insert(args.end(), codage.begin(), codage.end());
        return test::generated_media(nom, args);
    };
    auto avec = [&](std::vector<std::string> extra) {
        std::vector<std::string> v = h264;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    const fs::path camera = test::shared_dir() / "realdata" / "camera";
    std::vector<fs::path> clips = {
        clip("flux_30.mp4", "testsrc2=s=192x108:r=30", "10.5", h264),
        clip("flux_2997_bframes.mov", "testsrc2=s=192x108:r=30000/1001", "4", avec({"-bf", "3"})),
        clip("flux_hevc10.mp4", "testsrc2=s=160x120:r=50", "2.2",
             {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1"}),
        // Real cameras: a 1/600 base with data tracks (iPhone), an odd base (Canon AVI). Not the Sony MTS: there a
        // seek lands between key frames of an open GOP and the one-by-one grabs decode damaged frames, which the
        // continuous decode does not.
        camera / "apple_iphone6_with-gps.mov",
        camera / "canon_MVI_4823.AVI",
    };
    for (const ClipTardif& c : clips_tardifs()) clips.push_back(c.chemin);
    return clips;
}

TEST(FluxJpeg, EveryFrameOfTheReadingIsTheGrabsFrameAndTheScoreIsUnchanged) {
    const fondation::config::BeatSettings settings;
    for (const fs::path& clip : clips_de_timing()) {
        SCOPED_TRACE(clip.filename().string());
        const std::string chemin = clip.string();
        const double duree = beat::probe_duration(chemin);
        const TempsFlux temps = temps_flux(chemin);
        const std::vector<double> instants = instants_de_lecture(plage_images(temps, duree));
        std::vector<std::int64_t> seuils;
        for (double t : instants) seuils.push_back(premier_pts(t, temps));
        std::vector<std::string> commande = {fondation::find_tool("ffmpeg")};
        auto args = beat::scoring_arguments_with_branch(chemin, settings, branche_images(seuils), sortie_images());
        commande.insert(commande.end(), args.begin(), args.end());
        const fondation::RunResult r = fondation::run(commande);
        ASSERT_EQ(r.returncode, 0) << r.stderr_text;

        const beat::ShotScore seul = beat::analyze_clip(chemin, settings);
        const beat::ShotScore ensemble = beat::score_from_run(chemin, r.returncode, r.stderr_text, settings);
        EXPECT_EQ(ensemble.sharpness, seul.sharpness);
        EXPECT_EQ(ensemble.motion, seul.motion);
        EXPECT_EQ(ensemble.brightness, seul.brightness);

        const ImagesSaisies images = associer(instants, temps, r.stdout_text, r.stderr_text);
        test::TempDir dossier;
        int comparees = 0;
        for (double t : instants) {
            const fs::path jpeg = dossier / "grab.jpg";
            ASSERT_TRUE(saisir_image(chemin, t, jpeg)) << t;
            const std::string attendu = test::read_file(jpeg);
            const OctetsJpeg image = images.image(t);
            ASSERT_NE(image, nullptr) << t;
            EXPECT_EQ(std::string(image->begin(), image->end()), attendu) << "instant " << t;
            ++comparees;
        }
        EXPECT_EQ(comparees, static_cast<int>(instants.size()));
    }
}

// With a reader that sees a dominant face with closed eyes everywhere, every pass runs (samples,
// eye pass, face-to-camera confirmation): the rows and every call made to the reader are the same
// whichever way the frames come.
TEST(LignesUnePasse, SameRowsAndSameReaderCallsBothWays) {
    const nlohmann::json visage = {{"boite", {0.35, 0.3, 0.3, 0.35}},
                                   {"lacet", 0.1},
                                   {"qualite", 0.7},
                                   {"expressions", {{"Smile", 0.8}, {"Neutral", 0.1}}},
                                   {"regard", "Camera"},
                                   {"oeil_gauche", {{0.1, 0.5}, {0.3, 0.51}}}};
    const nlohmann::json image = {
        {"humains", {0.9}}, {"etiquettes", {{"people", 0.7}}}, {"visages", {visage}}, {"empreinte", {0.5, 0.25}}};
    std::vector<fs::path> clips = clips_de_timing();
    clips.push_back(test::audio_only_mov());  // no video: scored as unreadable both ways
    for (const fs::path& clip : clips) {
        SCOPED_TRACE(clip.filename().string());
        auto par_image = std::make_shared<test::LecteurScripte>(nlohmann::json{{"clips", {{"*", {{"*", image}}}}}});
        auto une_passe = std::make_shared<test::LecteurScripte>(nlohmann::json{{"clips", {{"*", {{"*", image}}}}}});
        nlohmann::json attendu, obtenu;
        {
            vision::LecteurInstalle installe(par_image);
            attendu = derush::ligne_en_json(derush::analyser_clip(clip.string(), derush::Saisie::image_par_image));
        }
        {
            vision::LecteurInstalle installe(une_passe);
            obtenu = derush::ligne_en_json(derush::analyser_clip(clip.string(), derush::Saisie::une_passe));
        }
        EXPECT_EQ(obtenu, attendu);
        const auto a = par_image->appels(), b = une_passe->appels();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(fmt::format("{:.2f}", a[i].instant_s), fmt::format("{:.2f}", b[i].instant_s)) << i;
            EXPECT_EQ(a[i].demande.requetes, b[i].demande.requetes) << i;
        }
        if (attendu.value("error", "").empty()) {
            EXPECT_TRUE(attendu.contains("etiquettes")) << attendu.dump();
        }
        if (clip.filename().string().ends_with("flux_30.mp4")) {
            // 3 samples, the print of the middle one, 8 eye frames, 12 face-to-camera frames.
            EXPECT_EQ(a.size(), 24u);
            EXPECT_EQ(attendu.value("face_camera", false), true);
        }
    }
}

TEST(PlageImages, ThePicturesSpanFromTheVideoStreamsStartToTheEarlierEnd) {
    struct Cas {
        const char* quoi;
        const char* flux_video;  // the video stream's timing entries
        const char* format;
        double duree_fichier_s;
        PlageImages attendue;
        // clang-format off
    } cas[] = {
        {"pictures and file alike", R"("start_time": "0.000000", "duration": "10.000000")",
         R"({"start_time": "0.000000", "duration": "10.000000"})", 10.0, {0.0, 10.0}},
        {"MP4 length counting the pictures' late start", R"("start_time": "1.537031", "duration": "3.320000")",
         R"({"start_time": "1.537031", "duration": "4.858000"})", 4.858, {0.0, 3.32}},
        {"sound before and after the pictures", R"("start_time": "1.537031", "duration": "3.320000")",
         R"({"start_time": "0.000000", "duration": "6.000000"})", 6.0, {1.537031, 3.32}},
        {"no stream length (Matroska): up to the file's end", R"("start_time": "1.560000")",
         R"({"start_time": "0.000000", "duration": "4.923000"})", 4.923, {1.56, 3.363}},
        {"audio priming before the pictures", R"("start_time": "0.000000", "duration": "4.000000")",
         R"({"start_time": "-0.023220", "duration": "4.046440"})", 4.04644, {0.02322, 4.0}},
        {"stream longer than the file: the file's end", R"("start_time": "0.000000", "duration": "9.000000")",
         R"({"start_time": "0.000000", "duration": "8.000000"})", 8.0, {0.0, 8.0}},
        {"no file length in the probe: the probed length", R"("start_time": "2.000000")", R"({"start_time": "0.000000"})",
         5.0, {2.0, 3.0}},
        {"no timing at all: the whole file", "", "{}", 5.0, {0.0, 5.0}},
        {"pictures starting after the file's end: the whole file", R"("start_time": "7.000000")",
         R"({"start_time": "0.000000", "duration": "5.000000"})", 5.0, {0.0, 5.0}},
    };
    // clang-format on
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        const std::string json = fmt::format(
            R"({{"streams": [{{"codec_type": "video", "width": 16, "height": 16, "time_base": "1/12800"{}{}}}], "format": {}}})",
            *c.flux_video ? ", " : "", c.flux_video, c.format);
        const PlageImages p = plage_images(temps_flux_depuis_json(json), c.duree_fichier_s);
        EXPECT_NEAR(p.debut_s, c.attendue.debut_s, 1e-9);
        EXPECT_NEAR(p.duree_s, c.attendue.duree_s, 1e-9);
    }
    // The instants of every pass lie on the pictures: shifted by their start, spread over their length.
    const auto instants = instants_de_lecture({1.5, 3.0});
    ASSERT_EQ(instants.size(), 3u + OEIL_IMAGES);
    EXPECT_DOUBLE_EQ(instants[0], 1.5 + 0.2 * 3.0);
    EXPECT_DOUBLE_EQ(instants[3], 1.5 + 3.0 * 0.5 / OEIL_IMAGES);
    EXPECT_DOUBLE_EQ(instants.back(), 1.5 + 3.0 * 7.5 / OEIL_IMAGES);
}

// A clip whose pictures start late: its length counts time without pictures, and instants
// spread over that length fell before the first picture (the same frame read several times) or
// past the last one (no frame, one sample and three eye frames lost). Both ways now read every
// frame, all on the pictures, the same frames.
TEST(PlageImages, AClipWhosePicturesStartLateIsReadOnItsPicturesBothWays) {
    const nlohmann::json visage = {{"boite", {0.35, 0.3, 0.3, 0.35}}, {"oeil_gauche", {{0.1, 0.5}, {0.3, 0.51}}}};
    const nlohmann::json image = {{"humains", {0.9}}, {"visages", {visage}}, {"empreinte", {0.5}}};
    for (const ClipTardif& c : clips_tardifs()) {
        SCOPED_TRACE(c.chemin.filename().string());
        const double duree = beat::probe_duration(c.chemin.string());
        const PlageImages plage = plage_images(temps_flux(c.chemin.string()), duree);
        EXPECT_NEAR(plage.debut_s, c.images_debut_s, 0.001);
        EXPECT_NEAR(plage.debut_s + plage.duree_s, c.images_fin_s, 0.001);
        for (derush::Saisie saisie : {derush::Saisie::image_par_image, derush::Saisie::une_passe}) {
            auto lecteur = std::make_shared<test::LecteurScripte>(nlohmann::json{{"clips", {{"*", {{"*", image}}}}}});
            vision::LecteurInstalle installe(lecteur);
            const derush::LigneAnalyse ligne = derush::analyser_clip(c.chemin.string(), saisie);
            EXPECT_TRUE(ligne.error.empty()) << ligne.error;
            // 3 samples, the print of the middle one, 8 eye frames: every frame was had.
            const auto appels = lecteur->appels();
            EXPECT_EQ(appels.size(), 12u);
            for (const auto& a : appels) {
                EXPECT_GE(a.instant_s, c.images_debut_s) << a.instant_s;
                EXPECT_LT(a.instant_s, c.images_fin_s) << a.instant_s;
            }
        }
    }
}

TEST(InstantsDeLecture, SamplesThenTheEyePassThenTheFaceToCameraPass) {
    EXPECT_EQ(instants_de_lecture({0.0, 0.0}), (std::vector<double>{0.0}));
    EXPECT_EQ(instants_de_lecture({0.0, 4.0}).size(), 3u + OEIL_IMAGES);
    EXPECT_EQ(instants_de_lecture({0.0, 9.99}).size(), 3u + OEIL_IMAGES);
    const auto longs = instants_de_lecture({0.0, 12.0});
    ASSERT_EQ(longs.size(), 3u + OEIL_IMAGES + FACE_IMAGES);
    EXPECT_DOUBLE_EQ(longs[3], 12.0 * 0.5 / OEIL_IMAGES);
    EXPECT_DOUBLE_EQ(longs.back(), 12.0 * 11.5 / FACE_IMAGES);
}

}  // namespace
}  // namespace vireline::ostravel::contenu
