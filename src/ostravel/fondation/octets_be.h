/*
 * Converts between integers and byte strings, most significant byte first, with shifts alone, so
 * the result does not depend on the machine's own byte order. The 64-bit functions are built from
 * two 32-bit calls, high half first. The ajouter functions grow the string, while the poser
 * functions overwrite bytes that must already exist, which suits a size known only once its
 * content has been written.
 */
#pragma once
// Big-endian integers, the byte order of every field of MOV / MP4 files and of the length
// prefixes of H.264 / HEVC units. Readers take bytes the caller has checked are there.

#include <cstdint>
#include <string>
#include <string_view>

namespace vireline::ostravel::fondation {

inline std::uint32_t lire_be32(const char* p) {
    // Read as unsigned char, since a plain char may be signed and a byte such as 0xFF would then
    // spread its sign over the higher bits.
    const auto* o = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{o[0]} << 24) | (std::uint32_t{o[1]} << 16) | (std::uint32_t{o[2]} << 8) | o[3];
}

inline std::uint32_t lire_be32(std::string_view d, std::uint64_t i) { return lire_be32(d.data() + i); }

inline std::uint64_t lire_be64(std::string_view d, std::uint64_t i) {
    return (std::uint64_t{lire_be32(d, i)} << 32) | lire_be32(d, i + 4);
}

inline std::uint16_t lire_be16(std::string_view d, std::uint64_t i) {
    const auto* o = reinterpret_cast<const unsigned char*>(d.data() + i);
    return static_cast<std::uint16_t>((o[0] << 8) | o[1]);
}

inline void ajouter_be32(std::string& s, std::uint32_t v) {
    const char octets[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                            static_cast<char>(v)};
    s.append(octets, 4);
}

inline void ajouter_be64(std::string& s, std::uint64_t v) {
    ajouter_be32(s, static_cast<std::uint32_t>(v >> 32));
    ajouter_be32(s, static_cast<std::uint32_t>(v));
}

inline void poser_be32(std::string& s, std::size_t i, std::uint32_t v) {
    s[i] = static_cast<char>(v >> 24);
    s[i + 1] = static_cast<char>(v >> 16);
    s[i + 2] = static_cast<char>(v >> 8);
    s[i + 3] = static_cast<char>(v);
}

inline void poser_be64(std::string& s, std::size_t i, std::uint64_t v) {
    poser_be32(s, i, static_cast<std::uint32_t>(v >> 32));
    poser_be32(s, i + 4, static_cast<std::uint32_t>(v));
}

}  // namespace vireline::ostravel::fondation
