/*
 * Checks how camera slide is measured, from the window function up to whole clips. Synthetic
 * frames are cut from a seeded random texture at known offsets, so the exact shift between two
 * frames is known in advance. The same frames, flattened to grey bytes, feed the estimator in
 * chunks; it is told the frame height, receives the bytes and finally writes speeds into a list of
 * measurements. Speeds are in frame widths per second, with positive values for content moving
 * right or down. The last tests run the full measurement on a generated clip, alone and from
 * several threads.
 */
#include <algorithm>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "ostravel/coupe/glissement.h"
#include "ostravel/coupe/morceau.h"
#include "ostravel/fondation/statistiques.h"
#include "plans_generes.h"

namespace vireline::ostravel::coupe {
namespace {

// A smooth random texture larger than the frames, so that a shifted frame shows new content at
// its edge as a real camera slide does (no wrap-around).
class Texture {
public:
    // A fixed seed gives the same texture on each run with the same standard library. Raw noise is
    // drawn first and smoothed into a second buffer, since smoothing in place would feed already
    // averaged pixels into their neighbours.
    Texture(int hauteur, int largeur, unsigned graine) : h_(hauteur), w_(largeur), v_(hauteur * largeur) {
        std::mt19937 gen(graine);
        std::uniform_real_distribution<double> bruit(0.0, 255.0);
        std::vector<double> brut(v_.size());
        for (auto& x : brut) x = bruit(gen);
        constexpr int r = 2;  // box smoothing: features of a few pixels, like a downscaled picture
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                double s = 0.0;
                int n = 0;
                for (int dy = -r; dy <= r; ++dy) {
                    for (int dx = -r; dx <= r; ++dx) {
                        // Clamping repeats the border pixels, so even a corner averages 25 samples
                        // and the edges are as smooth as the rest.
                        const int yy = std::clamp(y + dy, 0, h_ - 1), xx = std::clamp(x + dx, 0, w_ - 1);
                        s += brut[yy * w_ + xx];
                        ++n;
                    }
                }
                v_[y * w_ + x] = s / n;
            }
        }
    }
    // The h × w frame whose top-left corner is at (x0, y0).
    std::vector<double> cadre(int x0, int y0, int h, int w) const {
        // No bounds are checked: the caller must keep x0 + w and y0 + h within the texture. For
        // the shift −30 below, the frame starts at column 80 and ends at 240, inside the width of
        // 260.
        std::vector<double> f(static_cast<std::size_t>(h * w));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) f[y * w + x] = v_[(y0 + y) * w_ + x0 + x];
        }
        return f;
    }
    std::string octets(int x0, int y0, int h, int w) const {
        std::string o;
        // Values lie between 0 and 255, so the cast to a byte only drops the fraction. Going
        // through unsigned char keeps values above 127 within range.
        for (double v : cadre(x0, y0, h, w)) o.push_back(static_cast<char>(static_cast<unsigned char>(v)));
        return o;
    }

private:
    int h_, w_;
    std::vector<double> v_;
};

TEST(FenetreHann, SymmetricAndZeroAtBothEnds) {
    // A window of one point is a special case, because the usual formula divides by the length
    // minus one.
    EXPECT_EQ(fenetre_hann(1), (std::vector<double>{1.0}));
    const auto w = fenetre_hann(5);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_NEAR(w[0], 0.0, 1e-15);
    EXPECT_NEAR(w[1], 0.5, 1e-15);
    EXPECT_NEAR(w[2], 1.0, 1e-15);
    EXPECT_NEAR(w[3], 0.5, 1e-15);
    EXPECT_NEAR(w[4], 0.0, 1e-15);
}

TEST(CorrelationDePhase, FindsTheShiftOfTheContent) {
    const Texture texture(200, 260, 7);
    const Decalage cas[] = {{8, 0}, {-5, 3}, {0, -7}, {0, 0}, {-30, 12}, {1, 1}};
    for (const Decalage& d : cas) {
        // Content moved right by dx: frame b at x shows what frame a showed at x − dx.
        const auto a = texture.cadre(50, 50, 90, 160);
        // The minus sign sets the convention. With dx = 8 the frame starts at column 42 instead of
        // 50, so what a showed at x = 10 appears in b at x = 18.
        const auto b = texture.cadre(50 - d.dx, 50 - d.dy, 90, 160);
        EXPECT_EQ(correlation_de_phase(a, b, 90, 160), d) << d.dx << "," << d.dy;
    }
}

TEST(CorrelationDePhase, IdenticalFlatFramesGiveNoShift) {
    const std::vector<double> plat(90 * 160, 100.0);
    // Flat frames have no detail to correlate; the answer must still be a definite zero rather
    // than an arbitrary peak.
    EXPECT_EQ(correlation_de_phase(plat, plat, 90, 160), (Decalage{0, 0}));
    EXPECT_THROW(correlation_de_phase(plat, std::vector<double>(10), 90, 160), std::invalid_argument);
}

