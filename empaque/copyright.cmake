# Writes the package's machine-readable copyright file: Corvan's own paragraphs (CABECERA), then one
# paragraph for each third-party component the executable embeds with the page, each with its
# copyright lines and its licence as its authors ship it, then the paragraphs of the libraries
# compiled into the executable from Debian's packages (COMPILADOS, kept by hand: header-only and
# static libraries, whose code travels in /usr/bin/corvan). The page's components come from the
# notices the front-end build writes from the bundle itself (AVISOS, a JSON list); without a built
# front end the executable embeds only the tests' stand-in page, and AVISOS is empty.
#   cmake -DCABECERA=copyright -DAVISOS=ui/dist/avisos-terceros.json -DCOMPILADOS=copyright-compilados
#         -DSALIDA=out -P copyright.cmake
cmake_minimum_required(VERSION 3.19)

# A text as the continuation lines of a field: each line indented by one space, blank lines as " .".
function(continuacion texto salida)
  string(REGEX REPLACE "\r\n" "\n" texto "${texto}")
  string(REGEX REPLACE "[ \t]+\n" "\n" texto "${texto}")
  string(REGEX REPLACE "\n+$" "" texto "${texto}")
  string(REPLACE "\n" "\n " texto " ${texto}")
  string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" texto "${texto}")
  # Twice: a run of blank lines shares its separators with its neighbours.
  string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" texto "${texto}")
  set(${salida} "${texto}" PARENT_SCOPE)
endfunction()

file(READ "${CABECERA}" salida)
if(AVISOS)
  file(READ "${AVISOS}" lista)
  string(JSON cuantos LENGTH "${lista}")
  if(cuantos EQUAL 0)
    message(FATAL_ERROR "${AVISOS} names no component")
  endif()
  string(REPLACE "\n\nFiles: *\n"
    "\nComment: The executable embeds the third-party components of the ui/ paragraphs below with its\n page; their notices and licences are also in /usr/share/doc/corvan/avisos-terceros.txt.\n\nFiles: *\n"
    salida "${salida}")
  math(EXPR ultimo "${cuantos} - 1")
  foreach(i RANGE ${ultimo})
    string(JSON carpeta GET "${lista}" ${i} carpeta)
    string(JSON licencia GET "${lista}" ${i} licencia)
    string(JSON texto GET "${lista}" ${i} texto)
    string(JSON lineas LENGTH "${lista}" ${i} copyright)
    set(copyright "")
    math(EXPR ultima "${lineas} - 1")
    foreach(j RANGE ${ultima})
      string(JSON linea GET "${lista}" ${i} copyright ${j})
      string(APPEND copyright "\n${linea}")
    endforeach()
    string(SUBSTRING "${copyright}" 1 -1 copyright)
    continuacion("${copyright}" copyright)
    # Debian keeps the common licences' texts in one place and wants them named, not repeated; the
    # full text still travels in the notices.
    if(EXISTS /usr/share/common-licenses/${licencia})
      set(texto "On Debian systems, the complete text of this licence is in\n/usr/share/common-licenses/${licencia}.")
    endif()
    continuacion("${texto}" texto)
    string(APPEND salida "\nFiles: ui/${carpeta}/*\nCopyright:${copyright}\nLicense: ${licencia}\n${texto}\n")
  endforeach()
endif()
if(COMPILADOS)
  file(READ "${COMPILADOS}" compilados)
  string(APPEND salida "\n${compilados}")
endif()
file(WRITE "${SALIDA}" "${salida}")
