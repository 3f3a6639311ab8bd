// The CFDI XML reader: one forward pass over a CFDI 3.3/4.0 document (with its stamp, Nomina 1.2
// and Pagos 2.0 complements) into a Cfdi record. Elements are recognised by name alone, wherever
// they stand; character data is never looked at.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cfdi/lector_xml.h"
#include "model/cfdi.h"

namespace corvan {

// The attributes of one start tag by key: the qualified name lower-cased and cut after its last
// colon ("cfdi:Total" and "Total" are both "total"). A name repeated byte for byte keeps its first
// value; different names with the same key give the later value.
class MapaAtributos {
public:
    void cargar(std::span<const xml::AtributoCrudo> atributos);
    // The value as written (references not replaced), or nullptr when the key is absent.
    const std::string_view* crudo(std::string_view clave) const;
    // The value with its references replaced; false when the key is absent.
    bool texto(std::string_view clave, std::string& out) const;
    // The attribute's name as the tag writes it (the one whose value counts); empty when absent.
    std::string_view nombre(std::string_view clave) const;

private:
    struct Entrada {
        std::string_view clave;
        std::string_view valor;
        std::string_view nombre;
    };
    const Entrada* buscar(std::string_view clave) const;
    std::vector<Entrada> entradas_;
    std::vector<std::string_view> nombres_;
    std::string claves_;
    // Hash indexes only for tags with many attributes, so a hostile tag stays linear.
    bool grande_ = false;
    std::unordered_set<std::string_view> indice_nombres_;
    std::unordered_map<std::string_view, std::size_t> indice_claves_;
};

// "001" ISR, "002" IVA, "003" IEPS; any other code unchanged.
std::string nombre_impuesto(std::string_view codigo);

// The value under the key as a decimal number: 0 when the key is absent or its value empty (an
// attribute the document leaves out), nullopt when the value is anything but a finite decimal
// number. A word, a thousands separator, NaN or a number beyond a double's range would otherwise
// become some amount the document never stated.
std::optional<double> atributo_numero(const MapaAtributos& mapa, std::string_view clave);

// Parses a decimal number by the reader's syntax; nullopt when it is not one.
std::optional<double> leer_numero(std::string_view texto);

Res<Cfdi> leer_cfdi_xml(std::string_view texto);
// The same over bytes pulled from a source as the reading goes (see xml::LectorXml).
Res<Cfdi> leer_cfdi_xml(xml::FuenteXml& fuente, std::size_t bloque = 65536);

}  // namespace corvan
