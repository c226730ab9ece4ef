/*
 * Builds QuickTime-style atoms as plain byte strings, so that a test can feed an atom reader
 * without a media file. Integers become big-endian bytes, the atom builders put a size and a type
 * in front of a payload, and the track builder nests their results from the innermost tables
 * outwards. No state is kept between calls.
 */
#pragma once
// Small builders of atom bytes for the tests of the atom reader.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vireline::test {

inline std::string u32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

inline std::string u64(std::uint64_t v) { return u32(std::uint32_t(v >> 32)) + u32(std::uint32_t(v)); }

// The size includes the 8-byte header: a 4-byte payload gives 12. The name must be exactly four
// bytes.
inline std::string atome(const std::string& nom, const std::string& charge) {
    return u32(std::uint32_t(charge.size() + 8)) + nom + charge;
}

// A 32-bit size of 1 announces that the real size follows the type on 64 bits, hence a 16-byte
// header.
inline std::string atome64(const std::string& nom, const std::string& charge) {
    return u32(1) + nom + u64(charge.size() + 16) + charge;
}

inline std::string suite(std::initializer_list<std::string> morceaux) {
    std::string s;
    for (const auto& m : morceaux) s += m;
    return s;
}

// A track with the fields the track reader looks at.
inline std::string trak(const std::string& sorte, const std::string& codec, std::uint32_t par_morceau,
                        std::uint32_t taille_echantillon, std::uint32_t echelle, std::uint32_t duree) {
    const std::string hdlr = atome("hdlr", u32(0) + "mhlr" + sorte + std::string(12, '\0'));
    const std::string mdhd = atome("mdhd", u32(0) + u32(0) + u32(0) + u32(echelle) + u32(0) + u32(0));
    // The entry's size of 16 covers itself, the codec and the eight zero bytes.
    const std::string stsd = atome("stsd", u32(0) + u32(1) + u32(16) + codec + std::string(8, '\0'));
    const std::string stts = atome("stts", u32(0) + u32(1) + u32(10) + u32(duree));
    const std::string stsc = atome("stsc", u32(0) + u32(1) + u32(1) + u32(par_morceau) + u32(1));
    const std::string stsz = atome("stsz", u32(0) + u32(taille_echantillon) + u32(0));
    const std::string stco = atome("stco", u32(0) + u32(0));
    const std::string stbl = atome("stbl", stsd + stts + stsc + stsz + stco);
    // This second hdlr sits inside minf, so a reader must take the track kind from the one
    // directly under mdia.
    const std::string minf = atome("minf", atome("hdlr", u32(0) + "dhlr" + "url " + std::string(12, '\0')) + stbl);
    const std::string tkhd = atome("tkhd", std::string(84, '\0'));
    return atome("trak", tkhd + atome("mdia", mdhd + hdlr + minf));
}

}  // namespace vireline::test
