// Rates, timecodes, texts, paths and probes of the Premiere export.

#include <gtest/gtest.h>

#include "ostravel/premiere/base_temps.h"
#include "ostravel/premiere/infos.h"
#include "ostravel/premiere/texte_xml.h"
#include "ostravel/premiere/xmeml.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::premiere {
namespace {

TEST(BaseTemps, NtscOnlyNearThousandOverThousandOne) {
    struct Cas {
        double cadence;
        int timebase;
        bool ntsc;
    };
    const Cas cas[] = {{29.97, 30, true},  {25.0, 25, false},    {23.976, 24, true}, {59.94, 60, true},
                       {24.99, 25, false}, {30.0003, 30, false}, {50.0, 50, false},  {29.98, 30, false},
                       {47.952, 48, true}, {119.88, 120, true},  {0.0, 25, false}};
    for (const Cas& c : cas) {
        const BaseTemps base = base_temps(c.cadence);
        EXPECT_EQ(base.timebase, c.timebase) << c.cadence;
        EXPECT_EQ(base.ntsc, c.ntsc) << c.cadence;
    }
}

TEST(Timecode, ReadsNonDropAndDropFrameLikePremiere) {
    struct Cas {
        std::string texte;
        double cadence;
        std::optional<std::int64_t> image;
        std::string ecrit;
    };
    const Cas cas[] = {
        {"00:00:41:00", 24.0, 984, "00:00:41:00"},       // a real Premiere export
        {"00;04;43;15", 29.97, 8497, "00;04;43;15"},     // a real Premiere export, drop-frame
        {"19:26:48:04", 29.97, 2100244, "19:26:48:04"},  // GoPro tag, non-drop at 29.97
        {"01:00:00;00", 29.97, 107892, "01;00;00;00"},   // drop-frame hour
        {"10:00:00:00", 25.0, 900000, "10:00:00:00"},
        {"00:01:00;00", 29.97, std::nullopt, ""},  // frames 0 and 1 do not exist there
        {"00:00:00:25", 25.0, std::nullopt, ""},   // beyond the base
        {"garbage", 25.0, std::nullopt, ""},
        {"00:00:10;05", 25.0, 255, "00:00:10:05"},  // ";" at 25 fps cannot be drop-frame
    };
    for (const Cas& c : cas) {
        const auto tc = lire_timecode(c.texte, base_temps(c.cadence));
        ASSERT_EQ(tc.has_value(), c.image.has_value()) << c.texte;
        if (!tc) continue;
        EXPECT_EQ(tc->image, *c.image) << c.texte;
        EXPECT_EQ(tc->texte, c.ecrit) << c.texte;
    }
}

TEST(UrlFichier, PercentEncodesUtf8BytesPerRfc3986) {
    const std::pair<std::string, std::string> cas[] = {
        {"/Volumes/T5/Mariage 11/P1.MOV", "file://localhost/Volumes/T5/Mariage%2011/P1.MOV"},
        {"/a/Soire\xCC\x81"
         "e/x.mov",
         "file://localhost/a/Soire%CC%81e/x.mov"},  // decomposed é kept as is
        {"/a/Soir\xC3\xA9"
         "e/x.mov",
         "file://localhost/a/Soir%C3%A9e/x.mov"},
        {"/a/R&D <1> \"q\" 'x'.mov", "file://localhost/a/R%26D%20%3C1%3E%20%22q%22%20%27x%27.mov"},
        {"/a/\xF0\x9F\x8E\x89.mp4", "file://localhost/a/%F0%9F%8E%89.mp4"},
        {"/a/50%+#?.mov", "file://localhost/a/50%25%2B%23%3F.mov"},
        {"C:\\Rushes\\a~b_c-d.mov", "file://localhost/C%3A/Rushes/a~b_c-d.mov"},
    };
    for (const auto& [chemin, url] : cas) EXPECT_EQ(url_fichier(chemin), url) << chemin;
}

TEST(TexteXml, DropsWhatXml10ForbidsAndCutsByCodePoints) {
    EXPECT_EQ(texte_xml(std::string("a\x01"
                                    "b\x1F"
                                    "c\td\ne",
                                    10)),
              "abc\td\ne");
    EXPECT_EQ(texte_xml("ok\xEF\xBF\xBE\xEF\xBF\xBF!"), "ok!");  // U+FFFE, U+FFFF
    EXPECT_EQ(texte_xml("bad\xC3(\xED\xA0\x80x"), "bad(x");      // broken UTF-8, surrogate
    EXPECT_EQ(texte_xml("f\xC3\xAAte \xF0\x9F\x8E\x89"), "f\xC3\xAAte \xF0\x9F\x8E\x89");
    const std::string phrase = std::string(59, 'a') + "\xF0\x9F\x8E\x89" + "bc";
    EXPECT_EQ(premiers_caracteres(phrase, 60), std::string(59, 'a') + "\xF0\x9F\x8E\x89");
    EXPECT_EQ(premiers_caracteres(phrase, 59), std::string(59, 'a'));
    EXPECT_EQ(premiers_caracteres("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
}

TEST(LireInfos, AverageRateRealSampleRateTimecodeAndRefusals) {
    // Sony AVCHD: r_frame_rate 50 for 25 images a second.
    auto sony = lire_infos(R"({"streams":[{"codec_type":"video","width":1920,"height":1080,"r_frame_rate":"50/1",
        "avg_frame_rate":"25/1"},{"codec_type":"audio","sample_rate":"48000","channels":2}],"format":{"duration":"0.544"}})");
    ASSERT_TRUE(sony);
    EXPECT_DOUBLE_EQ(sony->fps, 25.0);
    EXPECT_EQ(sony->images, 14);
    // iPhone: variable rate around 29.99 with a nominal 30000/1001, sound at 44.1 kHz.
    auto iphone = lire_infos(R"({"streams":[{"codec_type":"audio","sample_rate":"44100","channels":1},
        {"codec_type":"video","width":568,"height":320,"r_frame_rate":"30000/1001","avg_frame_rate":"72000/2401"}],
        "format":{"duration":"4.001667"}})");
    ASSERT_TRUE(iphone);
    EXPECT_DOUBLE_EQ(iphone->fps, 29.97);
    EXPECT_EQ(iphone->frequence, 44100);
    EXPECT_EQ(iphone->canaux, 1);
    EXPECT_EQ(iphone->largeur, 568);
    // Six channels are capped at four; the timecode tag is read at the file's rate.
    auto six = lire_infos(R"({"streams":[{"codec_type":"video","r_frame_rate":"25/1","avg_frame_rate":"25/1",
        "tags":{"timecode":"10:00:00:00"}},{"codec_type":"audio","channels":6,"sample_rate":"48000"}],
        "format":{"duration":"1.0"}})");
    ASSERT_TRUE(six);
    EXPECT_EQ(six->canaux, CANAUX_MAX);
    EXPECT_EQ(six->timecode.image, 900000);
    EXPECT_EQ(six->timecode.texte, "10:00:00:00");
    // No sound: no channel.
    auto muet = lire_infos(R"({"streams":[{"codec_type":"video","avg_frame_rate":"50/1"}],"format":{"duration":"2"}})");
    ASSERT_TRUE(muet);
    EXPECT_EQ(muet->canaux, 0);
    EXPECT_DOUBLE_EQ(muet->fps, 50.0);
    // What cannot be placed: nothing read, sound only, no duration, not JSON.
    EXPECT_FALSE(lire_infos(""));
    EXPECT_FALSE(lire_infos("{}"));
    EXPECT_FALSE(lire_infos(R"({"streams":[{"codec_type":"audio","channels":2}],"format":{"duration":"3"}})"));
    EXPECT_FALSE(lire_infos(R"({"streams":[{"codec_type":"video","avg_frame_rate":"25/1"}],"format":{}})"));
    EXPECT_FALSE(lire_infos("not json"));
}

