/*
 * Parses the XML entries of a Resolve archive, writes them back, and gives helpers for the stamps,
 * numbers and child texts inside them. lire_document_xml fills a pugixml document and returns the
 * layout of the text it came from; texte_document_xml takes that layout with the document, edited
 * or not, and turns pugixml's output back into the same line ends and empty-element style. The
 * layout holds node handles into the document, so it is only of use with that document and while
 * it exists. Unreadable or too deeply nested text ends in ErreurArchive, whereas an unreadable
 * number gives an empty optional or the caller's default.
 */
#include "ostravel/resolve/archive_xml.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <sstream>

#include <fmt/format.h>

#include "ostravel/resolve/archive_zip.h"

namespace vireline::ostravel::resolve {

namespace {

// Stops at the first node deeper than the limit (pugixml's walker is iterative, so a deep
// document cannot exhaust the stack here).
struct MesureProfondeur : pugi::xml_tree_walker {
    int limite;
    bool trop_profond = false;
    explicit MesureProfondeur(int l) : limite(l) {}
    bool for_each(pugi::xml_node&) override {
        // pugixml gives the document's direct children depth 0, and text nodes count like
        // elements. With a limit of 2, an element holding one empty child passes (depths 0 and 1),
        // but text inside that child sits at depth 2 and stops the walk.
        if (depth() >= limite) {
            trop_profond = true;
            return false;
        }
        return true;
    }
};

int valeur_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hex_double(double v) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    std::string s;
    // The lowest byte comes out first, whatever the machine's own byte order: 24.0 has the bits
    // 0x4038000000000000 and becomes "0000000000003840".
    for (int octet = 0; octet < 8; ++octet) s += fmt::format("{:02x}", (bits >> (8 * octet)) & 0xff);
    return s;
}

// Stands in an empty element's text while pugixml writes it, so that the element comes out
// `<X>…</X>` and can be given its own form; private-use characters no archive holds.
const std::string MARQUE_VIDE = "\xEE\x80\x80vide\xEE\x80\x80";

// Sorts the childless elements by the way their tag was written and keeps only the rarer group;
// the larger group becomes the usual form. It needs the very text the document was just parsed
// from, because node offsets are used as positions in it.
FormeDocumentXml forme_du_texte(const pugi::xml_document& doc, const std::string& texte) {
    FormeDocumentXml forme;
    forme.crlf = texte.find("\r\n") != std::string::npos;
    // A text that already holds the mark gets no list of exceptions, so the writer never inserts
    // the mark there and cannot take the document's own characters for it.
    if (texte.find(MARQUE_VIDE) != std::string::npos) return forme;
    std::vector<pugi::xml_node> fermes, ouverts;
    struct Releve : pugi::xml_tree_walker {
        const std::string& texte;
        std::vector<pugi::xml_node>&fermes, &ouverts;
        Releve(const std::string& t, std::vector<pugi::xml_node>& f, std::vector<pugi::xml_node>& o)
            : texte(t), fermes(f), ouverts(o) {}
        bool for_each(pugi::xml_node& n) override {
            if (n.type() != pugi::node_element || n.first_child()) return true;
            // The offset points at the element's name, just past the '<', which is where
            // fin_balise_ouvrante expects to start.
            const std::ptrdiff_t debut = n.offset_debug();
            if (debut < 0 || static_cast<std::size_t>(debut) >= texte.size()) return true;
            (fin_balise_ouvrante(texte, static_cast<std::size_t>(debut)).ferme_seul ? fermes : ouverts).push_back(n);
            return true;
        }
    } releve(texte, fermes, ouverts);
    // traverse is not a const method, but this walker only reads the nodes.
    const_cast<pugi::xml_document&>(doc).traverse(releve);
    // On a tie, or with no empty element at all, the self-closed form is the usual one.
    forme.vides_ouverts = ouverts.size() > fermes.size();
    forme.autre_forme = forme.vides_ouverts ? std::move(fermes) : std::move(ouverts);
    return forme;
}

}  // namespace

FormeDocumentXml lire_document_xml(pugi::xml_document& doc, const std::string& texte, const std::string& nom,
                                   int profondeur_max) {
    // These options drop text made only of white space, so the indentation is not kept in the
    // tree; the writer produces it anew.
    const auto res =
        doc.load_buffer(texte.data(), texte.size(),
                        pugi::parse_default | pugi::parse_declaration | pugi::parse_comments, pugi::encoding_utf8);
    if (!res)
        throw ErreurArchive(
            fmt::format("Document « {} » illisible : {} (octet {}).", nom, res.description(), res.offset));
    MesureProfondeur mesure(profondeur_max);
    doc.traverse(mesure);
    if (mesure.trop_profond)
        throw ErreurArchive(fmt::format("Document « {} » refusé : ses éléments s'imbriquent sur plus de {} niveaux.",
                                        nom, profondeur_max));
    return forme_du_texte(doc, texte);
}