TEST(HauteurAnnoncee, ReadsTheGreyOutputDescription) {
    // Only a grey stream 160 pixels wide counts as the announcement. The other lines fail on the
    // pixel format, on the width, or because they describe no stream at all.
    EXPECT_EQ(hauteur_annoncee("  Stream #1:0: Video: rawvideo (Y800 / 0x30303859), gray(pc, progressive), 160x90 "
                               "[SAR 1:1 DAR 16:9], q=2-31, 460 kb/s, 4 fps, 4 tbn"),
              90);
    EXPECT_EQ(hauteur_annoncee("  Stream #0:0: Video: wrapped_avframe, yuv420p(tv, progressive), 480x270"),
              std::nullopt);
    EXPECT_EQ(hauteur_annoncee("  Stream #1:0: Video: rawvideo (Y800 / 0x30303859), gray, 320x240"), std::nullopt);
    EXPECT_EQ(hauteur_annoncee("frame=   12 fps=0.0 q=-0.0 size=N/A"), std::nullopt);
}

// n frames, 160 × 90, the camera sliding so that content moves `pas_x`, `pas_y` pixels a frame.
std::string flux(const Texture& texture, int n, int pas_x, int pas_y) {
    std::string o;
    for (int i = 0; i < n; ++i) o += texture.octets(200 - i * pas_x, 150 - i * pas_y, 90, 160);
    return o;
}

// Measurements as they stand before the slide is added: times a quarter of a second apart,
// matching the rate of 4 passed to appliquer.
std::vector<Mesure> mesures_vides(std::size_t n) {
    std::vector<Mesure> m(n);
    for (std::size_t i = 0; i < n; ++i) m[i].temps = 0.25 * static_cast<double>(i);
    return m;
}

TEST(EstimateurGlissement, EightPixelsBetweenFramesAtFourPerSecondIsAFifthOfAWidth) {
    const Texture texture(600, 700, 11);
    const std::string octets = flux(texture, 6, 8, 0);
    EstimateurGlissement estimateur;
    estimateur.annoncer_hauteur(90);
    estimateur.recevoir(octets);
    auto mesures = mesures_vides(6);
    estimateur.appliquer(mesures, 4.0);
    EXPECT_EQ(mesures[0].vx, 0.0);  // the first sample has no predecessor
    for (std::size_t i = 1; i < mesures.size(); ++i) {
        // 8 pixels out of a width of 160 is 0.05 of a width per sample, times 4 samples per second
        // gives 0.2.
        EXPECT_DOUBLE_EQ(mesures[i].vx, 0.2) << i;
        EXPECT_DOUBLE_EQ(mesures[i].vy, 0.0) << i;
    }
}

TEST(EstimateurGlissement, ChunkingAndLateAnnouncementDoNotChangeTheResult) {
    const Texture texture(600, 700, 12);
    const std::string octets = flux(texture, 12, -3, 2);
    auto reference = mesures_vides(12);
    {
        EstimateurGlissement e;
        e.annoncer_hauteur(90);
        e.recevoir(octets);
        e.appliquer(reference, 4.0);
    }
    // Checks the reference itself first, otherwise two equally wrong runs would agree. Here −3
    // pixels give −0.075 and 2 pixels give 0.05 widths per second.
    ASSERT_DOUBLE_EQ(reference[3].vx, -3.0 / 160.0 * 4.0);
    ASSERT_DOUBLE_EQ(reference[3].vy, 2.0 / 160.0 * 4.0);

    struct Cas {
        const char* nom;
        std::size_t morceau;        // bytes per chunk
        std::size_t annonce_apres;  // bytes received before the height is announced (npos: never)
    };
    // 4097 does not divide 14,400, so chunks straddle frame boundaries. When the height is never
    // announced, only the byte total and the number of measurements can give it: 172,800 / 12 /
    // 160 = 90.
    const Cas cas[] = {{"odd chunks", 4097, 0},
                       {"announced late", 65536, 40000},
                       {"never announced", 65536, std::string::npos},
                       {"one byte at a time", 1, 20000}};
    for (const Cas& c : cas) {
        EstimateurGlissement e;
        std::size_t plus_grande_attente = 0;
        for (std::size_t pos = 0; pos < octets.size(); pos += c.morceau) {
            // The height is announced again before each later chunk, so repeating it must not
            // restart the frame count or drop pending bytes.
            if (pos >= c.annonce_apres) e.annoncer_hauteur(90);
            e.recevoir(std::string_view(octets).substr(pos, c.morceau));
            // The peak is taken only after the announcement; before it, the bytes received have to
            // wait whole.
            if (pos >= c.annonce_apres) plus_grande_attente = std::max(plus_grande_attente, e.octets_en_attente());
        }
        auto mesures = mesures_vides(12);
        e.appliquer(mesures, 4.0);
        for (std::size_t i = 0; i < mesures.size(); ++i) {
            // Exact equality is intended: the frames are identical however they arrive, so the
            // arithmetic must be too.
            EXPECT_EQ(mesures[i].vx, reference[i].vx) << c.nom << " " << i;
            EXPECT_EQ(mesures[i].vy, reference[i].vy) << c.nom << " " << i;
        }
        // Once the height is known only a partial frame is held (one chunk at most beside it).
        if (c.annonce_apres != std::string::npos) EXPECT_LT(plus_grande_attente, 160u * 90u + c.morceau) << c.nom;
    }
}

