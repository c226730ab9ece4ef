// Which role each audio clip gets, from the rules' table.

#include <gtest/gtest.h>

#include "ostravel/audio/releve.h"
#include "ostravel/audio/roles.h"

namespace vireline::ostravel::audio {
namespace {

TEST(Role, TheTableTriedInOrderVoiceFirst) {
    struct Cas {
        bool son_seul;
        double duree_s;
        bool violet;
        const char* piste;
        const char* attendu;
    } cas[] = {
        {false, 30, false, "Micro HF", VOIX},  // track name, unmarked picture above
        {true, 210, false, "A2", MUSIQUE},     // a long sound-only file
        {true, 4, false, "A3", BRUITAGE},      // a short one
        {false, 30, false, "A1", AMBIANCE},    // a camera's sound
        {false, 30, true, "Audio 1", VOIX},    // coloured violet
        {true, 210, true, "A2", VOIX},         // voice wins over music
        {true, 60, false, "", MUSIQUE},        // 60 s is music
        {true, 59.96, false, "", BRUITAGE},
        {false, 5, false, "INTERVIEW Paul", VOIX},  // ignoring case
        {false, 5, false, "Dialogues", VOIX},
        {false, 5, false, "Voix off", VOIX},
        {false, 5, false, "Discours mairie", VOIX},
        {false, 5, false, "Mic 2", VOIX},
        {true, 5, false, "Musique", BRUITAGE},  // a track name says nothing of music
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.piste);
        EXPECT_EQ(role(c.son_seul, c.duree_s, c.violet, c.piste), c.attendu);
    }
    ASSERT_EQ(roles().size(), 4u);
    EXPECT_EQ(*cible(VOIX), -15.0);
    EXPECT_EQ(*cible(MUSIQUE), -22.0);
    EXPECT_EQ(*cible(BRUITAGE), -22.0);
    EXPECT_EQ(*cible(AMBIANCE), -30.0);
    EXPECT_FALSE(cible("autre").has_value());
}

TEST(Role, MediaDurationsReadFromTheirTimecode) {
    EXPECT_DOUBLE_EQ(duree_media_s("00:03:30:00", 25), 210.0);
    EXPECT_DOUBLE_EQ(duree_media_s("01:00:00:12", 24), 3600.5);
    // Drop frame: label 00:00:59;29 is frame 1799, which lasts 1799 × 1001/30000 s.
    EXPECT_DOUBLE_EQ(duree_media_s("00:00:59;29", 29.97), 1799.0 * 1001.0 / 30000.0);
    EXPECT_DOUBLE_EQ(duree_media_s("00:10:00;00", 29.97), 17982.0 * 1001.0 / 30000.0);
    EXPECT_EQ(duree_media_s("", 25), 0);
    EXPECT_EQ(duree_media_s("00:01:00", 25), 0);
    EXPECT_EQ(duree_media_s("00:0a:00:00", 25), 0);
    EXPECT_EQ(duree_media_s("00:01:00:00:00", 25), 0);
}

}  // namespace
}  // namespace vireline::ostravel::audio
