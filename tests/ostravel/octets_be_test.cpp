#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ostravel/fondation/octets_be.h"

namespace vireline::ostravel::fondation {
namespace {

// Every width read and written most significant byte first, at an offset inside a buffer,
// with bytes above 0x7f (a read through plain char would extend their sign).
TEST(OctetsBe, ReadAndWriteMostSignificantByteFirst) {
    struct Cas {
        std::string octets;
        std::uint64_t valeur;
    };
    const Cas cas[] = {
        {std::string("\x00\x01", 2), 0x0001},
        {"\x80\xff", 0x80ff},
        {std::string("\x00\x00\x00\x01", 4), 1},
        {"\x12\x34\x56\x78", 0x12345678},
        {"\xff\xff\xff\xfe", 0xfffffffe},
        {std::string("\x00\x00\x00\x01\x00\x00\x00\x00", 8), 0x100000000},
        {"\x81\x02\x83\x04\x85\x06\x87\x08", 0x8102830485068708},
    };
    const std::string avant = "abc";
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.valeur);
        const std::string tampon = avant + c.octets + "z";
        std::string ecrit = avant;
        switch (c.octets.size()) {
            case 2: EXPECT_EQ(lire_be16(tampon, avant.size()), c.valeur); break;
            case 4:
                EXPECT_EQ(lire_be32(tampon, avant.size()), c.valeur);
                EXPECT_EQ(lire_be32(tampon.data() + avant.size()), c.valeur);
                ajouter_be32(ecrit, static_cast<std::uint32_t>(c.valeur));
                EXPECT_EQ(ecrit, avant + c.octets);
                break;
            case 8:
                EXPECT_EQ(lire_be64(tampon, avant.size()), c.valeur);
                ajouter_be64(ecrit, c.valeur);
                EXPECT_EQ(ecrit, avant + c.octets);
                break;
        }
        if (c.octets.size() >= 4) {
            // Written in place over other bytes, the neighbours untouched.
            std::string pose(tampon.size(), '.');
            if (c.octets.size() == 4) poser_be32(pose, avant.size(), static_cast<std::uint32_t>(c.valeur));
            else poser_be64(pose, avant.size(), c.valeur);
            EXPECT_EQ(pose, std::string(avant.size(), '.') + c.octets + ".");
        }
    }
}

}  // namespace
}  // namespace vireline::ostravel::fondation