std::string texte_document_xml(const pugi::xml_document& doc, const FormeDocumentXml& forme) {
    // The elements of the other form carry the mark while the document is written; it is taken
    // out of them again below.
    std::vector<pugi::xml_node> marques;
    for (pugi::xml_node n : forme.autre_forme) {
        // An element that has gained content since it was read no longer has an empty form to
        // keep, and a handle into another document is none of this one's business.
        if (!n || n.first_child() || n.root() != doc.root()) continue;
        n.append_child(pugi::node_pcdata).set_value(MARQUE_VIDE.c_str());
        marques.push_back(n);
    }
    std::ostringstream out;
    unsigned options = pugi::format_indent | pugi::format_save_file_text;
    if (forme.vides_ouverts) options |= pugi::format_no_empty_element_tags;
    // When the document has no declaration, pugixml writes its default one.
    doc.save(out, " ", options, pugi::encoding_utf8);
    // The marks were put into the caller's document, const or not, so they are removed as soon as
    // the text exists. Each marked element was childless before, hence its first child is the
    // mark.
    for (pugi::xml_node n : marques) n.remove_child(n.first_child());
    // pugixml closes empty elements with " />", Resolve with "/>". Outside comments and CDATA
    // the sequence can only be a tag end: pugixml escapes ">" in texts and attributes.
    const std::string brut = out.str();
    std::string texte;
    texte.reserve(brut.size());
    for (std::size_t i = 0; i < brut.size();) {
        // Comments and CDATA sections are copied whole, since a " />" inside them is content and
        // not a tag end.
        for (const auto& [ouvre, ferme] : {std::pair<const char*, const char*>{"<!--", "-->"}, {"<![CDATA[", "]]>"}}) {
            if (brut.compare(i, std::strlen(ouvre), ouvre) != 0) continue;
            const std::size_t fin = brut.find(ferme, i);
            const std::size_t bout = fin == std::string::npos ? brut.size() : fin + std::strlen(ferme);
            texte.append(brut, i, bout - i);
            i = bout;
            break;
        }
        if (i >= brut.size()) break;
        if (brut.compare(i, 3, " />") == 0) {
            texte += "/>";
            i += 3;
        } else if (brut.compare(i, 4, "<!--") == 0 || brut.compare(i, 9, "<![CDATA[") == 0) {
            // Another comment or CDATA section follows directly on the one just copied; going
            // round again lets the loop above copy it whole too.
            continue;
        } else {
            texte += brut[i++];
        }
    }
    // A marked element is written the other way: <X></X> among <Y/>, or <X/> among <Y></Y>.
    if (!marques.empty()) {
        std::string repris;
        repris.reserve(texte.size());
        for (std::size_t i = 0; i < texte.size();) {
            const std::size_t m = texte.find(MARQUE_VIDE, i);
            if (m == std::string::npos) {
                repris.append(texte, i, std::string::npos);
                break;
            }
            repris.append(texte, i, m - i);
            i = m + MARQUE_VIDE.size();
            // Here the mark stands between a start tag and its end tag. The start tag's '>'
            // becomes "/>" and everything through the end tag's '>' is skipped. In the other case
            // dropping the mark is enough, as the pair of tags is already what is wanted.
            if (forme.vides_ouverts && !repris.empty() && repris.back() == '>') {
                const std::size_t fin = texte.find('>', i);
                repris.back() = '/';
                repris += '>';
                i = fin == std::string::npos ? texte.size() : fin + 1;
            }
        }
        texte = std::move(repris);
    }
    if (forme.crlf) {
        std::string crlf;
        crlf.reserve(texte.size() + texte.size() / 16);
        // Parsing turned each CRLF into a single '\n' and pugixml indents with '\n', so one '\r'
        // before each of them restores the line ends.
        for (char c : texte) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        texte = std::move(crlf);
    }
    return texte;
}

std::optional<TamponVersion> tampon_document(const pugi::xml_document& doc) {
    // Only the nodes in front of the root element are looked at; comments inside the root are not
    // stamps.
    for (pugi::xml_node n = doc.first_child(); n && n.type() != pugi::node_element; n = n.next_sibling()) {
        if (n.type() != pugi::node_comment) continue;
        const std::string c = n.value();
        auto attribut = [&](const std::string& cle) -> std::optional<std::string> {
            const auto pos = c.find(cle + "=\"");
            if (pos == std::string::npos) return std::nullopt;
            // Skips the key and the two characters of =" to reach the value: for DbPrjVer that is
            // 8 + 2 = 10 characters after the match.
            const auto debut = pos + cle.size() + 2;
            const auto fin = c.find('"', debut);
            if (fin == std::string::npos) return std::nullopt;
            return c.substr(debut, fin - debut);
        };
        auto app = attribut("DbAppVer");
        auto base = attribut("DbPrjVer");
        // Both values must come from the same comment; one that has only one of them is passed
        // over.
        if (app && base) return TamponVersion{*app, *base};
    }
    return std::nullopt;
}