TEST(EstimateurGlissement, ByteCountNotMatchingTheMeasurementsGivesNoSlide) {
    const Texture texture(600, 700, 13);
    struct Cas {
        const char* nom;
        std::string octets;
        std::optional<int> hauteur;
        std::size_t n;
    };
    const std::string six = flux(texture, 6, 8, 0);
    // The six frames make 86,400 bytes. Five measurements would need 72,000; a height of 60 would
    // make nine frames instead of six; and 86,399 bytes cannot be shared among six frames of width
    // 160. In each case frames cannot be paired with times, so zero speed is preferred to a
    // misplaced one.
    const Cas cas[] = {
        {"one frame too many", six, 90, 5},
        {"stream cut mid-frame", six.substr(0, six.size() - 100), 90, 6},
        {"announced height wrong", six, 60, 6},
        {"unannounced, not a multiple", six.substr(1), std::nullopt, 6},
        {"a single measurement", six.substr(0, 160 * 90), 90, 1},
        {"no bytes", "", 90, 6},
    };
    for (const Cas& c : cas) {
        EstimateurGlissement e;
        if (c.hauteur) e.annoncer_hauteur(*c.hauteur);
        e.recevoir(c.octets);
        auto mesures = mesures_vides(c.n);
        e.appliquer(mesures, 4.0);
        for (const auto& m : mesures) EXPECT_EQ(vitesse(m), 0.0) << c.nom;
    }
}

double mediane_de(std::vector<Mesure> mesures, double Mesure::*champ) {
    std::vector<double> v;
    // Starts at 1 because the first sample has no predecessor: its zero is not a measured speed
    // and would pull the median down.
    for (std::size_t i = 1; i < mesures.size(); ++i) v.push_back(mesures[i].*champ);
    return fondation::mediane(v);
}

TEST(Profil, RecoversAKnownSlideSpeedWithinTenPercent) {
    const auto clip = test::plan_glissant();  // content slides 100/640 left, 50/640 up (widths a second)
    const auto mesures = profil(clip.string());
    ASSERT_GE(mesures.size(), 20u);
    // Shifts are whole pixels, so single samples are coarse. The true 6.25 pixels read as 6 give
    // 0.15 against 0.15625, within the margin, while 7 give 0.175, outside it. The median settles
    // on the more frequent reading.
    const double vx = mediane_de(mesures, &Mesure::vx);
    const double vy = mediane_de(mesures, &Mesure::vy);
    EXPECT_NEAR(vx, -4.0 * 25.0 / 640.0, 0.1 * 4.0 * 25.0 / 640.0);
    EXPECT_NEAR(vy, -2.0 * 25.0 / 640.0, 0.1 * 2.0 * 25.0 / 640.0);
    EXPECT_NEAR(std::hypot(vx, vy), std::hypot(100.0, 50.0) / 640.0, 0.1 * std::hypot(100.0, 50.0) / 640.0);
}

TEST(Profil, ShotsMeasuredFromSeveralThreadsAtOnceAgree) {
    // Assembly trims four shots at a time; the FFT planning they share must not mix them up.
    const auto clip = test::plan_glissant();
    const auto reference = profil(clip.string());
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // writes only its own element.
    std::vector<std::vector<Mesure>> resultats(4);
    std::vector<std::thread> fils;
    for (auto& r : resultats) fils.emplace_back([&r, &clip] { r = profil(clip.string()); });
    // All threads are joined before any result is read; a failed assertion below then never leaves
    // one running.
    for (auto& f : fils) f.join();
    for (const auto& r : resultats) {
        ASSERT_EQ(r.size(), reference.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].vx, reference[i].vx) << i;
            EXPECT_EQ(r[i].vy, reference[i].vy) << i;
        }
    }
}

}  // namespace
}  // namespace vireline::ostravel::coupe
