// Cast measurement and white balance: the synthetic scene (greys with a cast, water and a
// yellow parasol), and a grey card filmed through a tint, decoded by ffmpeg.

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "ostravel/couleur/dominante.h"
#include "ostravel/couleur/image.h"
#include "ostravel/fondation/ffmpeg.h"
#include "support/media.h"

namespace couleur = vireline::ostravel::couleur;
using couleur::Mode;
using couleur::Rgb;

namespace {

// Rec.709 weights, which sum to 1, so a neutral pixel of value v has luma v.
double luma(const Rgb& c) { return c[0] * 0.2126 + c[1] * 0.7152 + c[2] * 0.0722; }

// The three groups stay apart so that a test can measure the cast on tout() and judge the
// correction on the greys alone.
struct Scene {
    std::vector<Rgb> gris, eau, parasol;
    std::vector<Rgb> tout() const {
        std::vector<Rgb> t = gris;
        t.insert(t.end(), eau.begin(), eau.end());
        t.insert(t.end(), parasol.begin(), parasol.end());
        return t;
    }
};

// The generator has a fixed seed, so runs with the same standard library draw the same pixels and
// the thresholds below do not flicker.
Scene scene(Mode mode) {
    std::mt19937 alea(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> bruit(0, 0.004);
    auto entre = [&](double a, double b) { return a + (b - a) * u(alea); };
    Scene s;
    for (int i = 0; i < 4000; ++i) {
        const double v = entre(0.35, 0.65);
        Rgb p{v + bruit(alea), v + bruit(alea), v + bruit(alea)};
        // The cast takes the form that correction() undoes in each mode: an offset in log, a gain
        // in video. A grey of 0.5 becomes about 0.52 red and 0.485 blue in log, 0.54 and 0.475 in
        // video.
        if (mode == Mode::log) {
            p[0] += 0.02;
            p[2] -= 0.015;
        } else {
            p[0] *= 1.08;
            p[2] *= 0.95;
        }
        s.gris.push_back(p);
    }
    // Together the coloured pixels outnumber the greys, 5000 to 4000, so a plain average of the
    // scene would be pulled away from the real cast.
    for (int i = 0; i < 3000; ++i) s.eau.push_back({entre(0.2, 0.3), entre(0.45, 0.55), entre(0.6, 0.7)});
    for (int i = 0; i < 2000; ++i) s.parasol.push_back({entre(0.6, 0.7), entre(0.55, 0.62), entre(0.2, 0.3)});
    return s;
}

struct Ecarts {
    double rg = 0, bg = 0, luma = 0;
};
// Distances from green are taken per pixel before averaging, so noise does not cancel out. px must
// not be empty, since the sums are divided by its size.
Ecarts ecarts(const std::vector<Rgb>& px) {
    Ecarts e;
    for (const auto& p : px) {
        e.rg += std::abs(p[0] - p[1]);
        e.bg += std::abs(p[2] - p[1]);
        e.luma += luma(p);
    }
    const double n = static_cast<double>(px.size());
    return {e.rg / n, e.bg / n, e.luma / n};
}

// Signed values are averaged here, so grain cancels out, unlike in ecarts(). An empty list gives
// black.
Rgb moyenne(const std::vector<Rgb>& px) {
    Rgb m{0, 0, 0};
    for (const auto& p : px)
        for (int c = 0; c < 3; ++c) m[c] += p[c] / static_cast<double>(px.size());
    return m;
}

TEST(Dominante, SyntheticSceneGreysComeOutNeutralAtTheSameLuma) {
    for (Mode mode : {Mode::log, Mode::video}) {
        const Scene s = scene(mode);
        const auto d = couleur::dominante(s.tout(), mode);
        ASSERT_TRUE(d) << (mode == Mode::log ? "log" : "video");
        EXPECT_TRUE(d->corrigeable(mode));
        const couleur::Cdl cdl = couleur::correction(d->dR, d->dB, mode);
        std::vector<Rgb> corriges;
        for (const auto& p : s.gris) corriges.push_back(cdl.appliquer(p));
        const Ecarts avant = ecarts(s.gris), apres = ecarts(corriges);
        EXPECT_LT(apres.rg, 0.006) << static_cast<int>(mode);
        EXPECT_LT(apres.bg, 0.006) << static_cast<int>(mode);
        EXPECT_LT(std::abs(apres.luma - avant.luma), 0.01) << static_cast<int>(mode);
        // The cast was real: before, the greys were far from neutral.
        EXPECT_GT(avant.rg, 0.015);
    }
}

// Without greys, the water's low red and the parasol's low blue must not be taken for a cast: the
// result is empty, not a guess.
TEST(Dominante, WaterAndParasolAloneGiveNoAnswerInLog) {
    const Scene s = scene(Mode::log);
    std::vector<Rgb> couleurs = s.eau;
    couleurs.insert(couleurs.end(), s.parasol.begin(), s.parasol.end());
    EXPECT_FALSE(couleur::dominante(couleurs, Mode::log));
}

TEST(Dominante, TooFewOrClippedPixelsGiveNoAnswer) {
    // These pixels are perfectly neutral, so only their number can be the reason for the refusal.
    // The next two cases have plenty of pixels and fail on brightness instead.
    EXPECT_FALSE(couleur::dominante(std::vector<Rgb>(499, Rgb{0.5, 0.5, 0.5}), Mode::video));
    EXPECT_FALSE(couleur::dominante(std::vector<Rgb>(5000, Rgb{0.95, 0.95, 0.95}), Mode::video));  // clipped
    EXPECT_FALSE(couleur::dominante(std::vector<Rgb>(5000, Rgb{0.1, 0.1, 0.1}), Mode::log));       // dark
    const auto neutre = couleur::dominante(std::vector<Rgb>(5000, Rgb{0.5, 0.5, 0.5}), Mode::log);
    ASSERT_TRUE(neutre);
    EXPECT_NEAR(neutre->dR, 0, 1e-12);
    EXPECT_NEAR(neutre->part, 1.0, 1e-12);
}

TEST(Correction, FormulasOfBothModes) {
    // Log: offsets only, minus their own luma, rounded to 5 decimals.
    const auto log = couleur::correction(0.02, -0.01, Mode::log);
    EXPECT_EQ(log.slope, (Rgb{1, 1, 1}));
    // Worked out, l is -0.00353, so the offsets are -0.01647, 0.00353 and 0.01353. Their weighted
    // sum is zero, which keeps the luma in place.
    const double l = -0.02 * 0.2126 + 0.01 * 0.0722;
    EXPECT_NEAR(log.offset[0], std::round((-0.02 - l) * 1e5) / 1e5, 1e-12);
    EXPECT_NEAR(log.offset[1], std::round(-l * 1e5) / 1e5, 1e-12);
    EXPECT_NEAR(log.offset[2], std::round((0.01 - l) * 1e5) / 1e5, 1e-12);
    // Video: slopes of luma 1.
    const auto video = couleur::correction(std::log(1.08), std::log(0.95), Mode::video);
    // Video casts are passed as logarithms of the channel gains: a red gain of 1.08 must give a
    // red slope 1/1.08, about 0.926, of the green one.
    EXPECT_EQ(video.offset, (Rgb{0, 0, 0}));
    EXPECT_NEAR(luma(video.slope), 1.0, 1e-4);
    EXPECT_NEAR(video.slope[0] / video.slope[1], 1 / 1.08, 1e-4);
    EXPECT_TRUE(couleur::correction(0, 0, Mode::log).identite());
}

// A grey card with a blue and a yellow patch, filmed through a tint.
struct Carte {
    // Also part of the generated clip's file name, so it must differ between cards.
    const char* nom;
    std::string teinte;  // ffmpeg filter
    Mode mode;
    std::vector<std::string> codage;
};

TEST(Dominante, GreyCardFilmedThroughATintIsCorrectedOnDecodedFrames) {
    const Carte cartes[] = {
        {"video",
         "colorchannelmixer=rr=1.08:bb=0.93",
         Mode::video,
         {"-c:v", "libx264", "-preset", "veryfast", "-crf", "12", "-pix_fmt", "yuv420p"}},
        {"log",
         "lutrgb=r=val+5:b=val-4",
         Mode::log,
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error:lossless=1", "-pix_fmt",
          "yuv420p10le", "-tag:v", "hvc1"}},
    };
    const std::string ffmpeg = vireline::ostravel::fondation::find_tool("ffmpeg");
    for (const auto& c : cartes) {
        std::vector<std::string> args{"-f",
                                      "lavfi",
                                      "-i",
                                      "color=c=0x8a8a8a:s=320x180:r=25:d=1.2",
                                      "-vf",
                                      "drawbox=x=200:y=20:w=100:h=60:color=0x3070b0:t=fill,"
                                      "drawbox=x=200:y=100:w=100:h=60:color=0xc8b040:t=fill,noise=alls=3:allf=t," +
                                          c.teinte};
        args.insert(args.end(), c.codage.begin(), c.codage.end());
        const auto fichier = vireline::test::generated_media(std::string("carte_") + c.nom + ".mov", args);
        // All three times fall inside the 1.2 s clip, so a missing frame here is a decoding
        // failure and not a grab past the end.
        const auto images = couleur::images(ffmpeg, fichier, {0.2, 0.6, 1.0});
        ASSERT_EQ(images.size(), 3u) << c.nom;
        std::vector<Rgb> tout, carte;
        for (const auto& im : images) {
            tout.insert(tout.end(), im.begin(), im.end());
            // Frames come back as 480x270 in row order, 1.5 times the 320x180 source. The patches
            // begin at x = 300, so stopping at 280 keeps their edges out of the card.
            for (int y = 20; y < 250; ++y)  // the card: the left half of the picture
                for (int x = 20; x < 280; ++x) carte.push_back(im[static_cast<std::size_t>(y) * 480 + x]);
        }
        // The measurement gets the whole frames, patches included; only the check that follows is
        // limited to the card.
        const auto d = couleur::dominante(tout, c.mode);
        ASSERT_TRUE(d) << c.nom;
        ASSERT_TRUE(d->corrigeable(c.mode)) << c.nom << " dR " << d->dR << " dB " << d->dB << " part " << d->part;
        const auto cdl = couleur::correction(d->dR, d->dB, c.mode);
        std::vector<Rgb> corriges;
        for (const auto& p : carte) corriges.push_back(cdl.appliquer(p));
        // The card's colour (its mean: the grain averages out), before and after.
        const Rgb avant = moyenne(carte), apres = moyenne(corriges);
        EXPECT_GT(std::abs(avant[0] - avant[1]), 0.015) << c.nom;  // the tint is there
        EXPECT_LT(std::abs(apres[0] - apres[1]), 0.006) << c.nom;
        EXPECT_LT(std::abs(apres[2] - apres[1]), 0.006) << c.nom;
        EXPECT_LT(std::abs(luma(apres) - luma(avant)), 0.01) << c.nom;
    }
}

// At 25 frames per second the three frames start at 0, 0.04 and 0.08 s. Times past the end and a
// file that does not exist both give an empty result, not an exception.
TEST(Image, GrabsAreLeftOutPastTheEndAndEveryFrameIsWholeOtherwise) {
    const std::string ffmpeg = vireline::ostravel::fondation::find_tool("ffmpeg");
    const auto fichier = vireline::test::generated_media(
        "trois_images.mp4",
        {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25", "-frames:v", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const auto une = couleur::image(ffmpeg, fichier, 0.04);
    ASSERT_TRUE(une);
    EXPECT_EQ(une->size(), 480u * 270u);
    EXPECT_FALSE(couleur::image(ffmpeg, fichier, 30.0));
    EXPECT_FALSE(couleur::image(ffmpeg, "/nonexistent.mov", 0));
    // A 3-frame shot: the time past its end is dropped, the others kept.
    EXPECT_EQ(couleur::images(ffmpeg, fichier, {0.0, 0.06, 5.0}).size(), 2u);
    // A negative time is brought up to zero, and the argument is written with two decimals.
    EXPECT_EQ(couleur::arguments_image(ffmpeg, fichier, -1)[5], "0.00");
}

}  // namespace
