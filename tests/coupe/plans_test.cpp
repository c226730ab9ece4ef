// Shots made with ffmpeg whose bad parts are known, trimmed end to end: each kept piece and
// offcut lands where the rules put it, within the 0.25 s measuring step.

#include <algorithm>

#include <gtest/gtest.h>

#include "ostravel/beat/media_info.h"
#include "ostravel/coupe/decouper.h"
#include "plans_generes.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::coupe {
namespace {

using test::CADRE_FIXE;
using test::GRAIN;

constexpr double PAS = 0.25;

std::string decrire(const Decoupe& d) {
    std::string s;
    for (const auto& m : d.morceaux) s += "garde " + std::to_string(m.debut) + " " + std::to_string(m.fin) + "\n";
    for (const auto& c : d.chutes) {
        s += "chute " + std::to_string(c.morceau.debut) + " " + std::to_string(c.morceau.fin) + " " + c.raison + "\n";
    }
    return s;
}

// Every instant of the shot is either kept or in exactly one offcut.
void couvre_le_plan(const Decoupe& d, double duree) {
    std::vector<Morceau> tout = d.morceaux;
    for (const auto& c : d.chutes) tout.push_back(c.morceau);
    std::sort(tout.begin(), tout.end(), [](const Morceau& a, const Morceau& b) { return a.debut < b.debut; });
    double t = 0.0;
    for (const auto& m : tout) {
        EXPECT_NEAR(m.debut, t, 1e-9) << decrire(d);
        t = m.fin;
    }
    EXPECT_NEAR(t, duree, 1e-9) << decrire(d);
}

// The offcuts lying within [debut, fin], which must all carry one of `raisons`.
std::vector<Chute> chutes_entre(const Decoupe& d, double debut, double fin) {
    std::vector<Chute> r;
    for (const auto& c : d.chutes) {
        if (c.morceau.debut >= debut - 1e-9 && c.morceau.fin <= fin + 1e-9) r.push_back(c);
    }
    return r;
}

bool raison_parmi(const Chute& c, std::initializer_list<const char*> raisons) {
    return std::any_of(raisons.begin(), raisons.end(), [&](const char* r) { return c.raison == r; });
}

struct Trim {
    Decoupe decoupe;
    double duree;
};

Trim trimmer(const std::filesystem::path& clip, bool broll = false, bool parole = false) {
    const double duree = beat::probe_duration(clip.string());
    return {decouper_plan(clip.string(), duree, broll, parole), duree};
}

TEST(PlansGeneres, BlurredFirstAndLastSecondAreCutAsFailedEnds) {
    const auto [d, duree] = trimmer(test::plan_bouts_flous());
    ASSERT_NEAR(duree, 10.0, 0.05);
    ASSERT_EQ(d.morceaux.size(), 1u) << decrire(d);
    EXPECT_NEAR(d.morceaux[0].debut, 1.0, PAS) << decrire(d);
    EXPECT_NEAR(d.morceaux[0].fin, 9.0, PAS) << decrire(d);
    ASSERT_GE(d.chutes.size(), 2u);
    EXPECT_EQ(d.chutes.front(), (Chute{{0.0, d.morceaux[0].debut}, RAISON_BOUTS})) << decrire(d);
    EXPECT_EQ(d.chutes[1].morceau.fin, duree);
    EXPECT_EQ(d.chutes[1].raison, RAISON_BOUTS);
    couvre_le_plan(d, duree);
}

TEST(PlansGeneres, WhipPanInTheMiddleIsCutAsASuddenMove) {
    // The camera is still, whips one frame width to the side between 4 and 5 s, then is still.
    const auto [d, duree] =
        trimmer(test::plan_genere("coupe_filee", 10.0, "crop=640:360:x='500+640*clip(t-4,0,1)':y=300," + GRAIN));
    ASSERT_EQ(d.morceaux.size(), 2u) << decrire(d);
    EXPECT_EQ(d.morceaux[0].debut, 0.0);
    EXPECT_NEAR(d.morceaux[0].fin, 4.0 - PAS, PAS) << decrire(d);  // the move's first sample, less the margin
    EXPECT_NEAR(d.morceaux[1].debut, 5.0 + 2 * PAS, PAS) << decrire(d);
    EXPECT_EQ(d.morceaux[1].fin, duree);
    const auto milieu = chutes_entre(d, d.morceaux[0].fin, d.morceaux[1].debut);
    ASSERT_EQ(milieu.size(), d.chutes.size()) << decrire(d);
    EXPECT_TRUE(std::any_of(milieu.begin(), milieu.end(), [](const Chute& c) { return c.raison == RAISON_BRUSQUE; }));
    for (const auto& c : milieu) EXPECT_TRUE(raison_parmi(c, {RAISON_BRUSQUE, RAISON_FILE})) << c.raison;
    couvre_le_plan(d, duree);
}

TEST(PlansGeneres, BackAndForthLosesItsShakyLeg) {
    // Steady pan right 2-4.5 s, pause, pan back left 5.5-8 s with a vertical wobble.
    const std::string cadre =
        "crop=640:360:x='500+128*clip(t-2,0,2.5)-128*clip(t-5.5,0,2.5)'"
        ":y='300+if(between(t,5.5,8),15*sin(2*PI*1.3*(t-5.5)),0)'";
    const auto [d, duree] = trimmer(test::plan_genere("coupe_aller_retour", 10.0, cadre + "," + GRAIN));
    ASSERT_EQ(d.chutes.size(), 1u) << decrire(d);
    EXPECT_EQ(d.chutes[0].raison, RAISON_ALLER_RETOUR);
    // The leg's first moving sample is 5.75 s: it starts a step earlier, and the margin adds one.
    EXPECT_NEAR(d.chutes[0].morceau.debut, 5.0, PAS) << decrire(d);
    EXPECT_NEAR(d.chutes[0].morceau.fin, 8.25, PAS) << decrire(d);
    ASSERT_EQ(d.morceaux.size(), 2u);
    EXPECT_LE(d.morceaux[0].debut, 2.0) << "the steady leg is kept whole";
    EXPECT_GE(d.morceaux[0].fin, 4.5) << "the steady leg is kept whole";
    couvre_le_plan(d, duree);
}

TEST(PlansGeneres, LongStaticBrollLosesItsDullerHalf) {
    const auto clip = test::plan_broll_fixe();
    const double duree = beat::probe_duration(clip.string());
    const auto mesures = profil(clip.string());

    const Decoupe broll = decouper(mesures, duree, true);
    EXPECT_EQ(broll.morceaux, (std::vector<Morceau>{{duree / 2, duree}})) << decrire(broll);
    EXPECT_EQ(broll.chutes, (std::vector<Chute>{{{0.0, duree / 2}, RAISON_STATIQUE}})) << decrire(broll);

    const Decoupe avec_personnes = decouper(mesures, duree, false);
    EXPECT_EQ(avec_personnes.morceaux, (std::vector<Morceau>{{0.0, duree}})) << decrire(avec_personnes);
    EXPECT_TRUE(avec_personnes.chutes.empty());
}

TEST(PlansGeneres, ShotBlurryFromStartToEndIsNotButchered) {
    const auto [d, duree] = trimmer(test::plan_genere("coupe_flou", 10.0, CADRE_FIXE + "," + GRAIN + ",boxblur=10:3"));
    EXPECT_EQ(d.morceaux, (std::vector<Morceau>{{0.0, duree}})) << decrire(d);
    EXPECT_TRUE(d.chutes.empty()) << decrire(d);
}

TEST(PlansGeneres, SpeechLosesOnlyItsFailedEnds) {
    // Blurred first and last second and a whip between 5 and 6 s, with sound.
    const auto clip = test::plan_genere(
        "coupe_parole", 12.0,
        "crop=640:360:x='500+640*clip(t-5,0,1)':y=300," + GRAIN + ",boxblur=10:3:enable='lt(t,1)+gt(t,11)'", true);
    const auto [d, duree] = trimmer(clip, false, true);
    ASSERT_EQ(d.morceaux.size(), 1u) << decrire(d);
    EXPECT_NEAR(d.morceaux[0].debut, 1.0, PAS) << decrire(d);
    EXPECT_NEAR(d.morceaux[0].fin, 11.0, PAS) << decrire(d);
    ASSERT_EQ(d.chutes.size(), 2u) << decrire(d);
    for (const auto& c : d.chutes) EXPECT_EQ(c.raison, RAISON_BOUTS);
    couvre_le_plan(d, duree);

    // The same shot not taken as a speech also loses the whip.
    const Decoupe pas_parole = decouper_plan(clip.string(), duree);
    EXPECT_EQ(pas_parole.morceaux.size(), 2u) << decrire(pas_parole);
    EXPECT_TRUE(std::any_of(pas_parole.chutes.begin(), pas_parole.chutes.end(), [](const Chute& c) {
        return c.raison == RAISON_BRUSQUE;
    })) << decrire(pas_parole);
}

TEST(PlansReels, CameraFilesAreMeasuredFourTimesASecondAndFullyAccountedFor) {
    // Real recordings with data tracks beside the video (GoPro telemetry, iPhone metadata).
    for (const char* nom : {"camera/gopro_karma.mp4", "camera/apple_iphone6_with-gps.mov"}) {
        const auto clip = test::shared_dir() / "realdata" / nom;
        if (!std::filesystem::exists(clip)) GTEST_SKIP() << clip << " absent";
        const double duree = beat::probe_duration(clip.string());
        const auto mesures = profil(clip.string());
        EXPECT_NEAR(static_cast<double>(mesures.size()), duree * 4.0, 1.5) << nom;
        for (std::size_t i = 0; i < mesures.size(); ++i) EXPECT_NEAR(mesures[i].temps, 0.25 * i, 0.02) << nom;
        const Decoupe d = decouper(mesures, duree);
        EXPECT_FALSE(d.morceaux.empty()) << nom << "\n" << decrire(d);
        couvre_le_plan(d, duree);
    }
}

}  // namespace
}  // namespace vireline::ostravel::coupe
