// The DIOT batch text the taxpayer uploads to the SAT.
#pragma once

#include <string>
#include <vector>

#include "model/diot_linea.h"

namespace corvan {

// One line of the SAT's 54-field batch layout, without its line end.
std::string formatear_linea_diot(const DiotLinea& l);

// Every line in list order, joined by one line feed, none after the last.
std::string texto_diot(const std::vector<DiotLinea>& lineas);

}  // namespace corvan
