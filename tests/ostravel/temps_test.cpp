/*
 * Checks the path from a probed frame rate to a timeline: a measured rate becomes an exact
 * fraction, seconds become frame counts, frame counts become timecode and back, and a set of clips
 * yields one timeline rate. The CAS table drives the first test through all of these steps for
 * each rate; the other tests take one rule at a time with its edge cases. Rates are compared as
 * exact fractions, so 30000/1001 and 30/1 are never confused.
 */
#include "ostravel/fondation/temps.h"

#include <gtest/gtest.h>

namespace vireline::ostravel::fondation {
namespace {

// One row per rate cameras record: how it is read, written, counted and timecoded, and the
// timeline it gives alone.
struct CasCadence {
    double lue;       // as a probe gives it
    Cadence cadence;  // exact
    const char* texte;
    std::int64_t base;              // frames per timecode second
    bool montage;                   // Resolve offers it for a timeline
    // At 23.976, 3600 × 24000/1001 = 86313.7, hence 86314. Counted at 24 frames per timecode
    // second that is 59 min 56 s and 10 frames, so the label runs behind the clock. At 29.97 drop
    // frame makes up the difference: 107892 frames read exactly one hour.
    std::int64_t images_une_heure;  // 3600 s, nearest frame
    const char* une_heure;          // the timecode of frame images_une_heure
    Cadence timeline_seule;         // the timeline rate of a folder of such clips
};

// clang-format off
const CasCadence CAS[] = {
    {10,     {10, 1},       "10",     10,  false, 36000,  "01:00:00:00", {24000, 1001}},
    {15,     {15, 1},       "15",     15,  false, 54000,  "01:00:00:00", {24000, 1001}},
    {20,     {20, 1},       "20",     20,  false, 72000,  "01:00:00:00", {24000, 1001}},
    {23.976, {24000, 1001}, "23.976", 24,  true,  86314,  "00:59:56:10", {24000, 1001}},
    {24,     {24, 1},       "24",     24,  true,  86400,  "01:00:00:00", {24, 1}},
    {25,     {25, 1},       "25",     25,  true,  90000,  "01:00:00:00", {25, 1}},
    {29.97,  {30000, 1001}, "29.97",  30,  true,  107892, "01:00:00;00", {30000, 1001}},  // drop frame
    {30,     {30, 1},       "30",     30,  true,  108000, "01:00:00:00", {30, 1}},
    {50,     {50, 1},       "50",     50,  true,  180000, "01:00:00:00", {50, 1}},
    {59.94,  {60000, 1001}, "59.94",  60,  true,  215784, "01:00:00;00", {60000, 1001}},  // drop frame
    {60,     {60, 1},       "60",     60,  true,  216000, "01:00:00:00", {60, 1}},
    {120,    {120, 1},      "120",    120, true,  432000, "01:00:00:00", {120, 1}},
};
// clang-format on

TEST(Temps, EveryRateReadWrittenCountedAndTimecoded) {
    for (const auto& c : CAS) {
        SCOPED_TRACE(c.texte);
        const auto lue = cadence_de(c.lue);
        ASSERT_TRUE(lue);
        EXPECT_EQ(*lue, c.cadence);
        EXPECT_EQ(lue->texte(), c.texte);
        EXPECT_EQ(lue->base_timecode(), c.base);
        // Only whether a rate is offered is compared: 10, 15 and 20 are read as rates but give
        // nothing here.
        EXPECT_EQ(cadence_de_montage(c.lue).has_value(), c.montage);
        // The exact ratio read from a probe's fraction is the same rate.
        EXPECT_EQ(cadence_de(c.cadence.valeur()), c.cadence);

        EXPECT_EQ(images_de_secondes(3600.0, c.cadence), c.images_une_heure);
        // The frame count was rounded to the nearest frame, so the way back may miss 3600 s by up
        // to half a frame.
        EXPECT_NEAR(secondes_d_images(static_cast<double>(c.images_une_heure), c.cadence), 3600.0,
                    0.5 / c.cadence.valeur());

        // Drop frame applies to the NTSC rates whose base is a multiple of 30: 29.97 and 59.94
        // here, but not 23.976, whose base is 24.
        const bool df = c.cadence.ntsc() && c.base % 30 == 0;
        EXPECT_EQ(ecrire_timecode(c.images_une_heure, c.cadence, df), c.une_heure);
        const auto relu = lire_timecode(c.une_heure, c.cadence);
        ASSERT_TRUE(relu);
        EXPECT_EQ(relu->images, c.images_une_heure);
        EXPECT_EQ(relu->drop_frame, df);
        // Every frame of the first 11 minutes goes through text and back unchanged.
        for (std::int64_t n = 0; n < 11 * 60 * c.base; n += c.base / 5 + 1) {
            // The step grows with the base, 7 frames at base 30 and 5 at base 24. Eleven minutes
            // take in both the minutes where drop frame skips labels and the tenth, where it skips
            // none.
            const auto tc = lire_timecode(ecrire_timecode(n, c.cadence, df), c.cadence);
            ASSERT_TRUE(tc) << n;
            ASSERT_EQ(tc->images, n) << ecrire_timecode(n, c.cadence, df);
        }

        // A folder holding one clip. At 10, 15 or 20 the timeline takes 24000/1001 instead, and
        // the clip is then listed among those that differ.
        const auto choix = choisir_cadence_timeline({{"a.mp4", c.lue, 60.0}});
        EXPECT_EQ(choix.cadence, c.timeline_seule);
        EXPECT_EQ(choix.autres.empty(), c.timeline_seule == c.cadence);
    }
}

TEST(Temps, OneRoundingRuleHalvesToEven) {
    struct Cas {
        double secondes;
        Cadence cadence;
        std::int64_t images;
    };
    // 0.5 s at 25 is 12.5 frames and goes down to 12, while 0.62 s is 15.5 and goes up to 16.
    // Negative times follow the same rule: -1.5 gives -2 and -0.5 gives 0.
    const Cas cas[] = {
        {0.5, {25, 1}, 12},       {0.54, {25, 1}, 14}, {0.58, {25, 1}, 14},
        {0.62, {25, 1}, 16},      {0.53, {25, 1}, 13}, {1001.0, {30000, 1001}, 30000},
        {1.0, {60000, 1001}, 60}, {-0.5, {1, 1}, 0},   {-1.5, {1, 1}, -2},
        {0.125, {20, 1}, 2},      {0.25, {10, 1}, 2},  {0.15, {10, 1}, 2},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(images_de_secondes(c.secondes, c.cadence), c.images) << c.secondes << " s à " << c.cadence.texte();
        // The overload that takes the rate as a double must agree with the exact one on every row,
        // halves included.
        EXPECT_EQ(images_de_secondes(c.secondes, c.cadence.valeur()), c.images) << c.secondes;
    }
}

TEST(Temps, DropFrameLabelsAndRefusals) {
    const Cadence ntsc30{30000, 1001}, ntsc60{60000, 1001}, p25{25, 1}, ntsc24{24000, 1001};
    struct Cas {
        const char* texte;
        Cadence cadence;
        std::optional<std::int64_t> images;
        bool drop = false;
    };
    // Drop frame skips labels, not frames: the first two of each minute at 29.97, the first four
    // at 59.94, except in every tenth minute. So frame 1800 is labelled 00:01:00;02, and ten
    // minutes hold 18000 - 9 × 2 = 17982 frames. An empty expected value means that the text must
    // be refused.
    const Cas cas[] = {
        {"00:00:59;29", ntsc30, 1799, true},
        {"00:01:00;02", ntsc30, 1800, true},
        {"00:01:00;00", ntsc30, std::nullopt},  // a label drop frame skips
        {"00:10:00;00", ntsc30, 17982, true},
        {"00;10;00;00", ntsc30, 17982, true},  // Premiere's semicolons throughout
        {"00:10:00.00", ntsc30, 17982, true},
        {"00:01:00;04", ntsc60, 3600, true},
        {"00:01:00;03", ntsc60, std::nullopt},
        {"00:01:00;00", p25, 1500, false},     // no drop frame at 25: read as counted
        {"00:01:00;00", ntsc24, 1440, false},  // nor at 23.976
        {"01:00:00:00", ntsc30, 108000, false},
        {" 10:00:00:00 ", p25, 900000, false},
        {"100:00:00:00", p25, 9000000, false},
        {"00:00:00:25", p25, std::nullopt},
        {"00:60:00:00", p25, std::nullopt},
        {"00:00:60:00", p25, std::nullopt},
        {"00:00:00", p25, std::nullopt},
        {"00:0a:00:00", p25, std::nullopt},
        {"00:00:00:00:00", p25, std::nullopt},
        {"-1:00:00:00", p25, std::nullopt},
        {"", p25, std::nullopt},
    };
    for (const auto& c : cas) {
        const auto lu = lire_timecode(c.texte, c.cadence);
        // An ASSERT, because the lines below read both values; the next line leaves the rows that
        // are rightly refused.
        ASSERT_EQ(lu.has_value(), c.images.has_value()) << c.texte;
        if (!lu) continue;
        EXPECT_EQ(lu->images, *c.images) << c.texte;
        EXPECT_EQ(lu->drop_frame, c.drop) << c.texte;
    }
    // The same frame written both ways: the label moves on by two with drop frame, and the last
    // separator tells a reader which count was used.
    EXPECT_EQ(ecrire_timecode(1800, ntsc30, true), "00:01:00;02");
    EXPECT_EQ(ecrire_timecode(1800, ntsc30, false), "00:01:00:00");
    EXPECT_EQ(ecrire_timecode(1500, p25, true), "00:01:00:00");  // drop frame asked where none exists
    // A negative frame number is written as zero, with no sign.
    EXPECT_EQ(ecrire_timecode(-5, p25), "00:00:00:00");
}

TEST(Temps, VariableRateClipsCountAtTheirNominalStandardRate) {
    struct Cas {
        double moyenne, base;
        std::optional<Cadence> nominale;
        // True when the mean strays from the base rate by more than 0.1 %. This is not the same as
        // the nominal rate differing from the mean: 25 over a base of 50 is variable, yet its
        // nominal rate stays 25.
        bool variable;
    };
    // clang-format off
    const Cas cas[] = {
        {27.019, 30,                 Cadence{30, 1},       true},   // a phone at 30 that dropped frames
        {27.019, 90000,              Cadence{30000, 1001}, true},   // the container's time base says nothing
        {57.3,   60,                 Cadence{60, 1},       true},
        {29.5,   30000.0 / 1001.0,   Cadence{30000, 1001}, true},
        {29.2,   29.5,               Cadence{30000, 1001}, true},   // a base off the list: the nearest delivery rate
        {9.7,    10,                 Cadence{10, 1},       true},   // a slow webcam stays slow, to be conformed
        {24.98,  25,                 Cadence{25, 1},       false},  // within 0.1 %: constant
        {29.9875, 30000.0 / 1001.0,  Cadence{30000, 1001}, false},  // an iPhone: the base rate names it
        {25,     50,                 Cadence{25, 1},       true},   // interlaced: the field rate is no frame rate
        {25,     25,                 Cadence{25, 1},       false},
        {20,     20,                 Cadence{20, 1},       false},
        {29.97,  0,                  Cadence{30000, 1001}, false},
        {0,      50,                 Cadence{50, 1},       false},
        {0,      0,                  std::nullopt,         false},
    };
    // clang-format on
    for (const auto& c : cas) {
        // A usable base names the rate even against a nearer one: 29.9875 is closer to 30, but its
        // base makes it 30000/1001. With a base of 90000 the mean decides, and 27.019 goes up to
        // 29.97 although 25 is nearer. When one of the two is 0 the other is used, and when both
        // are 0 there is no rate.
        EXPECT_EQ(cadence_nominale(c.moyenne, c.base), c.nominale) << c.moyenne << " / " << c.base;
        EXPECT_EQ(cadence_variable(c.moyenne, c.base), c.variable) << c.moyenne << " / " << c.base;
    }
    // Its average alone would not be a rate Resolve takes; its nominal rate is.
    EXPECT_FALSE(cadence_de_montage(27.019));
    EXPECT_TRUE(cadence_de_montage(cadence_nominale(27.019, 30)->valeur()));
}

TEST(Temps, TimelineRateFromTheFootageThatCoversTheMostMinutes) {
    struct Cas {
        const char* quoi;
        std::vector<ClipACadencer> clips;
        Cadence attendue;
        // The clips that do not run at the chosen rate, in the order given, each with its own
        // rate. A clip without a rate is never listed, nor is one within 0.1 % of the choice, such
        // as 24.99 for 25.
        std::vector<std::string> autres;
    };
    const Cas cas[] = {
        {"a long 20 fps clip does not set the rate",
         {{"stock.mp4", 20, 600}, {"a.mp4", 25, 30}, {"b.mp4", 25, 20}},
         {25, 1},
         {"stock.mp4 (20 i/s)"}},
        {"a long 10 fps clip neither", {{"webcam.mp4", 10, 900}, {"a.mp4", 50, 10}}, {50, 1}, {"webcam.mp4 (10 i/s)"}},
        {"minutes decide among delivery rates",
         {{"a.mp4", 25, 100}, {"b.mp4", 29.97, 60}, {"c.mp4", 29.97, 60}},
         {30000, 1001},
         {"a.mp4 (25 i/s)"}},
        {"within 0.1 % of a delivery rate counts as it",
         {{"a.mp4", 24.99, 100}, {"b.mp4", 30, 60}},
         {25, 1},
         {"b.mp4 (30 i/s)"}},
        {"a tie goes to the first met", {{"a.mp4", 50, 60}, {"b.mp4", 25, 60}}, {50, 1}, {"b.mp4 (25 i/s)"}},
        {"only low rates: the nearest delivery rate at or above",
         {{"a.mp4", 15, 60}, {"b.mp4", 20, 30}},
         {24000, 1001},
         {"a.mp4 (15 i/s)", "b.mp4 (20 i/s)"}},
        {"16 and high rates only when exact", {{"a.mp4", 119.88, 60}}, {120000, 1001}, {}},
        {"a rate beyond the delivery rates, alone", {{"a.mp4", 90, 60}}, {60, 1}, {"a.mp4 (90 i/s)"}},
        {"sound only and unreadable clips are left out", {{"son.wav", 0, 600}, {"a.mp4", 25, 1}}, {25, 1}, {}},
        {"nothing with a rate: the default", {{"son.wav", 0, 600}}, {25, 1}, {}},
    };
    for (const auto& c : cas) {
        // Durations add up per rate: two clips of 60 at 29.97 make 120 and beat one of 100 at 25.
        // Rates below 23.976 have no say while a delivery rate is present, however long their
        // clips are.
        const auto choix = choisir_cadence_timeline(c.clips);
        EXPECT_EQ(choix.cadence, c.attendue) << c.quoi;
        EXPECT_EQ(choix.autres, c.autres) << c.quoi;
        // The choice comes with a reason in every case, even when it is only the default.
        EXPECT_FALSE(choix.raison.empty()) << c.quoi;
    }
}

}  // namespace
}  // namespace vireline::ostravel::fondation
