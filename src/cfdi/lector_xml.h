// A small XML pull tokenizer, lenient where CFDI files in the wild need it: the end of the input
// ends the reading even with elements open, attributes are taken as written (repeated names,
// unknown references and odd blanks are no error), and only the structure that the CFDI reader
// looks at is checked (end tags must close the element that is open).
//
// It reads either a text already in memory or a source it pulls bytes from as it goes. From a
// source it holds only the token being read and the names of the open elements, so its memory
// follows the depth of the document and its largest tag, never the size of the file.
#pragma once

#include <cstddef>
#include <memory>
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

// Where a streaming reading takes its bytes from.
class FuenteXml {
public:
    virtual ~FuenteXml() = default;
    // Up to `n` bytes into `destino`; 0 at the end of the input. A failure ends the input too:
    // the source keeps its reason for its owner.
    virtual std::size_t leer(char* destino, std::size_t n) = 0;
};

// A byte buffer that grows with realloc: a large block grows in place without being copied, so
// growing never holds the old and the new block at once.
class BloqueCrudo {
public:
    BloqueCrudo() = default;
    char* datos() { return datos_.get(); }
    const char* datos() const { return datos_.get(); }
    std::size_t capacidad() const { return cap_; }
    void crecer(std::size_t minimo);  // throws std::bad_alloc when memory runs out

private:
    struct Libera {
        void operator()(char* p) const;
    };
    std::unique_ptr<char, Libera> datos_;
    std::size_t cap_ = 0;
};

// The names of the open elements, one after another with their lengths, nothing else.
class PilaNombres {
public:
    void poner(std::string_view nombre);
    std::string_view cima() const;
    void quitar();
    bool vacia() const { return cuantos_ == 0; }
    std::size_t size() const { return cuantos_; }
    std::size_t bytes() const { return usado_; }

private:
    BloqueCrudo b_;
    std::size_t usado_ = 0;
    std::size_t cuantos_ = 0;
};

class LectorXml {
public:
    // The whole text, in memory for as long as the reader is used.
    explicit LectorXml(std::string_view texto);
    // Bytes pulled from `fuente`, `bloque` at a time at first (more when a tag is larger).
    explicit LectorXml(FuenteXml& fuente, std::size_t bloque = 65536);

    // The next start tag, end tag or the end of the input; a fault gives the description that
    // follows "Error parseando XML: ". An empty-element tag comes as Inicio then Fin.
    Res<Evento> siguiente();

    // Qualified name of the current start or end tag, as written; valid until the next call.
    std::string_view nombre() const { return nombre_; }

    // The attributes of the current start tag in tag order; attributes without an equals sign or
    // with an unquoted value are left out. Fills `out` (cleared first) without allocating once
    // its capacity suffices. Valid until the next call to siguiente().
    void atributos(std::vector<AtributoCrudo>& out) const;

    std::size_t profundidad() const { return abiertos_.size(); }

    // The bytes the reader holds besides the caller's text: its buffer and the open names.
    std::size_t memoria() const { return buf_.capacidad() + abiertos_.bytes(); }

private:
    Res<Evento> etiqueta_inicio();
    Res<Evento> etiqueta_fin();
    Res<void> saltar_declaracion();  // <!-- -->, <![CDATA[ ]]>, <!DOCTYPE >
    // Keeps the bytes from pos_ on and adds more from the source; false when none came.
    bool rellenar();

    std::string_view t_;  // the bytes at hand; from a source, a window of the input
    std::size_t pos_ = 0;
    FuenteXml* fuente_ = nullptr;
    BloqueCrudo buf_;
    bool agotada_ = false;
    bool inicio_visto_ = false;
    PilaNombres abiertos_;
    std::string_view nombre_;
    std::string_view resto_;  // the start tag's text after its name
    bool fin_debido_ = false;
};

// Replaces character references (&#N; &#xH;) and the five predefined entities; any other
// reference, or an ampersand that starts none, stays as written. Appends to `out`.
void desescapar(std::string_view crudo, std::string& out);

}  // namespace corvan::xml