void poser_tampon(pugi::xml_document& doc, const TamponVersion& tampon) {
    const std::string texte = fmt::format("DbAppVer=\"{}\" DbPrjVer=\"{}\"", tampon.version_app, tampon.version_base);
    for (pugi::xml_node n = doc.first_child(); n && n.type() != pugi::node_element; n = n.next_sibling())
        if (n.type() == pugi::node_comment && std::string(n.value()).find("DbAppVer=") != std::string::npos) {
            // The whole comment is replaced, so any other text it held goes with it.
            n.set_value(texte.c_str());
            return;
        }
    pugi::xml_node racine = doc.document_element();
    pugi::xml_node c =
        racine ? doc.insert_child_before(pugi::node_comment, racine) : doc.append_child(pugi::node_comment);
    c.set_value(texte.c_str());
}

std::optional<double> double_hex(const std::string& hex, std::size_t rang) {
    // Each double takes 16 hex digits: rang 1 starts at digit 16 and needs at least 32 digits in
    // all.
    const std::size_t debut = rang * 16;
    if (hex.size() < debut + 16) return std::nullopt;
    std::uint64_t bits = 0;
    for (int octet = 0; octet < 8; ++octet) {
        const int fort = valeur_hex(hex[debut + 2 * octet]);
        const int faible = valeur_hex(hex[debut + 2 * octet + 1]);
        if (fort < 0 || faible < 0) return std::nullopt;
        // Undoes hex_double: the pair at index 0 is the lowest byte, the pair at index 7 the
        // highest.
        bits |= static_cast<std::uint64_t>(fort * 16 + faible) << (8 * octet);
    }
    return std::bit_cast<double>(bits);
}

std::string hex_doubles(double premier, double second) { return hex_double(premier) + hex_double(second); }

FinBalise fin_balise_ouvrante(std::string_view texte, std::size_t debut) {
    char guillemet = 0;
    for (std::size_t i = debut; i < texte.size(); ++i) {
        const char c = texte[i];
        // Inside quotes only the same quote character ends the value, so a '>' or the other kind
        // of quote there is passed over.
        if (guillemet) {
            if (c == guillemet) guillemet = 0;
        } else if (c == '"' || c == '\'') {
            guillemet = c;
        } else if (c == '>') {
            return {i, i > debut && texte[i - 1] == '/'};
        }
    }
    return {texte.size(), true};
}

std::string texte_enfant(const pugi::xml_node& n, const char* nom) { return n.child(nom).text().as_string(); }

std::int64_t entier_enfant(const pugi::xml_node& n, const char* nom, std::int64_t defaut) {
    const std::string t = texte_enfant(n, nom);
    if (t.empty()) return defaut;
    std::int64_t v = defaut;
    // from_chars stops at the first character that does not fit, so "3600.5" already gives 3600
    // here. It skips no leading space and accepts no '+'; such texts fail and end in the default.
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc()) {
        // Some counts are written as reals ("3600.5"): keep the whole part.
        if (auto r = reel_enfant(n, nom)) return static_cast<std::int64_t>(*r);
        return defaut;
    }
    (void)fin;
    return v;
}

std::optional<double> reel_enfant(const pugi::xml_node& n, const char* nom) {
    const std::string t = texte_enfant(n, nom);
    if (t.empty()) return std::nullopt;
    double v = 0;
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc()) return std::nullopt;
    (void)fin;
    return v;
}

void poser_enfant(pugi::xml_node n, const char* nom, const std::string& texte) {
    pugi::xml_node e = n.child(nom);
    if (!e) e = n.append_child(nom);
    while (e.first_child()) e.remove_child(e.first_child());
    // Setting an empty text would still create a text node, and the element would no longer count
    // as childless when its empty form is written.
    if (!texte.empty()) e.text().set(texte.c_str());
}

void poser_entier(pugi::xml_node n, const char* nom, std::int64_t valeur, bool vide_si_zero) {
    poser_enfant(n, nom, (vide_si_zero && valeur == 0) ? std::string() : std::to_string(valeur));
}

std::string texte_nombre(double valeur) {
    char tampon[64];
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // double, with a '.' in every locale: 24.0 gives "24".
    const auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, valeur);
    return ec == std::errc() ? std::string(tampon, fin) : std::string("0");
}

}  // namespace vireline::ostravel::resolve
