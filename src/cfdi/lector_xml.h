// A small XML pull tokenizer over a text in memory, lenient where CFDI files in the wild need it:
// the end of the input ends the reading even with elements open, attributes are taken as written
// (repeated names, unknown references and odd blanks are no error), and only the structure that
// the CFDI reader looks at is checked (end tags must close the element that is open).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"

namespace corvan::xml {

enum class Evento { Inicio, Fin, FinEntrada };

struct AtributoCrudo {
    std::string_view nombre;  // qualified name as written
    std::string_view valor;   // between the quotes, references not yet replaced
};

class LectorXml {
public:
    explicit LectorXml(std::string_view texto);

    // The next start tag, end tag or the end of the input; a fault gives the description that
    // follows "Error parseando XML: ". An empty-element tag comes as Inicio then Fin.
    Res<Evento> siguiente();

    // Qualified name of the current start or end tag, as written.
    std::string_view nombre() const { return nombre_; }

    // The attributes of the current start tag in tag order; attributes without an equals sign or
    // with an unquoted value are left out. Fills `out` (cleared first) without allocating once
    // its capacity suffices.
    void atributos(std::vector<AtributoCrudo>& out) const;

    std::size_t profundidad() const { return abiertos_.size(); }

private:
    Res<Evento> etiqueta_inicio();
    Res<Evento> etiqueta_fin();
    Res<void> saltar_declaracion();  // <!-- -->, <![CDATA[ ]]>, <!DOCTYPE >

    std::string_view t_;
    std::size_t pos_ = 0;
    std::vector<std::string_view> abiertos_;
    std::string_view nombre_;
    std::string_view resto_;  // the start tag's text after its name
    bool fin_debido_ = false;
};

// Replaces character references (&#N; &#xH;) and the five predefined entities; any other
// reference, or an ampersand that starts none, stays as written. Appends to `out`.
void desescapar(std::string_view crudo, std::string& out);

}  // namespace corvan::xml
