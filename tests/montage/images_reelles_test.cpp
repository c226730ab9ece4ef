// One probe gives both what the trimming needs (the duration) and what the placement needs
// (the pictures really stored): its answer read back, whatever it leaves out.

#include <gtest/gtest.h>

#include "montage_fixture.h"
#include "ostravel/montage/images_reelles.h"
#include "support/locale_virgule.h"

namespace vireline::ostravel::montage::test {
namespace {

TEST(DureeEtImages, ReadsWhatTheProbeGivesAndNothingElse) {
    struct Cas {
        const char* json;
        std::optional<double> duree_s;
        std::optional<std::int64_t> images;
    };
    const std::vector<Cas> cas = {
        {R"({"streams": [{"nb_read_packets": "49"}], "format": {"duration": "2.000000"}})", 2.0, 49},
        {R"({"streams": [], "format": {"duration": "3.5"}})", 3.5, std::nullopt},  // sound only
        {R"({"streams": [{"nb_read_packets": "0"}], "format": {"duration": "N/A"}})", std::nullopt, std::nullopt},
        {R"({"streams": [{"nb_read_packets": "12.5"}], "format": {}})", std::nullopt, std::nullopt},
        {R"({"streams": [{"nb_read_packets": 12}], "format": {"duration": "-1"}})", std::nullopt, std::nullopt},
        {"pas du json", std::nullopt, std::nullopt},
    };
    const auto verifier = [&] {
        for (const auto& c : cas) {
            const DureeEtImages d = lire_duree_et_images(c.json);
            EXPECT_EQ(d.duree_s, c.duree_s) << c.json;
            EXPECT_EQ(d.images, c.images) << c.json;
        }
    };
    verifier();
    vireline::test::LocaleVirgule virgule;  // a French desktop reads the same numbers
    verifier();
}

TEST(DureeEtImages, OneRunOnARealFileAndNothingOnAMissingOne) {
    const DureeEtImages d = duree_et_images(clip_court().string());
    ASSERT_TRUE(d.duree_s && d.images);
    EXPECT_EQ(*d.images, 25);    // what is stored ...
    EXPECT_GT(*d.duree_s, 1.0);  // ... though the file lasts longer
    EXPECT_EQ(images_reelles(clip_court().string()), 25);
    const DureeEtImages absent = duree_et_images("/nulle/part.mov");
    EXPECT_FALSE(absent.duree_s || absent.images);
}

}  // namespace
}  // namespace vireline::ostravel::montage::test
