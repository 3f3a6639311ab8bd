// Certificate times, by hand so no locale or C library time zone ever touches them: ASN.1
// UTCTime/GeneralizedTime to seconds since 1970-01-01 UTC, and back to RFC 2822 text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/json.h"

namespace corvan::sat {

// Days since 1970-01-01 of a proleptic Gregorian date (any year).
std::int64_t dias_desde_civil(std::int64_t anio, unsigned mes, unsigned dia);

// A UTCTime (tag 0x17) or GeneralizedTime (tag 0x18) value as whole seconds since 1970-01-01 UTC,
// its offset applied and any fraction of a second dropped. UTCTime years 50–99 are 1950–1999.
Res<std::int64_t> leer_tiempo_asn1(std::uint8_t tag, std::span<const std::uint8_t> contenido);

// "Mon, 17 May 2027 04:37:14 +0000". For years that four digits cannot hold as RFC 2822 asks
// (before 1900, after 9999): "May 17 04:37:14 1850 +00:00", day padded with a space.
std::string fecha_rfc2822(std::int64_t segundos);

// Current time as whole seconds since 1970-01-01 UTC.
std::int64_t ahora_utc();

}  // namespace corvan::sat