TEST(LireInfos, RealRecordings) {
    const auto camera = test::shared_dir() / "realdata" / "camera";
    const auto sony = infos((camera / "sony_ILCE-7M3.mts").string());
    ASSERT_TRUE(sony);
    EXPECT_DOUBLE_EQ(sony->fps, 25.0);
    const auto iphone = infos((camera / "apple_iphone6_with-gps.mov").string());
    ASSERT_TRUE(iphone);
    EXPECT_DOUBLE_EQ(iphone->fps, 29.97);
    EXPECT_EQ(iphone->frequence, 44100);
    const auto canon = infos((camera / "canon_MVI_4823.AVI").string());
    ASSERT_TRUE(canon);
    EXPECT_EQ(canon->frequence, 44100);
    EXPECT_FALSE(base_temps(canon->fps).ntsc);
    const auto gopro = infos((camera / "gopro_karma.mp4").string());
    ASSERT_TRUE(gopro);
    EXPECT_EQ(gopro->timecode.texte, "19:26:48:04");
    EXPECT_EQ(gopro->timecode.image, ((19 * 60 + 26) * 60 + 48) * 30 + 4);
    EXPECT_FALSE(infos((test::shared_dir() / "realdata" / "truncated" / "gopro_karma_NOMOOV.mp4").string()));
}

TEST(Placer, OneRunningPositionDoesNotDrift) {
    // 300 plans of 1.001 s at 29.97: each rounds to 30 frames, but the sequence must not end
    // 13 frames away from where the same seconds laid end to end would.
    std::vector<Plan> plans(300, Plan{"/a.mov", 0.0, 1.001, 1.0, ""});
    const auto places = placer(plans, 29.97);
    ASSERT_EQ(places.size(), 300u);
    for (std::size_t k = 1; k < places.size(); ++k) EXPECT_EQ(places[k].debut, places[k - 1].fin);
    EXPECT_EQ(places.back().fin, 300 * 30);
    // Half speed doubles the placed length; in and out count slowed frames.
    const auto lent = placer({Plan{"/b.mov", 2.0, 6.0, 0.5, ""}}, 25.0);
    EXPECT_EQ(lent[0].entree, 100);
    EXPECT_EQ(lent[0].sortie, 300);
    EXPECT_EQ(lent[0].fin - lent[0].debut, 200);
    // A plan shorter than a frame still occupies one.
    const auto court = placer({Plan{"/c.mov", 1.0, 1.001, 1.0, ""}}, 25.0);
    EXPECT_EQ(court[0].sortie - court[0].entree, 1);
}

TEST(CleRush, SameForSamePathDifferentOtherwise) {
    EXPECT_EQ(cle_rush("/a/b.mov"), cle_rush("/a/b.mov"));
    EXPECT_NE(cle_rush("/a/b.mov"), cle_rush("/a/c.mov"));
    EXPECT_EQ(cle_rush(""), "14695981039346656037");  // FNV-1a offset: no per-run seed
}

}  // namespace
}  // namespace vireline::ostravel::premiere
